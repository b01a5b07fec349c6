#include "platform/thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

#include "core/panic.h"

namespace {

TEST(JoinableThread, JoinTellsWhetherTheBodyEndedOrPanicked) {
    struct Case {
        const char* name;
        bool panics;
    };
    for (const Case& c : {Case{"ends", false}, Case{"panics", true}}) {
        bool after_panic = false;
        auto thread = platform::spawn_joinable(c.name, 0, [&] {
            if (c.panics) core::panic("stopped on purpose");
            after_panic = true;
        });
        ASSERT_TRUE(thread.ok()) << thread.error();
        EXPECT_EQ(thread->join(), !c.panics) << c.name;
        EXPECT_EQ(after_panic, !c.panics) << c.name;
        // Joined once: a second join has nothing to wait for.
        EXPECT_FALSE(thread->join()) << c.name;
    }
}

TEST(JoinableThread, RunsOnAStackOfTheSizeAsked) {
    // Far beyond the usual default thread stack of 8 MiB: without the size
    // asked, the body overflows its stack and the test crashes.
    constexpr std::size_t kStack = 64 * 1024 * 1024;
    auto thread = platform::spawn_joinable("big stack", kStack, [] {
        volatile char buffer[48 * 1024 * 1024];
        // Page by page from the top, so that a short stack meets its guard page.
        for (std::size_t offset = sizeof buffer; offset >= 4096; offset -= 4096) buffer[offset - 1] = 1;
    });
    ASSERT_TRUE(thread.ok()) << thread.error();
    EXPECT_TRUE(thread->join());
}

TEST(JoinableThread, IsCurrentOnlyOnItsOwnThread) {
    std::promise<platform::JoinableThread*> handle;
    std::promise<bool> seen_inside;
    auto thread = platform::spawn_joinable(
        "current", 0, [&] { seen_inside.set_value(handle.get_future().get()->is_current()); });
    ASSERT_TRUE(thread.ok()) << thread.error();
    EXPECT_FALSE(thread->is_current());
    handle.set_value(&*thread);
    EXPECT_TRUE(seen_inside.get_future().get());
    EXPECT_TRUE(thread->join());
    EXPECT_FALSE(thread->is_current());
}

TEST(JoinableThread, AssigningOverARunningThreadWaitsForItFirst) {
    std::promise<void> go;
    std::atomic<bool> first_ended{false};
    auto first = platform::spawn_joinable("first", 0, [&, gate = go.get_future().share()] {
        gate.wait();
        // Long enough that an assignment that did not wait gets past it first.
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        first_ended = true;
    });
    auto second = platform::spawn_joinable("second", 0, [] {});
    ASSERT_TRUE(first.ok()) << first.error();
    ASSERT_TRUE(second.ok()) << second.error();
    go.set_value();
    *first = std::move(*second);
    EXPECT_TRUE(first_ended);
    EXPECT_TRUE(first->join());  // now the second thread's handle
}

TEST(JoinableThread, ADetachedThreadRunsOnAfterItsHandleIsGone) {
    std::promise<void> go;
    std::promise<int> result;
    {
        auto thread = platform::spawn_joinable("detached", 0, [&, gate = go.get_future().share()] {
            gate.wait();
            result.set_value(42);
        });
        ASSERT_TRUE(thread.ok()) << thread.error();
        thread->detach();
        EXPECT_FALSE(thread->join());
    }
    // The handle is gone before the body gets on.
    go.set_value();
    EXPECT_EQ(result.get_future().get(), 42);
}

std::atomic<int> g_panics{0};

void count_panic(const core::PanicInfo&) {
    ++g_panics;
}

TEST(JoinableThread, APanicRunsTheHookAndStopsOnlyThatThread) {
    core::set_panic_hook(count_panic);
    const int before = g_panics.load();
    bool after_panic_ran = false;
    auto thread = platform::spawn_joinable("panicking", 0, [&] {
        core::panic("broken invariant");
        after_panic_ran = true;
    });
    ASSERT_TRUE(thread.ok()) << thread.error();
    EXPECT_FALSE(thread->join());
    EXPECT_FALSE(after_panic_ran);
    EXPECT_EQ(g_panics.load(), before + 1);
    core::set_panic_hook(nullptr);

    // The process goes on, and so do new threads.
    auto next = platform::spawn_joinable("after", 0, [] {});
    ASSERT_TRUE(next.ok());
    EXPECT_TRUE(next->join());
}

TEST(DetachedThread, RunsAndSurvivesAPanic) {
    core::set_panic_hook(count_panic);
    const int before = g_panics.load();
    std::promise<void> panicked_one_started;
    ASSERT_TRUE(platform::spawn_detached([&] {
                    panicked_one_started.set_value();
                    core::panic("detached failure");
                }).ok());
    panicked_one_started.get_future().wait();

    std::promise<std::thread::id> ran;
    ASSERT_TRUE(platform::spawn_detached([&] { ran.set_value(std::this_thread::get_id()); }).ok());
    EXPECT_NE(ran.get_future().get(), std::this_thread::get_id());
    // The hook runs before the panicking thread stops; wait for it, not for a time.
    while (g_panics.load() == before) std::this_thread::yield();
    core::set_panic_hook(nullptr);
}

}  // namespace
