// The application's own commands and the access table, through the real
// channel of a headless application: the table's flag check_app_commands
// decides whether they need a grant like the framework's commands.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "brelt/app.h"
#include "brelt/backend/headless/test_app.h"
#include "brelt/channel/command.h"
#include "brelt/page_address.h"
#include "channel_harness.h"

namespace brelt {
namespace {

using channel_test::key_in_scripts;
using nlohmann::json;

// ping granted to local pages of the window "main", nothing else.
AppContext context_with_flag(bool check_app_commands) {
    // Only "ping" is in the table, and only for windows labelled "main". Every other command and
    // window has no grant, so the flag alone decides whether they are refused.
    acl::AccessTable table;
    table.check_app_commands = check_app_commands;
    acl::CommandGrant grant;
    grant.window_labels.push_back(acl::LabelPattern::compile("main").value());
    table.allowed["ping"].push_back(std::move(grant));
    AppContext context;
    context.config.identifier = "com.example.access-test";
    context.authority = acl::CommandAuthority({}, std::move(table));
    return context;
}

// A call that is both local and granted is served in either mode. A call that is local but not
// granted is served only when the flag is off, and a call that is not local is never served.
struct AccessCase {
    const char* window;
    const char* cmd;
    const char* origin;
    bool granted;  // whether the table admits the call
    bool local;    // a remote page is refused whatever the table says
};

// Whether the table's flag is set, and the web view's scheme form.
class AppCommandAccess : public ::testing::TestWithParam<std::tuple<bool, channel::SchemeForm>> {};

// The handler accepts every command name and records it, so any refusal must come from the access
// check and not from the handler. Both windows are built so that the table's window labels matter.
TEST_P(AppCommandAccess, TheFlagDecidesWhetherTheTableIsAsked) {
    const auto [check, form] = GetParam();
    std::vector<std::string> handled;
    Builder builder;
    builder.invoke_handler([&handled](channel::CommandCall& call) {
        handled.push_back(call.cmd);
        call.resolve_json("\"done\"");
        return true;
    });
    builder.setup([](const AppHandle& app) -> core::Result<void> {
        for (const char* label : {"main", "splash"}) {
            ZP_TRY(WebviewWindowBuilder(app, label, PageUrl::app("index.html")).build());
        }
        return core::success();
    });
    headless::HeadlessOptions options;
    options.scheme_form = form;
    auto started = headless::TestApp::start(std::move(builder), context_with_flag(check), options);
    ASSERT_TRUE(started.ok()) << started.error();
    const std::unique_ptr<headless::TestApp>& test = started.value();
    ASSERT_FALSE(test->setup_error()) << *test->setup_error();
    const std::string key = key_in_scripts(test->window("main")->spec.scripts);
    ASSERT_FALSE(key.empty());

    // The origin of the content scheme in the web view's form stands for a local page of the
    // application.
    const std::string content = custom_scheme_origin(kContentScheme, form, false);
    const AccessCase cases[] = {
        {"main", "ping", content.c_str(), true, true},
        {"splash", "ping", content.c_str(), false, true},
        {"main", "ping", "https://elsewhere.example", false, false},
        {"main", "ping", "https://brelt.elsewhere.example", false, false},
        {"main", "exit_app", content.c_str(), false, true},
    };
    for (const AccessCase& c : cases) {
        SCOPED_TRACE(std::string(c.cmd) + " from " + c.origin + " in " + c.window);
        channel::HttpRequest request;
        request.method = "POST";
        // The command name is appended unencoded to the ipc origin of the same form, which works
        // because every name here is plain.
        request.uri = custom_scheme_origin(kIpcScheme, form, false) + "/" + c.cmd;
        request.headers.append("Content-Type", "application/json");
        request.headers.append("Brelt-Invoke-Key", key);
        request.headers.append("Origin", c.origin);
        request.headers.append("Brelt-Callback", "1");
        request.headers.append("Brelt-Error", "2");
        // The handler's count before the call shows whether this call reached it, since a refusal
        // must leave the count unchanged.
        const std::size_t before = handled.size();
        auto response = test->request(c.window, std::move(request));
        ASSERT_TRUE(response.ok()) << response.error();
        const std::string body(response->body.begin(), response->body.end());
        // For example, "splash" with "ping" is served only when check is false. "exit_app", which
        // has no grant at all, is likewise handled locally only when the table is not asked. The
        // remote origins fail either way.
        if (c.local && (c.granted || !check)) {
            EXPECT_EQ(body, "\"done\"");
            EXPECT_EQ(handled.size(), before + 1);
        } else {
            EXPECT_EQ(body, json("Command " + std::string(c.cmd) + " not allowed by ACL").dump());
            EXPECT_EQ(response->headers.get("Brelt-Response"), "error");
            EXPECT_EQ(handled.size(), before);
        }
    }
}

// The four combinations are named, for example, "CheckedNative" or "UncheckedHttpHost".
INSTANTIATE_TEST_SUITE_P(BothValues, AppCommandAccess,
                         ::testing::Combine(::testing::Bool(),
                                            ::testing::Values(channel::SchemeForm::Native,
                                                              channel::SchemeForm::HttpHost)),
                         [](const ::testing::TestParamInfo<AppCommandAccess::ParamType>& row) {
                             return std::string(std::get<0>(row.param) ? "Checked" : "Unchecked") +
                                    (std::get<1>(row.param) == channel::SchemeForm::Native ? "Native"
                                                                                           : "HttpHost");
                         });

}  // namespace
}  // namespace brelt
