// The app module: the identity values pages ask for, and the commands it
// leaves to the channel's "not found".
#include <gtest/gtest.h>

#include "brelt/module_app.h"
#include "config/app_context.h"
#include "modules_harness.h"

namespace modules_test {
namespace {

using nlohmann::json;

// The product name differs from the package name, so each query shows whether the config or the
// identity answered.
brelt::AppContext identity_context() {
    brelt::AppContext context = make_context();
    context.config.product_name = "Caja Rápida";
    context.config.version = "0.1.0";
    context.config.identifier = "com.example.caja";
    context.identity.package_name = "caja-app";
    context.identity.version = brelt::SemVer{0, 1, 0, {}, {}};
    return context;
}

struct AppQuery {
    const char* command;
    json expected;
};

// Each command is called on the app module and compared as JSON. bundle_type comes back as null in
// this context.
TEST(AppModule, EachQueryAnswersItsValue) {
    auto test = start_with_windows({}, identity_context());
    ASSERT_TRUE(test);
    const ModulesHarness harness(test->app());
    const AppQuery queries[] = {
        {"version", "0.1.0"},       {"name", "Caja Rápida"},  {"identifier", "com.example.caja"},
        {"brelt_version", "2.0.0"}, {"bundle_type", nullptr},
    };
    for (const AppQuery& query : queries) {
        EXPECT_EQ(harness.call("app", query.command).value(), query.expected) << query.command;
    }
}

// With the product name and version text removed, name falls back to the package name. Version
// falls back to the identity's SemVer, with the pre-release written after - and the build after +.
TEST(AppModule, WithoutProductNameOrVersionTextTheIdentityAnswers) {
    brelt::AppContext context = identity_context();
    context.config.product_name.reset();
    context.config.version.reset();
    context.identity.version = brelt::SemVer{1, 2, 3, "beta.1", "build.5"};
    auto test = start_with_windows({}, std::move(context));
    ASSERT_TRUE(test);
    const ModulesHarness harness(test->app());
    EXPECT_EQ(harness.call("app", "name").value(), "caja-app");
    EXPECT_EQ(harness.call("app", "version").value(), "1.2.3-beta.1+build.5");
}

// A part that is absent leaves no separator: {10,0,7,"rc.2",{}} gives "10.0.7-rc.2" with no +.
TEST(AppModule, SemverTextWritesOnlyThePartsPresent) {
    EXPECT_EQ(brelt::semver_text({0, 1, 0, {}, {}}), "0.1.0");
    EXPECT_EQ(brelt::semver_text({10, 0, 7, "rc.2", {}}), "10.0.7-rc.2");
    EXPECT_EQ(brelt::semver_text({1, 0, 0, {}, "sha.5114f85"}), "1.0.0+sha.5114f85");
}

// The context generated for a client URL carries its own version, name and identifier, and the
// module answers them unchanged.
TEST(AppModule, TheClientsOwnConfigurationAnswersItsIdentity) {
    auto test = start_with_windows({}, config::generate_app_context_for("https://pos.zelpoparvel.app", {}));
    ASSERT_TRUE(test);
    const ModulesHarness harness(test->app());
    EXPECT_EQ(harness.call("app", "version").value(), "0.1.0");
    EXPECT_EQ(harness.call("app", "name").value(), "Zelpo Parvel");
    EXPECT_EQ(harness.call("app", "identifier").value(), "com.zelpo.parvel.app");
}

}  // namespace
}  // namespace modules_test
