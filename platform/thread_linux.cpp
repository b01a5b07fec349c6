/*
 * Starts threads through pthreads and runs each body under core::run_guarded, so a panic ends only
 * that thread. A joinable thread's State is held by both the handle and the thread. The thread
 * gets its reference as a heap shared_ptr passed through pthread_create's argument. join waits,
 * clears joinable and reports whether the body returned normally. The destructor and move
 * assignment join a thread that is still joinable.
 */
#include <pthread.h>

#include "core/panic.h"
#include "platform/os_error.h"
#include "platform/thread.h"

namespace platform {

// Shared by the handle and the running thread, so that a thread let go keeps
// what it uses after its handle is gone.
struct JoinableThread::State {
    pthread_t handle{};
    // True only from a successful pthread_create until join or detach; every method checks it
    // before using handle.
    bool joinable = false;
    std::function<void()> body;
    std::string name;
    // Written by the thread just before it returns; join reads it only after pthread_join, which
    // orders the write before the read.
    bool finished_normally = false;
};

namespace {

void* thread_entry(void* raw) {
    // Takes over the heap shared_ptr that spawn_joinable released, so the thread's reference to
    // State is dropped when this function returns, whether or not a handle still exists.
    const std::unique_ptr<std::shared_ptr<JoinableThread::State>> owned(
        static_cast<std::shared_ptr<JoinableThread::State>*>(raw));
    JoinableThread::State& state = **owned;
    if (!state.name.empty()) {
        // Linux limits thread names to 15 bytes; longer names are cut.
        const std::string shortened = state.name.substr(0, 15);
        pthread_setname_np(pthread_self(), shortened.c_str());
    }
    state.finished_normally = core::run_guarded(state.body);
    return nullptr;
}

void* detached_entry(void* raw) {
    // Owns the boxed body handed over by spawn_detached and deletes it once the body has run.
    std::unique_ptr<std::function<void()>> body(static_cast<std::function<void()>*>(raw));
    (void)core::run_guarded(*body);
    return nullptr;
}

}  // namespace

JoinableThread::JoinableThread(std::shared_ptr<State> state) : state_(std::move(state)) {}
JoinableThread::JoinableThread(JoinableThread&&) noexcept = default;
// Like the destructor, waits for the thread it held: dropping it would leave
// the thread's system resources to nobody.
JoinableThread& JoinableThread::operator=(JoinableThread&& other) noexcept {
    // A self-move leaves the state as it is instead of joining and then dropping it.
    if (this != &other) {
        if (state_ && state_->joinable) (void)join();
        state_ = std::move(other.state_);
    }
    return *this;
}
JoinableThread::~JoinableThread() {
    if (state_ && state_->joinable) (void)join();
}

bool JoinableThread::join() {
    // Returns false with no state or after join or detach, the same result as a panic.
    if (!state_ || !state_->joinable) return false;
    pthread_join(state_->handle, nullptr);
    state_->joinable = false;
    return state_->finished_normally;
}

void JoinableThread::detach() {
    if (!state_ || !state_->joinable) return;
    pthread_detach(state_->handle);
    state_->joinable = false;
}

bool JoinableThread::is_current() const {
    // True only while the held thread is still joinable and is the calling thread.
    return state_ && state_->joinable && pthread_equal(state_->handle, pthread_self()) != 0;
}

core::Result<JoinableThread> spawn_joinable(std::string name, std::size_t stack_size,
                                            std::function<void()> body) {
    auto state = std::make_shared<JoinableThread::State>();
    state->body = std::move(body);
    state->name = std::move(name);
    // The thread's own reference; if pthread_create fails, this unique_ptr deletes it on return.
    auto for_thread = std::make_unique<std::shared_ptr<JoinableThread::State>>(state);
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    if (stack_size != 0) pthread_attr_setstacksize(&attr, stack_size);
    const int rc = pthread_create(&state->handle, &attr, thread_entry, for_thread.get());
    pthread_attr_destroy(&attr);
    if (rc != 0) return core::make_error(system_error_text(rc));
    // Only after success does ownership pass to thread_entry.
    for_thread.release();
    state->joinable = true;
    return JoinableThread(std::move(state));
}

core::Result<void> spawn_detached(std::function<void()> body) {
    auto boxed = std::make_unique<std::function<void()>>(std::move(body));
    pthread_t handle{};
    const int rc = pthread_create(&handle, nullptr, detached_entry, boxed.get());
    if (rc != 0) return core::make_error(system_error_text(rc));
    boxed.release();
    // Detached at once, so the system reclaims the thread when it ends.
    pthread_detach(handle);
    return core::success();
}

}  // namespace platform
