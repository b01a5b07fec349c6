// Panics: the hook sees the message and where the panic was raised, only the
// failing thread stops, and on the main thread, or for an exception that
// nothing caught, the process ends with 101.

#include "core/panic.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <ostream>
#include <stdexcept>
#include <string>
#include <thread>

namespace core {
namespace {

// The hook is a plain function pointer, so what it saw goes to one place.
struct SeenPanics {
    std::mutex mutex;
    int calls = 0;
    std::string message;
    std::string file;
    unsigned line = 0;
};

SeenPanics& seen() {
    static SeenPanics panics;
    return panics;
}

void recording_hook(const PanicInfo& info) {
    std::lock_guard lock(seen().mutex);
    ++seen().calls;
    seen().message = info.message != nullptr ? *info.message : "<no message>";
    seen().file = info.location.file_name();
    seen().line = info.location.line();
}

int g_other_hook_calls = 0;
void other_hook(const PanicInfo&) {
    ++g_other_hook_calls;
}

// In a death test only the child's stderr reaches the parent.
void stderr_hook(const PanicInfo& info) {
    std::fprintf(stderr, "hook: %s\n", info.message != nullptr ? info.message->c_str() : "<no message>");
}

class Panic : public ::testing::Test {
protected:
    void SetUp() override {
        std::lock_guard lock(seen().mutex);
        seen().calls = 0;
        g_other_hook_calls = 0;
        set_panic_hook(recording_hook);
    }
    void TearDown() override { set_panic_hook(nullptr); }

    // Runs body on a thread of its own, as a worker does; true when it ended
    // without a panic.
    template <typename F>
    static bool run_on_worker(F body) {
        bool finished = false;
        std::thread([&] { finished = run_guarded(body); }).join();
        return finished;
    }
};

TEST_F(Panic, OffTheMainThreadTheHookSeesMessageAndPlaceAndOnlyThatThreadStops) {
    bool went_past = false;
    unsigned line = 0;
    const bool finished = run_on_worker([&] {
        line = __LINE__ + 1;
        panic("worker failed");
        went_past = true;
    });
    EXPECT_FALSE(finished);
    EXPECT_FALSE(went_past);
    std::lock_guard lock(seen().mutex);
    EXPECT_EQ(seen().calls, 1);
    EXPECT_EQ(seen().message, "worker failed");
    EXPECT_NE(seen().file.find("panic_test.cpp"), std::string::npos) << seen().file;
    EXPECT_EQ(seen().line, line);
}

TEST_F(Panic, ABodyThatEndsNormallyRunsNoHook) {
    bool ran = false;
    EXPECT_TRUE(run_on_worker([&] { ran = true; }));
    EXPECT_TRUE(ran);
    std::lock_guard lock(seen().mutex);
    EXPECT_EQ(seen().calls, 0);
}

TEST_F(Panic, ANewHookReplacesThePreviousOne) {
    set_panic_hook(other_hook);
    EXPECT_FALSE(run_on_worker([] { panic("replaced"); }));
    EXPECT_EQ(g_other_hook_calls, 1);
    std::lock_guard lock(seen().mutex);
    EXPECT_EQ(seen().calls, 0);
}

// Marking the main thread is process-wide, so it happens in a child process.
TEST(PanicDeathTest, OnlyTheMarkedThreadIsTheMainThread) {
    EXPECT_EXIT(
        {
            mark_main_thread();
            bool other_is_main = true;
            std::thread([&] { other_is_main = is_main_thread(); }).join();
            std::_Exit(is_main_thread() && !other_is_main ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST(PanicDeathTest, OnTheMainThreadTheHookRunsAndTheProcessEndsWith101) {
    EXPECT_EXIT(
        {
            set_panic_hook(stderr_hook);
            mark_main_thread();
            panic("main thread failed");
        },
        ::testing::ExitedWithCode(kPanicExitCode), "hook: main thread failed");
}

TEST(PanicDeathTest, WithoutAHookThePanicIsReportedOnStandardError) {
    EXPECT_EXIT(
        {
            set_panic_hook(nullptr);
            mark_main_thread();
            panic("nobody listens");
        },
        ::testing::ExitedWithCode(kPanicExitCode),
        "thread panicked at [^\n]*panic_test\\.cpp:[0-9]+:[0-9]+:\nnobody listens");
}

struct UncaughtCase {
    const char* label;
    void (*throw_it)();
    const char* hook_output;

    friend void PrintTo(const UncaughtCase& c, std::ostream* os) { *os << c.label; }
};

const UncaughtCase kUncaught[] = {
    {"standard_exception", [] { throw std::runtime_error("nobody caught this"); },
     "hook: uncaught exception: nobody caught this\n"},
    {"anything_else", [] { throw 42; }, "hook: uncaught exception\n"},
};

class UncaughtExceptionDeathTest : public ::testing::TestWithParam<UncaughtCase> {};

TEST_P(UncaughtExceptionDeathTest, GoesThroughTheHookAndEndsTheProcessWith101) {
    EXPECT_EXIT(
        {
            set_panic_hook(stderr_hook);
            install_terminate_handler();
            std::thread(GetParam().throw_it).join();
        },
        ::testing::ExitedWithCode(kPanicExitCode), GetParam().hook_output);
}

INSTANTIATE_TEST_SUITE_P(Cases, UncaughtExceptionDeathTest, ::testing::ValuesIn(kUncaught),
                         [](const ::testing::TestParamInfo<UncaughtCase>& case_info) {
                             return case_info.param.label;
                         });

}  // namespace
}  // namespace core
