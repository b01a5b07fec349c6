/*
 * Checks the application context that the configuration generates: identity and version, the
 * single main window entry, the build URLs, the content security policy, the default window icon's
 * pixels and the empty tables, along with the semantic version parser. The fixture generates the
 * context once, and every test reads that one shared instance without changing it. Many checks
 * derive their expected text from the kiosk origin constant instead of spelling it out. The policy
 * length is checked both as a formula over that origin and as an exact count for a fixed origin.
 */
#include "config/app_context.h"

#include <gtest/gtest.h>

#include "config/kiosk_origin.h"
#include "config/semver.h"

namespace {

class AppContextValues : public ::testing::Test {
protected:
    // A function-local static, so the context is generated on first use and shared by all tests.
    // The empty AssetTable is why every asset lookup below returns null.
    static const brelt::AppContext& context() {
        static const brelt::AppContext built = config::generate_app_context(brelt::AssetTable{});
        return built;
    }
    static std::string origin_slash() { return std::string(config::KIOSK_ORIGIN) + "/"; }
};

TEST_F(AppContextValues, IdentityValues) {
    const auto& cfg = context().config;
    EXPECT_EQ(cfg.product_name, "Zelpo Parvel");
    EXPECT_EQ(cfg.version, "0.1.0");
    EXPECT_EQ(cfg.identifier, "com.zelpo.parvel.app");
    EXPECT_FALSE(cfg.main_binary_name.has_value());
    const auto& identity = context().identity;
    EXPECT_EQ(identity.name, "Zelpo Parvel");
    EXPECT_EQ(identity.authors, "Zelpo");
    EXPECT_EQ(identity.description, "Zelpo Parvel - cliente de escritorio Brelt");
    EXPECT_EQ(identity.description.size(), 42u);
    EXPECT_EQ(identity.package_name, "zelpo-parvel-app");
    EXPECT_EQ(identity.version.major, 0u);
    EXPECT_EQ(identity.version.minor, 1u);
    EXPECT_EQ(identity.version.patch, 0u);
    EXPECT_TRUE(identity.version.pre_release.empty());
    EXPECT_TRUE(identity.version.build_metadata.empty());
}

TEST_F(AppContextValues, OneMainWindowThatTheFrameworkDoesNotCreate) {
    const auto& windows = context().config.app.windows;
    ASSERT_EQ(windows.size(), 1u);
    const brelt::WindowEntry& main = windows[0];
    EXPECT_EQ(main.label, "main");
    EXPECT_FALSE(main.create);
    EXPECT_EQ(main.url.kind, brelt::PageUrl::Kind::External);
    ASSERT_TRUE(main.url.url.has_value());
    EXPECT_EQ(main.url.url->href(), origin_slash());
    EXPECT_EQ(main.user_agent,
              "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) "
              "Chrome/131.0.0.0 Safari/537.36 zelpo-parvel-app/1.0");
    EXPECT_EQ(main.user_agent->size(), 132u);
    EXPECT_TRUE(main.user_agent->ends_with(" zelpo-parvel-app/1.0"));
    EXPECT_EQ(main.width, 1200.0);
    EXPECT_EQ(main.height, 800.0);
    EXPECT_EQ(main.title, "Zelpo Parvel");
    EXPECT_TRUE(main.fullscreen);
    EXPECT_FALSE(main.decorations);
}

// The test starts from a default entry and copies over only these eight fields. Equality with main
// then proves that every other field still holds its default.
TEST_F(AppContextValues, MainEntryDiffersFromTheDefaultsOnlyInItsEightFields) {
    brelt::WindowEntry expected;  // every field at its default
    const brelt::WindowEntry& main = context().config.app.windows[0];
    expected.create = main.create;
    expected.url = main.url;
    expected.user_agent = main.user_agent;
    expected.width = main.width;
    expected.height = main.height;
    expected.title = main.title;
    expected.fullscreen = main.fullscreen;
    expected.decorations = main.decorations;
    EXPECT_TRUE(main == expected);
    EXPECT_TRUE(main.visible);  // the shell hides the window all the same
}

// frontend_dist is a variant. get_if returns null unless it holds a Url, and the ASSERT_NE checks
// that before href() is read.
TEST_F(AppContextValues, DevelopmentAddressAndFrontendLocationAreTheOriginUrl) {
    const auto& build = context().config.build;
    ASSERT_TRUE(build.dev_url.has_value());
    EXPECT_EQ(build.dev_url->href(), origin_slash());
    ASSERT_TRUE(build.frontend_dist.has_value());
    const auto* url = std::get_if<brelt::url::Url>(&*build.frontend_dist);
    ASSERT_NE(url, nullptr);
    EXPECT_EQ(url->href(), origin_slash());
}

TEST_F(AppContextValues, ContentSecurityPolicy) {
    const auto& security = context().config.app.security;
    ASSERT_TRUE(security.csp.has_value());
    const std::string& csp = *security.csp;
    const std::string origin(config::KIOSK_ORIGIN);
    EXPECT_TRUE(csp.starts_with("default-src 'self' "));
    EXPECT_TRUE(csp.ends_with("base-uri 'self'"));
    // Each extra character of the origin adds eight: seven full copies plus the wss form, which
    // keeps the host. A 27-character origin gives 286 + 8 × 27 = 502, the length the next test
    // checks.
    EXPECT_EQ(csp.size(), 286 + 8 * origin.size());
    std::size_t origin_count = 0;
    for (std::size_t at = csp.find(origin); at != std::string::npos; at = csp.find(origin, at + 1))
        ++origin_count;
    // Seven directives name the origin; connect-src also names its WebSocket form.
    EXPECT_EQ(origin_count, 7u);
    const std::string wss = "wss://" + origin.substr(std::string("https://").size());
    EXPECT_NE(csp.find(" " + wss + " "), std::string::npos);
    EXPECT_NE(csp.find("connect-src 'self' " + origin + " " + wss +
                       " ipc: http://ipc.localhost https://ipc.brelt.localhost; "),
              std::string::npos);
    EXPECT_EQ(security.dev_csp, security.csp);
    EXPECT_FALSE(security.freeze_prototype);
    EXPECT_FALSE(security.asset_protocol_enabled);
    EXPECT_TRUE(security.capabilities.empty());
    EXPECT_EQ(security.pattern, "brownfield");
}

TEST_F(AppContextValues, PolicyOfTheConfiguredOriginIs502Characters) {
    const brelt::AppContext other = config::generate_app_context_for("https://pos.zelpoparvel.app", {});
    EXPECT_EQ(other.config.app.security.csp->size(), 502u);
}

TEST_F(AppContextValues, DefaultWindowIconPixels) {
    ASSERT_TRUE(context().default_window_icon.has_value());
    const brelt::WindowIcon& icon = *context().default_window_icon;
    EXPECT_EQ(icon.width, 32u);
    EXPECT_EQ(icon.height, 32u);
    // 32 × 32 pixels at 4 bytes each gives 4096 bytes.
    ASSERT_EQ(icon.rgba.size(), 4096u);
    auto pixel = [&](int column, int row) {
        // Bytes are row-major RGBA, so pixel (16, 2) starts at (2 × 32 + 16) × 4 = 320.
        const auto* p = &icon.rgba[static_cast<std::size_t>(row * 32 + column) * 4];
        return std::vector<int>{p[0], p[1], p[2], p[3]};
    };
    EXPECT_EQ(pixel(16, 16), (std::vector<int>{0, 0, 0, 255}));
    EXPECT_EQ(pixel(16, 2), (std::vector<int>{240, 255, 61, 255}));
    EXPECT_EQ(pixel(0, 0), (std::vector<int>{254, 254, 127, 2}));
    // The four corners have alpha 2, and the eight pixels beside them along the edges have alpha
    // 0.
    for (const auto& [column, row] : {std::pair{0, 0}, {31, 0}, {0, 31}, {31, 31}}) {
        EXPECT_EQ(pixel(column, row)[3], 2) << column << "," << row;
    }
    for (const auto& [column, row] :
         {std::pair{1, 0}, {0, 1}, {30, 0}, {31, 1}, {0, 30}, {1, 31}, {30, 31}, {31, 30}}) {
        EXPECT_EQ(pixel(column, row)[3], 0) << column << "," << row;
    }
}

TEST_F(AppContextValues, IconListAndEmptyTables) {
    EXPECT_EQ(context().config.bundle.icon,
              (std::vector<std::string>{"icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png",
                                        "icons/icon.icns", "icons/icon.ico"}));
    EXPECT_TRUE(context().config.plugins.empty());
    EXPECT_FALSE(context().app_icon.has_value());
    EXPECT_FALSE(context().global_scripts.has_value());
    // The empty AssetTable holds nothing, so even the empty path and / find no asset.
    for (const char* path : {"index.html", "/", "", "icons/32x32.png"}) {
        EXPECT_EQ(context().assets.get(path), nullptr) << path;
    }
}

// Pre-release and build parts are split off after - and +. The rejected forms include a leading
// zero, fewer or more than three numbers, an empty or non-numeric number, and an empty part after
// - or +.
TEST(SemanticVersion, ParsesCoreAndRejectsMalformed) {
    const auto full = config::parse_semver("1.22.3-rc.1+build.5");
    ASSERT_TRUE(full.ok());
    EXPECT_EQ(full->major, 1u);
    EXPECT_EQ(full->minor, 22u);
    EXPECT_EQ(full->patch, 3u);
    EXPECT_EQ(full->pre_release, "rc.1");
    EXPECT_EQ(full->build_metadata, "build.5");
    for (const char* bad :
         {"", "1", "1.2", "01.2.3", "1.2.3.4", "1.2.x", "1.2.3-", "1.2.3+", "1..3", "a.b.c"}) {
        EXPECT_FALSE(config::parse_semver(bad).ok()) << bad;
    }
}

}  // namespace
