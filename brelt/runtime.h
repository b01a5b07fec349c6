#pragma once
// The framework's asynchronous run-time: tasks on worker threads, with timers
// that keep no worker busy while they wait. A panic inside a task stops that
// task only.

#include <chrono>
#include <functional>
#include <memory>

namespace brelt {

class AsyncRuntime {
public:
    AsyncRuntime();
    ~AsyncRuntime();
    AsyncRuntime(const AsyncRuntime&) = delete;
    AsyncRuntime& operator=(const AsyncRuntime&) = delete;

    // Runs task on a worker thread as soon as one is free.
    void spawn(std::function<void()> task);
    // Runs task on a worker thread once delay has passed.
    void spawn_after(std::chrono::nanoseconds delay, std::function<void()> task);
    // Stops the workers and the timer; tasks not yet started are dropped unrun
    // and later spawns are ignored. The destructor does the same.
    void shutdown();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace brelt
