// Routing of parsed calls: the access decision for framework commands, the
// module registry, the channel's own fetch and the application's handler.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "brelt/channel/command.h"
#include "brelt/channel/routing.h"

namespace {

using brelt::acl::CommandScope;
using brelt::acl::OriginKind;
using brelt::channel::CommandCall;
using brelt::channel::InvokeResponse;
using brelt::channel::Router;

// Default invoke key, set both on the router and on every call built by route(); the key-mismatch
// test also checks that this text never reaches stderr.
constexpr std::string_view kKey = "0123456789abcdefghij";

// Owned copy of each scope passed to the access decision, so tests can check afterwards which
// calls were judged and with what key, labels, origin class and page URL.
struct SeenScope {
    std::string key;
    std::string window_label;
    std::string webview_label;
    OriginKind origin;
    std::string url;
};

class RoutingTest : public ::testing::Test {
protected:
    // Wires the router to recorders: admit logs every scope and grants only keys in granted, which
    // starts empty. The application handler logs every name but answers only "ping". Module
    // "window" logs its command and answers only "title". A handler or module that returns false
    // leaves the call unanswered, and the tests then expect "Command … not found".
    RoutingTest() {
        router.invoke_key = std::string(kKey);
        router.local_rule = {brelt::channel::SchemeForm::Native, {"ipc", "brelt", "splash"}, std::nullopt};
        router.admit = [this](const CommandScope& scope) {
            scopes.push_back({std::string(scope.key), std::string(scope.window_label),
                              std::string(scope.webview_label), scope.origin.kind, scope.origin.url->href()});
            return granted.contains(std::string(scope.key));
        };
        router.invoke_handler = [this](CommandCall& call) {
            app_commands.push_back(call.cmd);
            if (call.cmd != "ping") return false;
            call.resolve_json("\"pong\"");
            return true;
        };
        router.modules["window"] = [this](std::string_view command, CommandCall& call) {
            module_commands.emplace_back(command);
            if (command != "title") return false;
            call.resolve_json("\"Zelpo Parvel\"");
            return true;
        };
    }

    // The answer to one call from page_url (empty: a page the transport does
    // not tell) in a web view whose main frame shows main_document, or none
    // when it was dropped.
    std::optional<InvokeResponse> route(std::string cmd, std::string page_url = "splash://index",
                                        std::string key = std::string(kKey),
                                        std::string_view main_document = "") {
        // Builds a call as the transport would. The responder writes into a local optional, so
        // only an answer given before router.route returns is seen, and a dropped call leaves it
        // empty.
        CommandCall call;
        call.cmd = std::move(cmd);
        // An empty page_url stands for a transport that names no page: url_known stays false and
        // no URL is parsed.
        call.url_known = !page_url.empty();
        // value() needs a parseable URL; every non-empty case in these tests is one.
        if (call.url_known) call.url = brelt::url::Url::parse(page_url).value();
        call.invoke_key = std::move(key);
        call.webview = {"main", "main"};
        call.body = nlohmann::json::object();
        std::optional<InvokeResponse> answer;
        call.responder =
            brelt::channel::InvokeResponder([&](InvokeResponse response) { answer = std::move(response); });
        std::optional<brelt::url::Url> document;
        // An empty main_document passes std::nullopt, meaning no main-frame URL is known.
        if (!main_document.empty()) document = brelt::url::Url::parse(main_document).value();
        router.route(call, document);
        return answer;
    }

    // Returns a marker text for a missing or non-error answer, so a failed EXPECT_EQ shows what
    // came back. Otherwise it decodes the error, which is a JSON string.
    static std::string error_of(const std::optional<InvokeResponse>& answer) {
        if (!answer || answer->kind != InvokeResponse::Kind::Err) return "<not an error>";
        return nlohmann::json::parse(answer->json).get<std::string>();
    }

