#pragma once
// Threads whose panics stop only themselves, with a name and a stack size.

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

    // Waits for the thread; false when its body stopped through a panic.
    bool join();

    struct State;  // defined by each platform's implementation

private:
    explicit JoinableThread(std::unique_ptr<State> state);
    std::unique_ptr<State> state_;
    friend core::Result<JoinableThread> spawn_joinable(std::string, std::size_t, std::function<void()>);
};

// Starts a named thread with the given stack size (0: the system default).
core::Result<JoinableThread> spawn_joinable(std::string name, std::size_t stack_size,
                                            std::function<void()> body);

// Starts an unnamed thread with the default stack and lets it go.
core::Result<void> spawn_detached(std::function<void()> body);

}  // namespace platform
