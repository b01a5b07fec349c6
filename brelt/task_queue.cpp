/*
 * A mutex-guarded inbox: posts, close and quit requests each notify the condition variable that
 * wait and wait_for sleep on, and run_posted drains tasks in arrival order.
 */
#include "brelt/task_queue.h"

namespace brelt {

bool TaskQueue::post(Task task) {
    {
        std::lock_guard lock(mutex_);
        if (closed_) return false;
        tasks_.push_back(std::move(task));
        // wake_pending_ collapses wake-ups. After the first post, later posts only add tasks until
        // run_posted clears the flag.
        if (wake_ && !wake_pending_) {
            // One wake-up runs everything queued until then, in order.
            wake_pending_ = true;
            wake_();
        }
    }
    changed_.notify_all();
    return true;
}

std::size_t TaskQueue::run_posted() {
    std::size_t queued = 0;
    {
        std::lock_guard lock(mutex_);
        // Counting first leaves tasks posted by these tasks for the next call. Clearing the flag
        // here lets such a post call wake_ again.
        queued = tasks_.size();
        wake_pending_ = false;
    }
    std::size_t ran = 0;
    for (; ran < queued; ++ran) {
        Task task;
        {
            // The lock is not held while a task runs, so a task may post or close. If a close
            // empties the queue, the loop stops early.
            std::lock_guard lock(mutex_);
            if (tasks_.empty()) break;
            task = std::move(tasks_.front());
            tasks_.pop_front();
        }
        task();
    }
    return ran;
}

std::deque<TaskQueue::Task> TaskQueue::close() {
    std::deque<Task> dropped;
    {
        std::lock_guard lock(mutex_);
        closed_ = true;
        dropped.swap(tasks_);
    }
    changed_.notify_all();
    return dropped;
}

bool TaskQueue::request_quit(int exit_code) {
    {
        std::lock_guard lock(mutex_);
        // Only the first request is recorded and notified; later calls change nothing.
        if (exit_code_) return false;
        exit_code_ = exit_code;
    }
    changed_.notify_all();
    return true;
}

std::optional<int> TaskQueue::exit_code() const {
    std::lock_guard lock(mutex_);
    return exit_code_;
}

bool TaskQueue::closed() const {
    std::lock_guard lock(mutex_);
    return closed_;
}

void TaskQueue::wait() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return ready(); });
}

bool TaskQueue::wait_for(std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, timeout, [&] { return ready(); });
    // The result reports queued tasks only, so a timeout or a wake by close or quit alone gives
    // false.
    return !tasks_.empty();
}

}  // namespace brelt
