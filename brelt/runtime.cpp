#include "brelt/runtime.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <exception>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core/panic.h"
#include "platform/thread.h"

namespace brelt {
namespace {

using Clock = std::chrono::steady_clock;

unsigned worker_count() {
    const unsigned hardware = std::thread::hardware_concurrency();
    return std::clamp(hardware, 2U, 4U);
}

// A task's own failure stops that task only: a panic unwinds to here, and an
// exception that escapes the task becomes a panic of the task.
void run_task(const std::function<void()>& task) {
    (void)core::run_guarded([&] {
        try {
            task();
        } catch (const core::ThreadStopped&) {
            throw;
        } catch (const std::exception& error) {
            core::panic(std::string("a run-time task failed: ") + error.what());
        } catch (...) {
            core::panic("a run-time task failed with an unknown exception");
        }
    });
}

// The queues, shared with the threads so that a worker that had to be
// detached (the run-time was ended by one of its own tasks) outlives it safely.
struct Queues {
    std::mutex mutex;
    std::condition_variable work_ready;
    std::condition_variable timers_changed;
    std::deque<std::function<void()>> ready;
    // Equal due times keep their order of arrival.
    std::multimap<Clock::time_point, std::function<void()>> timers;
    bool stopping = false;

    void worker_loop() {
        for (;;) {
            std::function<void()> task;
            {
                std::unique_lock lock(mutex);
                work_ready.wait(lock, [&] { return stopping || !ready.empty(); });
                if (stopping) return;
                task = std::move(ready.front());
                ready.pop_front();
            }
            run_task(task);
        }
    }

    // Moves due timers to the ready queue; no worker waits for a timer.
    void timer_loop() {
        std::unique_lock lock(mutex);
        for (;;) {
            if (stopping) return;
            if (timers.empty()) {
                timers_changed.wait(lock);
                continue;
            }
            const auto due = timers.begin()->first;
            if (Clock::now() < due) {
                timers_changed.wait_until(lock, due);
                continue;
            }
            bool moved = false;
            while (!timers.empty() && timers.begin()->first <= Clock::now()) {
                ready.push_back(std::move(timers.begin()->second));
                timers.erase(timers.begin());
                moved = true;
            }
            if (moved) work_ready.notify_all();
        }
    }
};

}  // namespace

struct AsyncRuntime::Impl {
    std::shared_ptr<Queues> queues = std::make_shared<Queues>();
    std::vector<platform::JoinableThread> workers;
    std::optional<platform::JoinableThread> timer;
};

AsyncRuntime::AsyncRuntime() : impl_(std::make_unique<Impl>()) {
    const std::shared_ptr<Queues>& queues = impl_->queues;
    auto start_named = [this](std::string name, std::function<void()> body) {
        auto thread = platform::spawn_joinable(std::move(name), 0, std::move(body));
        if (!thread) {
            // The threads already running must end before their handles go.
            shutdown();
            core::panic("failed to start the run-time's threads: " + thread.error());
        }
        return std::move(*thread);
    };
    impl_->timer = start_named("brelt-timer", [queues] { queues->timer_loop(); });
    for (unsigned index = 0; index < worker_count(); ++index) {
        impl_->workers.push_back(
            start_named("brelt-worker-" + std::to_string(index), [queues] { queues->worker_loop(); }));
    }
}

AsyncRuntime::~AsyncRuntime() {
    shutdown();
}

void AsyncRuntime::spawn(std::function<void()> task) {
    Queues& queues = *impl_->queues;
    {
        std::lock_guard lock(queues.mutex);
        if (queues.stopping) return;
        queues.ready.push_back(std::move(task));
    }
    queues.work_ready.notify_one();
}

void AsyncRuntime::spawn_after(std::chrono::nanoseconds delay, std::function<void()> task) {
    const auto due = Clock::now() + std::chrono::duration_cast<Clock::duration>(delay);
    Queues& queues = *impl_->queues;
    {
        std::lock_guard lock(queues.mutex);
        if (queues.stopping) return;
        queues.timers.emplace(due, std::move(task));
    }
    queues.timers_changed.notify_one();
}

void AsyncRuntime::shutdown() {
    std::deque<std::function<void()>> dropped_ready;
    std::multimap<Clock::time_point, std::function<void()>> dropped_timers;
    Queues& queues = *impl_->queues;
    {
        std::lock_guard lock(queues.mutex);
        if (queues.stopping) return;
        queues.stopping = true;
        // Dropped outside the lock: a task may own things whose destructors
        // spawn again.
        dropped_ready.swap(queues.ready);
        dropped_timers.swap(queues.timers);
    }
    queues.work_ready.notify_all();
    queues.timers_changed.notify_all();
    // A task that ends the run-time cannot join its own thread; that worker
    // ends by itself once the task returns.
    auto finish = [](platform::JoinableThread& thread) {
        if (thread.is_current()) {
            thread.detach();
        } else {
            (void)thread.join();
        }
    };
    if (impl_->timer) finish(*impl_->timer);
    for (auto& worker : impl_->workers) finish(worker);
}

}  // namespace brelt
