// The asynchronous run-time: workers, timers, and tasks that fail.
#include "brelt/runtime.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <future>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

#include "core/panic.h"

namespace brelt {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Collects events from tasks and lets the test wait for a number of them.
class Events {
public:
    void add(int value) {
        {
            std::lock_guard lock(mutex_);
            values_.push_back(value);
        }
        changed_.notify_all();
    }
    bool wait_for(std::size_t count, std::chrono::milliseconds timeout = 5000ms) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, timeout, [&] { return values_.size() >= count; });
    }
    std::vector<int> values() {
        std::lock_guard lock(mutex_);
        return values_;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<int> values_;
};

std::atomic<int> g_panics{0};
void count_panic(const core::PanicInfo&) {
    ++g_panics;
}

// Replaces the process-wide panic hook for one test.
class QuietPanics {
public:
    QuietPanics() {
        g_panics = 0;
        core::set_panic_hook(count_panic);
    }
    ~QuietPanics() { core::set_panic_hook(nullptr); }
};

TEST(AsyncRuntime, SpawnRunsTheTaskOnAWorkerThread) {
    AsyncRuntime runtime;
    std::promise<std::thread::id> ran_on;
    runtime.spawn([&] { ran_on.set_value(std::this_thread::get_id()); });
    auto future = ran_on.get_future();
    ASSERT_EQ(future.wait_for(5s), std::future_status::ready);
    EXPECT_NE(future.get(), std::this_thread::get_id());
}

TEST(AsyncRuntime, SpawnAfterWaitsAtLeastTheDelay) {
    Events events;  // outlives the runtime, whose workers report into it
    AsyncRuntime runtime;
    const auto started = Clock::now();
    std::atomic<Clock::time_point> ran_at{};
    runtime.spawn_after(60ms, [&] {
        ran_at = Clock::now();
        events.add(1);
    });
    ASSERT_TRUE(events.wait_for(1));
    EXPECT_GE(ran_at.load() - started, 60ms);
}

TEST(AsyncRuntime, TimersFireInTheOrderOfTheirDueTimes) {
    Events events;  // outlives the runtime, whose workers report into it
    AsyncRuntime runtime;
    runtime.spawn_after(150ms, [&] { events.add(3); });
    runtime.spawn_after(10ms, [&] { events.add(1); });
    runtime.spawn_after(80ms, [&] { events.add(2); });
    ASSERT_TRUE(events.wait_for(3));
    EXPECT_EQ(events.values(), (std::vector<int>{1, 2, 3}));
}

TEST(AsyncRuntime, WaitingTimersKeepNoWorkerBusy) {
    Events events;  // outlives the runtime, whose workers report into it
    AsyncRuntime runtime;
    // More timers than there can be workers; a task spawned now still runs first.
    for (int index = 0; index < 16; ++index) runtime.spawn_after(2s, [&] { events.add(2); });
    runtime.spawn([&] { events.add(1); });
    ASSERT_TRUE(events.wait_for(1, 1500ms));
    EXPECT_EQ(events.values().front(), 1);
}

TEST(AsyncRuntime, APanicStopsOnlyItsTask) {
    QuietPanics quiet;
    Events events;  // outlives the runtime, whose workers report into it
    AsyncRuntime runtime;
    // More failing tasks than workers: every worker must survive its panic.
    for (int index = 0; index < 8; ++index) {
        runtime.spawn([&] {
            events.add(0);
            core::panic("task failed on purpose");
        });
    }
    ASSERT_TRUE(events.wait_for(8));
    runtime.spawn([&] { events.add(1); });
    runtime.spawn_after(10ms, [&] { events.add(2); });
    ASSERT_TRUE(events.wait_for(10));
    EXPECT_EQ(g_panics.load(), 8);
}

TEST(AsyncRuntime, AnEscapingExceptionBecomesAPanicOfTheTask) {
    QuietPanics quiet;
    Events events;  // outlives the runtime, whose workers report into it
    AsyncRuntime runtime;
    runtime.spawn([] { throw std::runtime_error("thrown on purpose"); });
    runtime.spawn_after(20ms, [&] { events.add(1); });
    ASSERT_TRUE(events.wait_for(1));
    EXPECT_EQ(g_panics.load(), 1);
}

TEST(AsyncRuntime, ShutdownDropsWaitingTasksAndLaterSpawns) {
    std::atomic<int> ran{0};
    {
        AsyncRuntime runtime;
        runtime.spawn_after(50ms, [&] { ++ran; });
        runtime.shutdown();
        runtime.spawn([&] { ++ran; });
        runtime.spawn_after(0ms, [&] { ++ran; });
        std::this_thread::sleep_for(120ms);
    }
    EXPECT_EQ(ran.load(), 0);
}

TEST(AsyncRuntime, ATaskMayEndTheRuntimeThatRunsIt) {
    auto runtime = std::make_shared<AsyncRuntime>();
    std::promise<void> done;
    runtime->spawn([&] {
        runtime->shutdown();
        done.set_value();
    });
    ASSERT_EQ(done.get_future().wait_for(5s), std::future_status::ready);
    runtime.reset();
}

}  // namespace
}  // namespace brelt
