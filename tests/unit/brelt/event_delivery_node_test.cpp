// Runs what the event module evaluates in a page against the page scripts the
// window really got, under node: the registration reaches the page's listener
// store, a delivery runs the page callback with the event, and after the
// page-side removal a delivery runs nothing.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "brelt/backend/headless/headless_backend.h"
#include "brelt/module_event.h"
#include "brelt/page_address.h"
#include "modules_harness.h"
#include "tests/support/temp_dir.h"

namespace modules_test {
namespace {

using nlohmann::json;

bool node_available() {
    return std::system("node --version > /dev/null 2>&1") == 0;
}

// The harness's one line of output, parsed; a failed run fails the test.
json run_in_page(const json& input) {
    const testing_support::TempDir folder;
    const std::filesystem::path input_file = folder.path() / "input.json";
    const std::filesystem::path output_file = folder.path() / "output.txt";
    std::ofstream(input_file) << input.dump();
    const std::string command = "node '" ZP_SOURCE_DIR "/tests/unit/brelt/event_delivery_harness.js' '" +
                                input_file.string() + "' > '" + output_file.string() + "' 2>&1";
    const int status = std::system(command.c_str());
    const std::string output = testing_support::read_file(output_file);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << output;
    const json parsed = json::parse(output, nullptr, false);
    EXPECT_FALSE(parsed.is_discarded()) << output;
    return parsed;
}

TEST(EventDeliveryInThePage, TheListenerRunsUntilThePageRemovesIt) {
    if (!node_available()) GTEST_SKIP() << "node is not installed, so the page scripts cannot be run";
    auto test = start_with_windows({window_entry("main")});
    ASSERT_TRUE(test);
    ModulesHarness harness(test->app());
    constexpr std::uint32_t kHandler = 4242;
    const json id = harness.call("event", "listen", json{{"event", "cart"}, {"handler", kHandler}}).value();
    ASSERT_TRUE(id.is_number_unsigned());
    const json payload{{"items", 3}, {"note", "caf\xc3\xa9 \u2028"}};
    brelt::emit_event(test->app(), harness.listeners(), "cart", payload, brelt::EventTarget::any());
    // A listener of another event is not run by this delivery.
    ASSERT_TRUE(
        harness.call("event", "listen", json{{"event", "other"}, {"handler", 1}}).value().is_number());

    std::vector<std::string> evaluated = test->window("main")->evaluated_scripts;
    evaluated.push_back("window.__BRELT_EVENT_PLUGIN_INTERNALS__.unregisterListener('cart', " + id.dump() +
                        ");");
    brelt::emit_event(test->app(), harness.listeners(), "cart", json{{"items", 4}},
                      brelt::EventTarget::any());
    evaluated.push_back(test->window("main")->evaluated_scripts.back());

    const json result =
        run_in_page({{"scripts", test->window("main")->spec.scripts},
                     {"origin", brelt::custom_scheme_origin(brelt::kContentScheme,
                                                            brelt::headless::system_scheme_form(), false)},
                     {"handler", kHandler},
                     {"evaluated", evaluated}});
    const json expected{{{"event", "cart"}, {"payload", payload}, {"id", id}}};
    EXPECT_EQ(result["received"], expected);
    EXPECT_EQ(result["handlerLeft"], false);
}

}  // namespace
}  // namespace modules_test
