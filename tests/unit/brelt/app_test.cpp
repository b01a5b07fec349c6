// The application: start, set-up hook, custom schemes, the content protocol,
// navigation hooks and the application-data folder.
#include <gtest/gtest.h>

#include <cstdlib>
#include <thread>

#include "brelt/backend.h"
#include "brelt/content_protocol.h"
#include "harness.h"
#include "platform/folders.h"
#include "tests/support/temp_dir.h"

namespace brelt {
namespace {

using testing::make_context;
using testing::start;

// Builds a request with only the method and address set; headers and body keep their defaults.
channel::HttpRequest get(std::string uri) {
    channel::HttpRequest request;
    request.method = "GET";
    request.uri = std::move(uri);
    return request;
}

// Copies the bytes one to one into a string, with no decoding, so a body can be compared with
// plain text.
std::string text_of(const std::vector<std::uint8_t>& body) {
    return std::string(body.begin(), body.end());
}

// A failing setup hook does not make start fail: the harness still returns an application, and the
// failure is only visible through setup_error, with the hook's own text after two fixed prefixes.
TEST(App, AnErrorOfTheSetupHookBecomesTheStartFailureText) {
    Builder builder;
    builder.setup([](const AppHandle&) -> core::Result<void> { return core::make_error("no window entry"); });
    auto test = start(std::move(builder));
    ASSERT_TRUE(test);
    ASSERT_TRUE(test->setup_error());
    EXPECT_EQ(*test->setup_error(),
              "Failed to setup app: error encountered during setup hook: no window entry");
}

// "splash" is always registered first, so the first round is a plain duplicate and the other two
// collide with the framework's own schemes. TestApp::start is called directly so that the failed
// result itself can be inspected, and its text must name the offending scheme.
TEST(App, ASchemeRegisteredTwiceOrTakenByTheFrameworkFailsTheStart) {
    for (const char* taken : {"splash", "ipc", "brelt"}) {
        SCOPED_TRACE(taken);
        Builder builder;
        auto handler = [](const AppHandle&, const channel::HttpRequest&, channel::HttpResponder) {};
        builder.register_asynchronous_uri_scheme_protocol("splash", handler);
        builder.register_asynchronous_uri_scheme_protocol(taken, handler);
        auto started = headless::TestApp::start(std::move(builder), make_context());
        ASSERT_FALSE(started.ok());
        EXPECT_NE(started.error().find(taken), std::string::npos) << started.error();
    }
}

// The framework's schemes come first, in the fixed order ipc then brelt, and the application's
// follow in the order they were registered.
TEST(App, TheBackendServesTheFrameworkSchemesThenTheApplications) {
    Builder builder;
    builder.register_asynchronous_uri_scheme_protocol(
        "splash", [](const AppHandle&, const channel::HttpRequest&, channel::HttpResponder) {});
    auto test = start(std::move(builder));
    ASSERT_TRUE(test);
    EXPECT_EQ(test->backend().schemes(), (std::vector<std::string>{"ipc", "brelt", "splash"}));
}

// The handler answers from a thread of its own, and the responder is copied into that thread. The
// test then pumps the loop until the answer lands, and checks that the callback ran on the test's
// own thread, which is the loop thread.
TEST(App, AnAnswerGivenOnAnotherThreadReachesTheWebViewOnTheLoopThread) {
    std::vector<std::thread> answerers;
    Builder builder;
    builder.register_asynchronous_uri_scheme_protocol(
        "splash", [&answerers](const AppHandle&, const channel::HttpRequest& request,
                               channel::HttpResponder responder) {
            answerers.emplace_back([responder, path = request.uri]() mutable {
                channel::HttpResponse response;
                response.status = 201;
                response.body.assign(path.begin(), path.end());
                responder.respond(std::move(response));
            });
        });
    builder.setup([](const AppHandle& app) -> core::Result<void> {
        ZP_TRY(WebviewWindowBuilder(app, "splash", PageUrl::app("index.html")).build());
        return core::success();
    });
    auto test = start(std::move(builder));
    ASSERT_TRUE(test);
    // The window exists only because the setup hook built it, so the id is dereferenced without a
    // check.
    const WindowId id = *test->backend().live_window_id("splash");
    std::optional<std::thread::id> answered_on;
    std::optional<channel::HttpResponse> answer;
    test->backend().events()->scheme_request(id, "splash", get("splash://index"),
                                             channel::HttpResponder([&](channel::HttpResponse response) {
                                                 answered_on = std::this_thread::get_id();
                                                 answer = std::move(response);
                                             }));
    // The threads are joined only after pumping, because the answer cannot arrive until the loop
    // runs. Every thread must be joined before the vector is destroyed.
    EXPECT_TRUE(test->pump_until([&] { return answer.has_value(); }));
    for (auto& thread : answerers) thread.join();
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, 201);
    EXPECT_EQ(text_of(answer->body), "splash://index");
    EXPECT_EQ(answered_on, std::this_thread::get_id());
}

// One asset and a policy are put into the context before start. A hit gets a media type taken from
// the extension and the configured policy header. The root address falls back to index.html, and a
// miss gets 404 with no policy header.
TEST(App, TheContentProtocolServesAssetsWithThePolicyAndMissesWith404) {
    AppContext context = make_context();
    const std::string page = "<!doctype html><p>hi</p>";
    context.assets.assets["index.html"] = std::vector<std::uint8_t>(page.begin(), page.end());
    context.config.app.security.csp = "default-src 'self'";
    Builder builder;
    builder.setup([](const AppHandle& app) -> core::Result<void> {
        ZP_TRY(WebviewWindowBuilder(app, "main", PageUrl::app("index.html")).build());
        return core::success();
    });
    auto test = start(std::move(builder), std::move(context));
    ASSERT_TRUE(test);

    // The start address that PageUrl::app("index.html") produced for the window is requested as it
    // stands, whichever scheme form it uses.
    auto served = test->request("main", get(test->window("main")->spec.start_url));
    ASSERT_TRUE(served.ok()) << served.error();
    EXPECT_EQ(served->status, 200);
    EXPECT_EQ(text_of(served->body), page);
    EXPECT_EQ(served->headers.get("Content-Type"), "text/html");
    EXPECT_EQ(served->headers.get("Content-Security-Policy"), "default-src 'self'");

    auto root = test->request("main", get("brelt://localhost/"));
    ASSERT_TRUE(root.ok());
    EXPECT_EQ(root->status, 200);

    auto missing = test->request("main", get("brelt://localhost/missing.js"));
    ASSERT_TRUE(missing.ok());
    EXPECT_EQ(missing->status, 404);
    EXPECT_FALSE(missing->headers.get("Content-Security-Policy"));
}

// The path is the same for the native and the http-host forms. An empty path becomes index.html,
// the query and fragment are dropped, and percent escapes are decoded while a malformed one is
// kept literally. The media type follows only the last path segment's extension, whatever its
// case. A dot in a directory name, as in "dir.v2/file", gives no extension.
TEST(ContentProtocol, PathsAndMediaTypes) {
    const std::pair<const char*, const char*> paths[] = {
        {"brelt://localhost/index.html", "index.html"},
        {"brelt://localhost/", "index.html"},
        {"brelt://localhost", "index.html"},
        {"http://brelt.localhost/app/main.js?v=2#x", "app/main.js"},
        {"brelt://localhost/a%20b.css", "a b.css"},
        {"brelt://localhost/bad%zzescape", "bad%zzescape"},
    };
    for (const auto& [uri, path] : paths) EXPECT_EQ(content_path(uri), path) << uri;
    EXPECT_EQ(content_type_for("a/b.JS"), "text/javascript");
    EXPECT_EQ(content_type_for("logo.svg"), "image/svg+xml");
    EXPECT_EQ(content_type_for("dir.v2/file"), "application/octet-stream");
}

// Only "main" has a hook, and it records each address it sees and allows https alone. "free" has
// no hook, and the label "gone" names no window at all.
TEST(App, NavigationHooksDecideTopLevelNavigations) {
    std::vector<std::string> seen;
    Builder builder;
    builder.setup([&seen](const AppHandle& app) -> core::Result<void> {
        WebviewWindowBuilder main(app, "main", PageUrl::app("index.html"));
        main.on_navigation([&seen](const url::Url& url) {
            seen.push_back(url.href());
            return url.scheme() == "https";
        });
        ZP_TRY(std::move(main).build());
        ZP_TRY(WebviewWindowBuilder(app, "free", PageUrl::app("index.html")).build());
        return core::success();
    });
    auto test = start(std::move(builder));
    ASSERT_TRUE(test);
    // An error from navigate is reported and then counted as a refusal, so the helper's result
    // means "allowed" only.
    auto decision = [&](std::string_view label, std::string_view target) {
        auto allowed = test->navigate(label, target);
        EXPECT_TRUE(allowed.ok()) << allowed.error();
        return allowed.ok() && *allowed;
    };
    EXPECT_TRUE(decision("main", "HTTPS://Example.com/a"));
    EXPECT_FALSE(decision("main", "http://example.com/"));
    // A target that does not parse is refused without asking the hook.
    EXPECT_FALSE(decision("main", "https://exa mple.com/"));
    // A window without a hook lets everything through.
    EXPECT_TRUE(decision("free", "file:///etc/passwd"));
    EXPECT_FALSE(test->navigate("gone", "https://example.com/").ok());
    // The hook sees the parsed form.
    EXPECT_EQ(seen, (std::vector<std::string>{"https://example.com/a", "http://example.com/"}));
}

// The identifier comes from make_context. When XDG_DATA_HOME is set, the folder is that path
// joined with the identifier, and the braces confine that setting to the first check. With neither
// XDG_DATA_HOME nor HOME set, no folder can be derived and an error comes back.
TEST(App, TheApplicationDataFolderIsTheRoamingFolderAndTheIdentifier) {
    auto test = testing::start_with_windows({});
    ASSERT_TRUE(test);
    {
        const testing_support::ScopedEnv xdg("XDG_DATA_HOME", "/srv/data");
        auto folder = test->app().app_data_dir();
        ASSERT_TRUE(folder.ok()) << folder.error();
        EXPECT_EQ(*folder, std::filesystem::path("/srv/data/com.example.framework-test"));
    }
    const testing_support::ScopedEnv no_xdg("XDG_DATA_HOME", nullptr);
    const testing_support::ScopedEnv no_home("HOME", nullptr);
    EXPECT_FALSE(test->app().app_data_dir().ok());
}

// Wherever the system keeps its roaming folder (the known folder on Windows),
// the application's folder is the identifier inside it.
TEST(App, TheApplicationDataFolderIsTheIdentifierInTheSystemsRoamingFolder) {
    // The test skips itself when the platform reports no roaming folder, rather than failing.
    auto test = testing::start_with_windows({});
    ASSERT_TRUE(test);
    const std::optional<std::filesystem::path> roaming = platform::roaming_app_data_dir();
    if (!roaming) GTEST_SKIP() << "this account has no roaming folder";
    auto folder = test->app().app_data_dir();
    ASSERT_TRUE(folder.ok()) << folder.error();
    EXPECT_EQ(*folder, *roaming / "com.example.framework-test");
}

// The setup hook reads the identifier from the context that was handed to start. The address
// comparison proves that config() and context().config are one object, not a copy.
TEST(App, HandlersSeeTheContextTheApplicationWasStartedWith) {
    std::string identifier;
    Builder builder;
    builder.setup([&identifier](const AppHandle& app) -> core::Result<void> {
        identifier = app.config().identifier;
        return core::success();
    });
    auto test = start(std::move(builder));
    ASSERT_TRUE(test);
    EXPECT_EQ(identifier, "com.example.framework-test");
    EXPECT_EQ(&test->app().context().config, &test->app().config());
}

}  // namespace
}  // namespace brelt
