// Menus: framework ids and menu events delivered to every listener.
#include <gtest/gtest.h>

#include <set>
#include <thread>

#include "harness.h"

namespace brelt {
namespace {

struct Heard {
    int listener;
    std::string id;
    std::thread::id thread;
    bool operator==(const Heard& other) const { return listener == other.listener && id == other.id; }
};

std::unique_ptr<headless::TestApp> start_with_menu(std::vector<Heard>& heard, int listeners) {
    Builder builder;
    for (int listener = 0; listener < listeners; ++listener) {
        builder.on_menu_event([&heard, listener](const AppHandle&, const MenuEvent& event) {
            heard.push_back(Heard{listener, event.id, std::this_thread::get_id()});
        });
    }
    builder.setup([](const AppHandle& app) -> core::Result<void> {
        auto view = ZP_TRY(make_submenu(app, "View", true,
                                        {MenuItem{"toggle_fullscreen", "Full screen", true, std::nullopt},
                                         MenuItem{"reload", "Reload", true, std::string("CmdOrCtrl+R")}}));
        auto off =
            ZP_TRY(make_submenu(app, "Off", false, {MenuItem{"hidden", "Hidden", true, std::nullopt}}));
        auto menu = ZP_TRY(make_menu(app, {view, off}));
        WebviewWindowBuilder window(app, "main", PageUrl::app("index.html"));
        window.menu(menu);
        ZP_TRY(std::move(window).build());
        return core::success();
    });
    return testing::start(std::move(builder));
}

TEST(Menu, AnEventReachesEveryListenerWithTheItemIdOnTheLoopThread) {
    std::vector<Heard> heard;
    auto test = start_with_menu(heard, 2);
    ASSERT_TRUE(test);
    ASSERT_FALSE(test->setup_error()) << *test->setup_error();
    ASSERT_TRUE(test->activate_menu_item("main", "toggle_fullscreen").ok());
    ASSERT_TRUE(test->activate_menu_item("main", "reload").ok());
    const std::vector<Heard> expected{
        {0, "toggle_fullscreen", {}}, {1, "toggle_fullscreen", {}}, {0, "reload", {}}, {1, "reload", {}}};
    EXPECT_EQ(heard, expected);
    for (const Heard& event : heard) EXPECT_EQ(event.thread, std::this_thread::get_id());
}

TEST(Menu, ItemsOfADisabledSubmenuCannotBeChosen) {
    std::vector<Heard> heard;
    auto test = start_with_menu(heard, 1);
    ASSERT_TRUE(test);
    EXPECT_FALSE(test->activate_menu_item("main", "hidden").ok());
    EXPECT_FALSE(test->activate_menu_item("main", "missing").ok());
    EXPECT_TRUE(heard.empty());
}

TEST(Menu, TheFrameworkGivesMenusAndSubmenusDistinctIds) {
    auto test = testing::start_with_windows({});
    ASSERT_TRUE(test);
    std::set<std::string> ids;
    for (int index = 0; index < 3; ++index) {
        auto submenu = make_submenu(test->app(), "S", true, {});
        ASSERT_TRUE(submenu.ok());
        auto menu = make_menu(test->app(), {*submenu});
        ASSERT_TRUE(menu.ok());
        ids.insert(submenu->id);
        ids.insert(menu->id);
    }
    EXPECT_EQ(ids.size(), 6U);
    EXPECT_FALSE(ids.contains(""));
}

}  // namespace
}  // namespace brelt
