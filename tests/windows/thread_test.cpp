#include "platform/thread.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "platform/wide_text_windows.h"

namespace {

using GetThreadDescriptionFunction = HRESULT(WINAPI*)(HANDLE, PWSTR*);

// The running thread's name as the system keeps it; absent where the system
// keeps none.
std::optional<std::string> current_thread_name() {
    HMODULE kernel = ::GetModuleHandleW(L"kernel32.dll");
    FARPROC found = kernel != nullptr ? ::GetProcAddress(kernel, "GetThreadDescription") : nullptr;
    if (found == nullptr) return std::nullopt;
    const auto describe = reinterpret_cast<GetThreadDescriptionFunction>(reinterpret_cast<void*>(found));
    PWSTR name = nullptr;
    if (FAILED(describe(::GetCurrentThread(), &name))) return std::nullopt;
    std::string text = platform::to_utf8(name);
    ::LocalFree(name);
    return text;
}

std::size_t current_stack_reservation() {
    ULONG_PTR low = 0;
    ULONG_PTR high = 0;
    ::GetCurrentThreadStackLimits(&low, &high);
    return high - low;
}

TEST(JoinableThread, RunsTheBodyWithItsNameAndStack) {
    constexpr std::size_t kStack = 8u << 20;
    // Longer than Linux's 15-byte limit: Windows keeps it whole.
    const std::string name = "generated brelt context creation";
    std::optional<std::string> seen_name;
    std::size_t seen_stack = 0;
    auto thread = platform::spawn_joinable(name, kStack, [&] {
        seen_name = current_thread_name();
        seen_stack = current_stack_reservation();
    });
    ASSERT_TRUE(thread.ok()) << thread.error();
    EXPECT_TRUE(thread->join());
    if (seen_name) {
        EXPECT_EQ(*seen_name, name);
    }
    EXPECT_GE(seen_stack, kStack);
}

TEST(JoinableThread, DefaultStackIsTheExecutablesAndSmallerThanAsked) {
    std::size_t seen_stack = 0;
    auto thread = platform::spawn_joinable("", 0, [&] { seen_stack = current_stack_reservation(); });
    ASSERT_TRUE(thread.ok()) << thread.error();
    EXPECT_TRUE(thread->join());
    // The linker's default reservation is 2 MiB; asking for more made the test above differ.
    EXPECT_GT(seen_stack, 0u);
    EXPECT_LT(seen_stack, 8u << 20);
}

}  // namespace
