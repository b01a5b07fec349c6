/*
 * Keeps the installed hook and the main thread's id in two atomics, so any thread may set, mark or
 * read them without a lock. Both panic and the terminate handler call the hook, or the stderr
 * report when none is set; panic then exits only on the main thread and throws ThreadStopped
 * elsewhere, while the terminate handler always exits.
 */
#include "core/panic.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>
#include <thread>

namespace core {
namespace {

// The behaviour names exactly these two process-wide values.
std::atomic<PanicHook> g_hook{nullptr};
std::atomic<std::thread::id> g_main_thread{};

void default_hook(const PanicInfo& info) {
    std::fprintf(stderr, "thread panicked at %s:%u:%u:\n%s\n", info.location.file_name(),
                 static_cast<unsigned>(info.location.line()), static_cast<unsigned>(info.location.column()),
                 info.message != nullptr ? info.message->c_str() : "");
}

[[noreturn]] void on_terminate() {
    std::string message = "uncaught exception";
    // Rethrowing the current exception is the only way to reach its what(); an exception of any
    // other type keeps the bare text.
    if (const std::exception_ptr current = std::current_exception()) {
        try {
            std::rethrow_exception(current);
        } catch (const std::exception& error) {
            message += ": ";
            message += error.what();
        } catch (...) {
        }
    }
    // The location is the handler's own, since the throw site is not known here.
    const PanicInfo info{&message, std::source_location::current()};
    PanicHook hook = g_hook.load();
    (hook != nullptr ? hook : default_hook)(info);
    std::fflush(stderr);
    // Unwinding is no longer possible here, whichever thread this is.
    std::_Exit(kPanicExitCode);
}

}  // namespace

void install_terminate_handler() {
    std::set_terminate(on_terminate);
}

void set_panic_hook(PanicHook hook) {
    g_hook.store(hook);
}

void mark_main_thread() {
    g_main_thread.store(std::this_thread::get_id());
}

bool is_main_thread() {
    return g_main_thread.load() == std::this_thread::get_id();
}

void panic(std::string message, std::source_location location) {
    const PanicInfo info{&message, location};
    PanicHook hook = g_hook.load();
    (hook != nullptr ? hook : default_hook)(info);
    // Until mark_main_thread runs, g_main_thread holds the default id, which no running thread
    // has, so every panic throws.
    if (is_main_thread()) {
        // _Exit runs no destructors or atexit handlers, so buffered stderr output is flushed by
        // hand first.
        std::fflush(stderr);
        std::_Exit(kPanicExitCode);
    }
    throw ThreadStopped{};
}

}  // namespace core
