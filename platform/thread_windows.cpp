#include <process.h>
#include <windows.h>

#include "core/panic.h"
#include "platform/os_error.h"
#include "platform/thread.h"
#include "platform/wide_text_windows.h"

namespace platform {

// Shared by the handle and the running thread, so that a thread let go keeps
// what it uses after its handle is gone.
struct JoinableThread::State {
    HANDLE handle = nullptr;
    unsigned id = 0;  // the system's thread id
    std::function<void()> body;
    std::string name;
    bool finished_normally = false;
};

namespace {

// SetThreadDescription exists from Windows 10 1607 on; elsewhere threads stay unnamed.
using SetThreadDescriptionFunction = HRESULT(WINAPI*)(HANDLE, PCWSTR);

SetThreadDescriptionFunction set_thread_description() {
    static const SetThreadDescriptionFunction function = []() -> SetThreadDescriptionFunction {
        HMODULE kernel = ::GetModuleHandleW(L"kernel32.dll");
        if (kernel == nullptr) return nullptr;
        FARPROC found = ::GetProcAddress(kernel, "SetThreadDescription");
        return reinterpret_cast<SetThreadDescriptionFunction>(reinterpret_cast<void*>(found));
    }();
    return function;
}

unsigned __stdcall thread_entry(void* raw) {
    const std::unique_ptr<std::shared_ptr<JoinableThread::State>> owned(
        static_cast<std::shared_ptr<JoinableThread::State>*>(raw));
    JoinableThread::State& state = **owned;
    if (!state.name.empty()) {
        // Unlike Linux, the name has no length limit.
        if (SetThreadDescriptionFunction describe = set_thread_description()) {
            (void)describe(::GetCurrentThread(), to_wide(state.name).c_str());
        }
    }
    state.finished_normally = core::run_guarded(state.body);
    return 0;
}

unsigned __stdcall detached_entry(void* raw) {
    std::unique_ptr<std::function<void()>> body(static_cast<std::function<void()>*>(raw));
    (void)core::run_guarded(*body);
    return 0;
}

// _beginthreadex rather than CreateThread, so that the C run-time sets up its
// own per-thread state. The size reserves the stack instead of committing it.
core::Result<HANDLE> begin_thread(std::size_t stack_size, unsigned(__stdcall* entry)(void*), void* argument,
                                  unsigned* id = nullptr) {
    if (stack_size > 0xFFFFFFFFu) return core::make_error(system_error_text(ERROR_INVALID_PARAMETER));
    const std::uintptr_t handle = ::_beginthreadex(nullptr, static_cast<unsigned>(stack_size), entry,
                                                   argument, STACK_SIZE_PARAM_IS_A_RESERVATION, id);
    // _beginthreadex reports through errno and _doserrno; the system error is the useful one.
    if (handle == 0) return core::make_error(last_system_error_text());
    return reinterpret_cast<HANDLE>(handle);
}

}  // namespace

JoinableThread::JoinableThread(std::shared_ptr<State> state) : state_(std::move(state)) {}
JoinableThread::JoinableThread(JoinableThread&&) noexcept = default;
// Like the destructor, waits for the thread it held: dropping it would leave
// the thread's system resources to nobody.
JoinableThread& JoinableThread::operator=(JoinableThread&& other) noexcept {
    if (this != &other) {
        if (state_ && state_->handle != nullptr) (void)join();
        state_ = std::move(other.state_);
    }
    return *this;
}
JoinableThread::~JoinableThread() {
    if (state_ && state_->handle != nullptr) (void)join();
}

bool JoinableThread::join() {
    if (!state_ || state_->handle == nullptr) return false;
    ::WaitForSingleObject(state_->handle, INFINITE);
    ::CloseHandle(state_->handle);
    state_->handle = nullptr;
    return state_->finished_normally;
}

void JoinableThread::detach() {
    if (!state_ || state_->handle == nullptr) return;
    // The thread runs on; closing the handle only lets its object go when it ends.
    ::CloseHandle(state_->handle);
    state_->handle = nullptr;
}

bool JoinableThread::is_current() const {
    return state_ && state_->handle != nullptr && state_->id == static_cast<unsigned>(::GetCurrentThreadId());
}

core::Result<JoinableThread> spawn_joinable(std::string name, std::size_t stack_size,
                                            std::function<void()> body) {
    auto state = std::make_shared<JoinableThread::State>();
    state->body = std::move(body);
    state->name = std::move(name);
    auto for_thread = std::make_unique<std::shared_ptr<JoinableThread::State>>(state);
    state->handle = ZP_TRY(begin_thread(stack_size, thread_entry, for_thread.get(), &state->id));
    for_thread.release();
    return JoinableThread(std::move(state));
}

core::Result<void> spawn_detached(std::function<void()> body) {
    auto boxed = std::make_unique<std::function<void()>>(std::move(body));
    const HANDLE handle = ZP_TRY(begin_thread(0, detached_entry, boxed.get()));
    boxed.release();
    ::CloseHandle(handle);
    return core::success();
}

}  // namespace platform
