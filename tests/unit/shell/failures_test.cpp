// Unexpected internal failures: where the crash log is written and which
// failures end the process.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <thread>

#include "brelt/runtime.h"
#include "config/app_context.h"
#include "core/panic.h"
#include "platform/environment.h"
#include "platform/thread.h"
#include "shell/logs.h"
#include "shell/run.h"
#include "tests/support/temp_dir.h"

namespace {

using namespace std::chrono_literals;
using testing_support::read_file;
using testing_support::ScopedEnv;
using testing_support::TempDir;

// The folder of the test's logs. A death test on Windows runs its statement in
// a new process, whose fixture takes the folder of the test that started it.
constexpr const char* kFolderVariable = "ZP_FAILURES_TEST_FOLDER";

std::filesystem::path logs_folder(std::optional<TempDir>& owned) {
    if (std::optional<std::string> inherited = platform::environment_variable(kFolderVariable)) {
        return std::filesystem::path(std::u8string(inherited->begin(), inherited->end()));
    }
    return owned.emplace().path();
}

class Failures : public ::testing::Test {
protected:
    void SetUp() override { core::set_panic_hook(shell::write_crash_log); }

    std::string crash_log() const { return read_file(folder / "zelpo-parvel-crash.log"); }

    bool wait_for_crash_log(std::string_view needle) const {
        for (int i = 0; i < 200; ++i) {
            if (crash_log().find(needle) != std::string::npos) return true;
            std::this_thread::sleep_for(10ms);
        }
        return false;
    }

    std::optional<TempDir> owned;
    std::filesystem::path folder = logs_folder(owned);
    ScopedEnv shared{kFolderVariable, folder};
    ScopedEnv tmpdir{testing_support::temp_folder_variable(), folder};
};

TEST_F(Failures, PanicOnAnotherThreadStopsOnlyThatThread) {
    std::atomic<bool> went_past_panic{false};
    ASSERT_TRUE(platform::spawn_detached([&] {
        core::panic("heartbeat thread failed");
        went_past_panic = true;
    }));
    ASSERT_TRUE(wait_for_crash_log(":\nheartbeat thread failed\nlocation: Some(\""));
    EXPECT_FALSE(went_past_panic.load());
}

TEST_F(Failures, PanicInARuntimeTaskStopsOnlyThatTask) {
    brelt::AsyncRuntime runtime;
    std::atomic<bool> later_task_ran{false};
    runtime.spawn([] { core::panic("task failed"); });
    ASSERT_TRUE(wait_for_crash_log("task failed"));
    runtime.spawn([&] { later_task_ran = true; });
    for (int i = 0; i < 200 && !later_task_ran; ++i) std::this_thread::sleep_for(10ms);
    EXPECT_TRUE(later_task_ran.load());
}

TEST_F(Failures, PanicOnTheMainThreadEndsTheProcessWith101) {
    EXPECT_EXIT(
        {
            core::mark_main_thread();
            core::panic("main thread failed");
        },
        ::testing::ExitedWithCode(101), "");
    EXPECT_NE(crash_log().find(":\nmain thread failed\n"), std::string::npos);
}

TEST_F(Failures, AnUncaughtExceptionLeavesACrashLogAndExits101) {
    EXPECT_EXIT(
        {
            core::install_terminate_handler();
            std::thread([] { throw std::runtime_error("nobody caught this"); }).join();
        },
        ::testing::ExitedWithCode(101), "");
    EXPECT_NE(crash_log().find(":\nuncaught exception: nobody caught this\nlocation: Some(\""),
              std::string::npos);
}

TEST_F(Failures, TwoFailuresLeaveOnlyTheSecond) {
    ASSERT_TRUE(platform::spawn_detached([] { core::panic("first"); }));
    ASSERT_TRUE(wait_for_crash_log("first"));
    ASSERT_TRUE(platform::spawn_detached([] { core::panic("second"); }));
    ASSERT_TRUE(wait_for_crash_log("second"));
    EXPECT_EQ(crash_log().find("first"), std::string::npos);
}

TEST_F(Failures, UnparsableOriginEndsTheStartWith101AfterTheCrashLog) {
    EXPECT_EXIT(
        {
            core::mark_main_thread();
            (void)shell::build_app_context(
                [] { return config::generate_app_context_for("not an absolute url", brelt::AssetTable{}); });
        },
        ::testing::ExitedWithCode(101), "generated brelt application context failed during its creation");
    EXPECT_NE(crash_log().find("KIOSK_ORIGIN is not an absolute URL"), std::string::npos);
}

TEST_F(Failures, ConfiguredOriginBuildsOnTheContextThread) {
    const brelt::AppContext context =
        shell::build_app_context([] { return config::generate_app_context(brelt::AssetTable{}); });
    EXPECT_EQ(context.config.app.windows.size(), 1u);
    EXPECT_TRUE(crash_log().empty());
}

}  // namespace
