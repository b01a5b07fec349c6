#pragma once
// Threads whose panics stop only themselves.

#include <cstddef>
#include <functional>
#include <memory>
#include <string>

#include "core/result.h"

namespace platform {

class JoinableThread {
public:
    JoinableThread(JoinableThread&&) noexcept;
    JoinableThread& operator=(JoinableThread&&) noexcept;
    ~JoinableThread();  // joins if still joinable

    // Waits for the thread; false when its body stopped through a panic (or
    // the thread was already joined or let go).
    bool join();

    // Lets the thread run on by itself; it ends when its body returns.
    void detach();

    // Whether the caller runs on this thread: a thread cannot join itself.
    bool is_current() const;

    struct State;  // defined beside the system's thread calls

private:
    explicit JoinableThread(std::shared_ptr<State> state);
    std::shared_ptr<State> state_;
    friend core::Result<JoinableThread> spawn_joinable(std::string, std::size_t, std::function<void()>);
};

// Starts a named thread with the given stack size (0: the system default).
// Linux keeps the first 15 bytes of the name.
core::Result<JoinableThread> spawn_joinable(std::string name, std::size_t stack_size,
                                            std::function<void()> body);

// Starts an unnamed thread with the default stack and lets it go.
core::Result<void> spawn_detached(std::function<void()> body);

}  // namespace platform
