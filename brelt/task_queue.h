#pragma once
// The inbox of a backend's event loop: tasks posted from any thread, run in
// order on the loop thread, and the loop's quit request.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>

namespace brelt {

class TaskQueue {
public:
    using Task = std::function<void()>;

    // wake is called, under the queue's lock, when a task arrives and no wake-up
    // is pending since the last run_posted(): a loop that sleeps in a library
    // of its own schedules run_posted() there. It must not post.
    explicit TaskQueue(std::function<void()> wake = {}) : wake_(std::move(wake)) {}

    // Queues a task; false once the queue is closed (the task is dropped).
    bool post(Task task);

    // Runs, one by one, the tasks queued before the call; tasks they post wait
    // for the next call. A close() meanwhile drops the rest. Returns how many ran.
    std::size_t run_posted();

    // Refuses every later task and hands back those still queued, so that the
    // caller destroys them outside the lock (a dropped task may answer its waiter).
    std::deque<Task> close();

    // Records the exit code the loop was asked to end with; false when one
    // was recorded already (the first request wins).
    bool request_quit(int exit_code);
    std::optional<int> exit_code() const;
    bool closed() const;

    // Waits until a task is queued, quit is requested or the queue is closed.
    void wait();
    // The same, for at most timeout; true when a task is waiting.
    bool wait_for(std::chrono::milliseconds timeout);

private:
    bool ready() const { return closed_ || exit_code_.has_value() || !tasks_.empty(); }

    std::function<void()> wake_;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<Task> tasks_;
    bool wake_pending_ = false;
    bool closed_ = false;
    std::optional<int> exit_code_;
};

}  // namespace brelt
