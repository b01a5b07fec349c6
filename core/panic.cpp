#include "core/panic.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <thread>

namespace core {
namespace {

// The behaviour names exactly these two process-wide values.
std::atomic<PanicHook> g_hook{nullptr};
std::atomic<std::thread::id> g_main_thread{};

void default_hook(const PanicInfo& info) {
    std::fprintf(stderr, "thread panicked at %s:%u:%u:\n%s\n", info.location.file_name(),
                 static_cast<unsigned>(info.location.line()),
                 static_cast<unsigned>(info.location.column()),
                 info.message != nullptr ? info.message->c_str() : "");
}

}  // namespace

void set_panic_hook(PanicHook hook) { g_hook.store(hook); }

void mark_main_thread() { g_main_thread.store(std::this_thread::get_id()); }

bool is_main_thread() { return g_main_thread.load() == std::this_thread::get_id(); }

void panic(std::string message, std::source_location location) {
    const PanicInfo info{&message, location};
    PanicHook hook = g_hook.load();
    (hook != nullptr ? hook : default_hook)(info);
    if (is_main_thread()) {
        std::fflush(stderr);
        std::_Exit(kPanicExitCode);
    }
    throw ThreadStopped{};
}

}  // namespace core
