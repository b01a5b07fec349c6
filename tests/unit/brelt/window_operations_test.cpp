// Window operations: what runs at once, what is posted, the order of requests
// from one thread, and handles that outlive their window.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "harness.h"

namespace brelt {
namespace {

using headless::OperationKind;
using headless::WindowOperation;

class WindowOperations : public ::testing::Test {
protected:
    // Starts the harness with both windows and takes a handle to each. A failing ASSERT in SetUp
    // stops the test before its body runs, so the bodies can dereference splash_ and main_ without
    // checking.
    void SetUp() override {
        test_ = testing::start_with_windows({"splash", "main"});
        ASSERT_TRUE(test_);
        splash_ = test_->app().get_webview_window("splash");
        main_ = test_->app().get_webview_window("main");
        ASSERT_TRUE(splash_ && main_);
    }

    // The operations after the two creations.
    std::vector<WindowOperation> later_operations() const {
        // Drops the first two records, the creations made by SetUp, so expectations list only what
        // the test itself caused. It relies on those two being recorded first.
        std::vector<WindowOperation> all = test_->operations();
        all.erase(all.begin(), all.begin() + 2);
        return all;
    }

    // Owns the harness. The window handles below come from its app, and the closed-handle tests
    // show they stay usable after their window is gone.
    std::unique_ptr<headless::TestApp> test_;
    std::optional<WebviewWindow> splash_;
    std::optional<WebviewWindow> main_;
};

// A close asked on the loop thread is queued rather than run. The window stays open and findable
// until pump() runs the queue, and only then does the label leave the app.
TEST_F(WindowOperations, CloseIsAlwaysPostedEvenOnTheLoopThread) {
    ASSERT_TRUE(splash_->close().ok());
    // Not carried out inside the call.
    EXPECT_FALSE(test_->window("splash")->closed);
    EXPECT_TRUE(test_->app().get_webview_window("splash"));
    test_->pump();
    EXPECT_TRUE(test_->window("splash")->closed);
    EXPECT_FALSE(test_->app().get_webview_window("splash"));
}

// Unlike close, show and set_focus take effect before the call returns. Focusing splash also
// leaves main unfocused, so only one window holds focus here.
TEST_F(WindowOperations, ShowAndFocusRunAtOnceOnTheLoopThread) {
    ASSERT_TRUE(main_->hide().ok());
    ASSERT_TRUE(main_->show().ok());
    EXPECT_TRUE(test_->window("main")->visible);
    ASSERT_TRUE(splash_->set_focus().ok());
    EXPECT_TRUE(test_->window("splash")->focused);
    EXPECT_FALSE(test_->window("main")->focused);
}

// The hide runs at once on the loop thread, so it is recorded before the thread's three requests,
// which must then appear in the order they were issued.
TEST_F(WindowOperations, RequestsFromAnotherThreadKeepTheirOrder) {
    ASSERT_TRUE(main_->hide().ok());
    std::atomic<bool> done{false};
    std::vector<core::Result<void>> results;
    std::thread closer([&] {
        results.push_back(splash_->close());
        results.push_back(main_->show());
        results.push_back(main_->set_focus());
        done = true;
    });
    // The thread's calls wait for the loop, so the test pumps until the flag is set and joins only
    // afterwards; joining first would leave both threads waiting. results is read only after join,
    // which makes the thread's writes visible to the reads.
    ASSERT_TRUE(test_->pump_until([&] { return done.load(); }));
    closer.join();
    for (const auto& result : results) EXPECT_TRUE(result.ok()) << result.error();
    const std::vector<WindowOperation> expected{
        {"main", OperationKind::Hide, false},
        {"splash", OperationKind::Close, false},
        {"main", OperationKind::Show, false},
        {"main", OperationKind::Focus, false},
    };
    EXPECT_EQ(later_operations(), expected);
    EXPECT_TRUE(test_->window("main")->visible);
    EXPECT_TRUE(test_->window("main")->focused);
}

TEST_F(WindowOperations, QuestionsFromAnotherThreadWaitForTheLoopsAnswer) {
    ASSERT_TRUE(main_->set_fullscreen(true).ok());
    std::optional<core::Result<bool>> fullscreen;
    std::atomic<bool> done{false};
    // is_fullscreen on another thread blocks until the loop answers, and the answer reflects the
    // set_fullscreen(true) made earlier on the loop thread.
    std::thread asker([&] {
        fullscreen.emplace(main_->is_fullscreen());
        done = true;
    });
    ASSERT_TRUE(test_->pump_until([&] { return done.load(); }));
    asker.join();
    ASSERT_TRUE(fullscreen && fullscreen->ok());
    // The first * opens the optional and the second reads the bool inside the Result.
    EXPECT_TRUE(**fullscreen);
}

TEST_F(WindowOperations, AHandleToAClosedWindowFailsWithAText) {
    // Closing and pumping first leaves a handle that outlives its window. Every call below must
    // then fail with a message that quotes the label, a second close included.
    ASSERT_TRUE(splash_->close().ok());
    test_->pump();
    struct Case {
        const char* name;
        std::function<std::optional<std::string>()> call;
    };
    auto error_of = [](const auto& result) -> std::optional<std::string> {
        if (result.ok()) return std::nullopt;
        return result.error();
    };
    const WebviewWindow& gone = *splash_;
    const Case cases[] = {
        {"show", [&] { return error_of(gone.show()); }},
        {"close", [&] { return error_of(gone.close()); }},
        {"set_focus", [&] { return error_of(gone.set_focus()); }},
        {"is_visible", [&] { return error_of(gone.is_visible()); }},
        {"set_fullscreen", [&] { return error_of(gone.set_fullscreen(true)); }},
        {"title", [&] { return error_of(gone.title()); }},
        {"eval", [&] { return error_of(gone.eval("1")); }},
    };
    // SCOPED_TRACE puts the call's name in the failure output, since all seven calls share the
    // same assertions.
    for (const Case& item : cases) {
        SCOPED_TRACE(item.name);
        const std::optional<std::string> error = item.call();
        ASSERT_TRUE(error);
        EXPECT_NE(error->find("\"splash\""), std::string::npos) << *error;
    }
    // Nothing reached the backend for the closed window.
    EXPECT_EQ(test_->operations_of("splash"),
              (std::vector<OperationKind>{OperationKind::Create, OperationKind::Close}));
}

// A close by the user takes effect without a pump: the label disappears and the old handle fails
// at once. main is still open, so no exit code is set yet.
TEST_F(WindowOperations, AWindowClosedByTheUserIsGoneForTheApplication) {
    ASSERT_TRUE(test_->user_close("splash").ok());
    EXPECT_FALSE(test_->app().get_webview_window("splash"));
    EXPECT_FALSE(splash_->show().ok());
    EXPECT_FALSE(test_->exit_code());
}

// The exit code stays empty while main is open. It becomes 0 only after the close of the last
// window has been pumped.
TEST_F(WindowOperations, TheApplicationEndsWithZeroOnceItsLastWindowIsGone) {
    ASSERT_TRUE(splash_->close().ok());
    test_->pump();
    EXPECT_FALSE(test_->exit_code());
    ASSERT_TRUE(main_->close().ok());
    test_->pump();
    EXPECT_EQ(test_->exit_code(), 0);
}

// Of the two codes 7 and 3, the first one asked for is kept, and the later exit(3) changes
// nothing.
TEST_F(WindowOperations, ExitRecordsTheFirstCodeAskedFor) {
    test_->app().exit(7);
    test_->app().exit(3);
    EXPECT_EQ(test_->exit_code(), 7);
}

TEST_F(WindowOperations, EvalFromAnotherThreadIsPostedWithoutWaiting) {
    // eval from another thread returns without waiting, so join completes before any pump. The
    // script list stays empty until pump() runs the posted request.
    std::thread other([&] { EXPECT_TRUE(main_->eval("window.answer = 42").ok()); });
    other.join();  // returned although the loop has not run yet
    EXPECT_TRUE(test_->window("main")->evaluated_scripts.empty());
    test_->pump();
    EXPECT_EQ(test_->window("main")->evaluated_scripts, std::vector<std::string>{"window.answer = 42"});
}

// Each toggle_maximize flips the state, so two toggles return to not maximized. set_fullscreen
// sets the value it is given rather than toggling.
TEST_F(WindowOperations, ToggleMaximizeAndFullscreenAreReportedBack) {
    ASSERT_TRUE(main_->toggle_maximize().ok());
    EXPECT_TRUE(*main_->is_maximized());
    ASSERT_TRUE(main_->toggle_maximize().ok());
    EXPECT_FALSE(*main_->is_maximized());
    ASSERT_TRUE(main_->set_fullscreen(true).ok());
    EXPECT_TRUE(*main_->is_fullscreen());
    ASSERT_TRUE(main_->set_fullscreen(false).ok());
    EXPECT_FALSE(*main_->is_fullscreen());
}

// A show from another thread waits for the loop. Destroying the harness without pumping must
// release that thread with a failed result instead of leaving it blocked.
TEST(WindowOperationsTeardown, AThreadWaitingForTheLoopIsReleasedWhenTheApplicationEnds) {
    auto test = testing::start_with_windows({"main"});
    ASSERT_TRUE(test);
    auto main = test->app().get_webview_window("main");
    ASSERT_TRUE(main);
    std::optional<core::Result<void>> shown;
    std::thread waiter([&] { shown.emplace(main->show()); });
    // Let the request reach the queue, then end the application unpumped.
    ASSERT_TRUE(test->backend().wait_for_work(std::chrono::milliseconds(5000)));
    test.reset();
    waiter.join();
    ASSERT_TRUE(shown);
    EXPECT_FALSE(shown->ok());
}

}  // namespace
}  // namespace brelt
