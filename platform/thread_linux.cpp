#include "platform/thread.h"

#include <pthread.h>

#include <cstring>

#include "core/panic.h"

namespace core {

struct JoinableThread::State {
    pthread_t handle{};
    bool joinable = false;
    std::function<void()> body;
    std::string name;
    bool finished_normally = false;
};

namespace {

void* thread_entry(void* raw) {
    auto* state = static_cast<JoinableThread::State*>(raw);
    if (!state->name.empty()) {
        // Linux limits thread names to 15 bytes; longer names are cut.
        std::string shortened = state->name.substr(0, 15);
        pthread_setname_np(pthread_self(), shortened.c_str());
    }
    state->finished_normally = run_guarded(state->body);
    return nullptr;
}

void* detached_entry(void* raw) {
    std::unique_ptr<std::function<void()>> body(static_cast<std::function<void()>*>(raw));
    (void)run_guarded(*body);
    return nullptr;
}

}  // namespace

JoinableThread::JoinableThread(std::unique_ptr<State> state) : state_(std::move(state)) {}
JoinableThread::JoinableThread(JoinableThread&&) noexcept = default;
JoinableThread& JoinableThread::operator=(JoinableThread&&) noexcept = default;
JoinableThread::~JoinableThread() {
    if (state_ && state_->joinable) (void)join();
}

bool JoinableThread::join() {
    if (!state_ || !state_->joinable) return false;
    pthread_join(state_->handle, nullptr);
    state_->joinable = false;
    return state_->finished_normally;
}

Result<JoinableThread> spawn_joinable(std::string name, std::size_t stack_size, std::function<void()> body) {
    auto state = std::make_unique<JoinableThread::State>();
    state->body = std::move(body);
    state->name = std::move(name);
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    if (stack_size != 0) pthread_attr_setstacksize(&attr, stack_size);
    const int rc = pthread_create(&state->handle, &attr, thread_entry, state.get());
    pthread_attr_destroy(&attr);
    if (rc != 0) return make_error(std::strerror(rc));
    state->joinable = true;
    return JoinableThread(std::move(state));
}

Result<void> spawn_detached(std::function<void()> body) {
    auto boxed = std::make_unique<std::function<void()>>(std::move(body));
    pthread_t handle{};
    const int rc = pthread_create(&handle, nullptr, detached_entry, boxed.get());
    if (rc != 0) return make_error(std::strerror(rc));
    boxed.release();
    pthread_detach(handle);
    return success();
}

}  // namespace core
