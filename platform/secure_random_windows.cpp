#include <windows.h>
// After windows.h:
#include <bcrypt.h>

#include <algorithm>
#include <cstdio>
#include <limits>

#include "platform/secure_random.h"

namespace platform {
namespace {

// ProcessPrng (bcryptprimitives.dll) is the system generator behind every
// other interface and cannot fail; older systems have only BCryptGenRandom.
using ProcessPrngFunction = BOOL(WINAPI*)(PBYTE, SIZE_T);

ProcessPrngFunction process_prng() {
    static const ProcessPrngFunction function = []() -> ProcessPrngFunction {
        HMODULE module = ::LoadLibraryExW(L"bcryptprimitives.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
        if (module == nullptr) return nullptr;
        FARPROC found = ::GetProcAddress(module, "ProcessPrng");
        return reinterpret_cast<ProcessPrngFunction>(reinterpret_cast<void*>(found));
    }();
    return function;
}

core::Error status_error(NTSTATUS status) {
    char text[64];
    std::snprintf(text, sizeof text, "BCryptGenRandom failed (NTSTATUS 0x%08lX)",
                  static_cast<unsigned long>(status));
    return core::make_error(text);
}

}  // namespace

core::Result<void> fill_secure_random(std::span<std::uint8_t> bytes) {
    if (bytes.empty()) return core::success();
    if (ProcessPrngFunction prng = process_prng()) {
        if (prng(bytes.data(), bytes.size())) return core::success();
    }
    while (!bytes.empty()) {
        const ULONG chunk =
            static_cast<ULONG>(std::min<std::size_t>(bytes.size(), std::numeric_limits<ULONG>::max()));
        const NTSTATUS status =
            ::BCryptGenRandom(nullptr, bytes.data(), chunk, BCRYPT_USE_SYSTEM_PREFERRED_RNG);
        if (!BCRYPT_SUCCESS(status)) return status_error(status);
        bytes = bytes.subspan(chunk);
    }
    return core::success();
}

}  // namespace platform