    Router router;
    std::set<std::string> granted;
    std::vector<SeenScope> scopes;
    std::vector<std::string> app_commands;
    std::vector<std::string> module_commands;
};

// Local pages and pages with no URL reach the application handler without admit, whether or not
// the handler knows the name. Remote pages get the ACL refusal for both names, and the handler
// never sees them.
TEST_F(RoutingTest, ApplicationCommandsServeLocalPagesOnlyWithoutTheAccessDecision) {
    struct PageCase {
        const char* page_url;
        bool served;
    };
    const PageCase cases[] = {
        {"splash://index", true},
        {"brelt://localhost/index.html", true},
        // A page the transport does not name passed on the key alone.
        {"", true},
        {"https://elsewhere.example/page", false},
        {"http://127.0.0.1:18765/frame", false},
        {"about:srcdoc", false},
    };
    for (const PageCase& c : cases) {
        SCOPED_TRACE(c.page_url);
        app_commands.clear();
        for (const char* cmd : {"ping", "no_such_command"}) {
            const auto answer = route(cmd, c.page_url);
            // Served answers differ by name (pong or not found), so only refusals are compared
            // here.
            if (c.served) continue;
            EXPECT_EQ(error_of(answer), "Command " + std::string(cmd) + " not allowed by ACL");
        }
        if (c.served) {
            EXPECT_EQ(app_commands, (std::vector<std::string>{"ping", "no_such_command"}));
        } else {
            EXPECT_TRUE(app_commands.empty()) << "the handler saw a call of a remote page";
        }
    }
    EXPECT_EQ(route("ping", "")->json, "\"pong\"");
    // No case consulted admit, because check_app_commands is left at its default.
    EXPECT_TRUE(scopes.empty());
}

// A page is also served when it shares the main frame's scheme, host and port. Path, query and
// fragment are ignored, and http with no port matches an explicit :80.
TEST_F(RoutingTest, ApplicationCommandsServeTheMainFramesOrigin) {
    struct OriginCase {
        const char* main_document;
        const char* page_url;
        bool served;
    };
    const OriginCase cases[] = {
        {"http://localhost:8081/app?x#y", "http://localhost:8081", true},
        {"http://localhost:8081/app", "http://localhost:8081/other/frame", true},
        {"https://pos.zelpoparvel.app:8443/", "https://pos.zelpoparvel.app:8443", true},
        {"http://localhost/", "http://localhost:80", true},
        // Another port, address, scheme or host is another origin.
        {"http://localhost:8081/app", "http://localhost:8082", false},
        {"http://localhost:8081/app", "http://127.0.0.1:8081", false},
        {"http://localhost:8081/app", "https://localhost:8081", false},
        {"https://pos.zelpoparvel.app:8443/", "https://pos.zelpoparvel.app", false},
        {"http://localhost:8081/app", "http://sub.localhost:8081", false},
        // A main frame without a host has no origin to share.
        {"about:blank", "https://elsewhere.example", false},
        {"", "http://localhost:8081", false},
    };
    for (const OriginCase& c : cases) {
        SCOPED_TRACE(std::string(c.main_document) + " <- " + c.page_url);
        app_commands.clear();
        const auto answer = route("ping", c.page_url, std::string(kKey), c.main_document);
        if (c.served) {
            ASSERT_TRUE(answer.has_value());
            EXPECT_EQ(answer->json, "\"pong\"");
        } else {
            EXPECT_EQ(error_of(answer), "Command ping not allowed by ACL");
            EXPECT_TRUE(app_commands.empty());
        }
    }
    // The main frame's origin is no grant: framework commands keep the table.
    EXPECT_EQ(error_of(route("plugin:window|title", "http://localhost:8082", std::string(kKey),
                             "http://localhost:8082/")),
              "Command plugin:window|title not allowed by ACL");
}

// With check_app_commands set, admit runs before the handler. "ping" is granted and answered.
// "Ping" is refused by the ACL before the handler could report it unknown, so app_commands holds
// only "ping", while both scopes were recorded as Local.
TEST_F(RoutingTest, CheckedApplicationCommandsNeedAGrantBeforeTheHandler) {
    router.check_app_commands = true;
    granted = {"ping"};
    const auto answer = route("ping");
    ASSERT_TRUE(answer.has_value());
    EXPECT_EQ(answer->json, "\"pong\"");
    // Without a grant, even a name the handler does not know is refused, not "not found".
    EXPECT_EQ(error_of(route("Ping")), "Command Ping not allowed by ACL");
    EXPECT_EQ(app_commands, std::vector<std::string>{"ping"});
    ASSERT_EQ(scopes.size(), 2u);
    EXPECT_EQ(scopes[0].key, "ping");
    EXPECT_EQ(scopes[0].origin, OriginKind::Local);
    EXPECT_EQ(scopes[1].key, "Ping");
}

// Names that only resemble the framework form (capital P, no "|", a trailing space) are
// application commands. All four reach the handler, none reach admit, and each error quotes the
// whole name unchanged.
TEST_F(RoutingTest, UnknownApplicationCommandIsNotFoundByItsWholeName) {
    for (const char* cmd : {"Ping", "Plugin:app|version", "plugin", "print_ticket "}) {
        SCOPED_TRACE(cmd);
        EXPECT_EQ(error_of(route(cmd)), "Command " + std::string(cmd) + " not found");
    }
    EXPECT_TRUE(scopes.empty());
    EXPECT_EQ(app_commands.size(), 4u);
}

// With granted empty, a plugin command is refused before either the module or the application
// handler runs.
TEST_F(RoutingTest, FrameworkCommandsNeedAGrant) {
    EXPECT_EQ(error_of(route("plugin:window|set_title")),
              "Command plugin:window|set_title not allowed by ACL");
    EXPECT_TRUE(module_commands.empty());
    EXPECT_TRUE(app_commands.empty());
}

// admit receives the full command as key, the call's window and web view labels, and Local or
// Remote by page. For a remote page it also gets the full href, query included.
TEST_F(RoutingTest, AccessDecisionSeesKeyLabelsAndClass) {
    route("plugin:window|title", "splash://index");
    route("plugin:window|title", "https://remote.example/a?b");
    ASSERT_EQ(scopes.size(), 2u);
    EXPECT_EQ(scopes[0].key, "plugin:window|title");
    EXPECT_EQ(scopes[0].window_label, "main");
    EXPECT_EQ(scopes[0].webview_label, "main");
    EXPECT_EQ(scopes[0].origin, OriginKind::Local);
    EXPECT_EQ(scopes[1].origin, OriginKind::Remote);
    EXPECT_EQ(scopes[1].url, "https://remote.example/a?b");
}

// Once granted, the text between "plugin:" and "|" picks the module and the rest is its command.
// "window" sees "is_visible" and returns false. No "menu" module is registered, so "new" never
// reaches a module. "plugin:window" has no "|" and gives window an empty command, hence two spaces
// in the error. module_commands ends as title, is_visible and "".
TEST_F(RoutingTest, AdmittedCommandsReachTheirModule) {
    granted = {"plugin:window|title", "plugin:window|is_visible", "plugin:menu|new", "plugin:window"};
    const auto title = route("plugin:window|title");
    ASSERT_TRUE(title.has_value());
    EXPECT_EQ(title->json, "\"Zelpo Parvel\"");
    // A module that does not know the command, a module that does not exist and
    // a name without "|": not found, named by the part after "|".
    EXPECT_EQ(error_of(route("plugin:window|is_visible")), "Command is_visible not found");
    EXPECT_EQ(error_of(route("plugin:menu|new")), "Command new not found");
    EXPECT_EQ(error_of(route("plugin:window")), "Command  not found");
    EXPECT_EQ(module_commands, (std::vector<std::string>{"title", "is_visible", ""}));
}

TEST_F(RoutingTest, ChannelFetchNeedsNoGrantButItsOtherCommandsDo) {
    // The value is stored under web view main/main. The returned id is what the fetch call must
    // send in its Brelt-Channel-Id header.
    const std::uint32_t id = router.data_store->put({"main", "main"}, std::string("[1,2,3]"));
    // Built by hand because route() cannot add headers. The page is remote and there is no main
    // document, yet the fetch is answered without consulting admit.
    CommandCall call;
    call.cmd = "plugin:__BRELT_CHANNEL__|fetch";
    call.url = brelt::url::Url::parse("https://remote.example/").value();
    call.invoke_key = std::string(kKey);
    call.headers.append("Brelt-Channel-Id", std::to_string(id));
    std::optional<InvokeResponse> answer;
    call.responder =
        brelt::channel::InvokeResponder([&](InvokeResponse response) { answer = std::move(response); });
    router.route(call, std::nullopt);
    ASSERT_TRUE(answer.has_value());
    EXPECT_EQ(answer->kind, InvokeResponse::Kind::OkJson);
    EXPECT_EQ(answer->json, "[1,2,3]");
    EXPECT_TRUE(scopes.empty());

    // Other commands under the channel's name are framework commands like any other: refused
    // without a grant, and "not found" by the part after "|" once granted.
    EXPECT_EQ(error_of(route("plugin:__BRELT_CHANNEL__|other")),
              "Command plugin:__BRELT_CHANNEL__|other not allowed by ACL");
    granted = {"plugin:__BRELT_CHANNEL__|other"};
    EXPECT_EQ(error_of(route("plugin:__BRELT_CHANNEL__|other")), "Command other not found");
}

// A call whose key differs, the empty key included, gets no answer at all. Neither admit nor the
// handler runs, one stderr line is written per dropped call, and the configured key is not among
// them.
TEST_F(RoutingTest, KeyMismatchDropsBeforeAnything) {
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(route("ping", "splash://index", "wrong").has_value());
    EXPECT_FALSE(route("plugin:window|title", "splash://index", "").has_value());
    const std::string written = ::testing::internal::GetCapturedStderr();
    EXPECT_TRUE(app_commands.empty());
    EXPECT_TRUE(scopes.empty());
    EXPECT_EQ(std::count(written.begin(), written.end(), '\n'), 2) << written;
    EXPECT_EQ(written.find(kKey), std::string::npos);
}

}  // namespace
