#include "modules_harness.h"

#include "brelt/channel/command.h"

namespace modules_test {

using brelt::channel::InvokeResponse;

nlohmann::json Outcome::value() const {
    EXPECT_TRUE(handled);
    if (!answer || answer->kind != InvokeResponse::Kind::OkJson) {
        ADD_FAILURE() << "not resolved with JSON: "
                      << (answer ? "answered " + answer->json : std::string("no answer"));
        return nullptr;
    }
    return nlohmann::json::parse(answer->json);
}

std::string Outcome::rejection() const {
    EXPECT_TRUE(handled);
    if (!answer || answer->kind != InvokeResponse::Kind::Err) {
        ADD_FAILURE() << "not rejected: " << (answer ? "answered " + answer->json : std::string("no answer"));
        return {};
    }
    return nlohmann::json::parse(answer->json).get<std::string>();
}

std::unique_ptr<brelt::headless::TestApp> start_with_windows(std::vector<brelt::WindowEntry> entries,
                                                             brelt::AppContext context) {
    brelt::Builder builder;
    builder.setup([entries = std::move(entries)](const brelt::AppHandle& app) -> core::Result<void> {
        for (const brelt::WindowEntry& entry : entries) {
            brelt::WebviewWindowBuilder window = ZP_TRY(brelt::WebviewWindowBuilder::from_config(app, entry));
            ZP_TRY(std::move(window).build());
        }
        return core::success();
    });
    auto started = brelt::headless::TestApp::start(std::move(builder), std::move(context));
    EXPECT_TRUE(started.ok()) << (started.ok() ? "" : started.error());
    if (!started.ok()) return nullptr;
    if (started.value()->setup_error()) ADD_FAILURE() << *started.value()->setup_error();
    return std::move(started).value();
}

Outcome ModulesHarness::call(std::string_view module, std::string_view command,
                             brelt::channel::InvokeBody body,
                             const brelt::channel::WebviewRef& webview) const {
    Outcome outcome;
    brelt::channel::CommandCall call;
    call.cmd = "plugin:" + std::string(module) + "|" + std::string(command);
    call.body = std::move(body);
    call.webview = webview;
    call.app = &app_;
    int answers = 0;
    call.responder = brelt::channel::InvokeResponder([&](InvokeResponse response) {
        ++answers;
        outcome.answer = std::move(response);
    });
    const auto handler = modules_.find(module);
    if (handler == modules_.end()) {
        ADD_FAILURE() << "no module " << module;
        return outcome;
    }
    outcome.handled = handler->second(command, call);
    EXPECT_EQ(answers, outcome.handled ? 1 : 0)
        << call.cmd << " must answer exactly when it handles the call";
    return outcome;
}

}  // namespace modules_test
