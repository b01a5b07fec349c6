// The client started without a usable standard error stream: with descriptor
// 2 closed, and with a pipe whose reader has gone. It still starts and shows
// its main window, and keeps running.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/e2e_ceiling.h"
#include "tests/support/e2e_client.h"
#include "tests/support/e2e_site.h"
#include "tests/support/e2e_x11.h"

namespace {

using namespace std::chrono_literals;
using zp_test::XWindowInfo;

constexpr const char* kKioskPage = "<!doctype html><body style=\"background:#123456\">kiosk</body>";

struct BrokenStreamCase {
    const char* name;
    // A bash command that sets up descriptor 2, then replaces itself ("exec")
    // with the client, which is $0: the process id stays the client's.
    const char* wrapper;
};

void PrintTo(const BrokenStreamCase& c, std::ostream* out) {
    *out << c.name;
}

const BrokenStreamCase kCases[] = {
    {"ErrorStreamClosed", R"(exec "$0" 2>&-)"},
    // The reader ends at once and is waited for, so the client starts with a
    // pipe that nobody will ever read.
    {"ErrorStreamPipeWithoutReader", R"(exec 2> >(exit 0); wait $!; exec "$0")"},
};

// The number of the last heartbeat line in the debug log, 0 before the first.
unsigned long last_heartbeat(const zp_test::E2eClient& app) {
    unsigned long last = 0;
    for (const std::string& message : app.debug_messages()) {
        if (message.starts_with("heartbeat #")) last = std::stoul(message.substr(11));
    }
    return last;
}

std::string ended(zp_test::E2eClient& app) {
    const auto status = app.poll_exit();
    if (!status) return "still running";
    return (status->exited ? "exited with " : "ended by signal ") + std::to_string(status->code);
}

class BrokenErrorStream : public ::testing::TestWithParam<BrokenStreamCase> {};

TEST_P(BrokenErrorStream, ClientStillShowsItsMainWindow) {
    auto site = zp_test::E2eSite::start(ZP_E2E_KIOSK_PORT, {{"/", zp_test::E2eResponse::html(kKioskPage)}});
    ASSERT_TRUE(site.ok()) << site.error();
    auto session = zp_test::XSession::open();
    ASSERT_TRUE(session.ok()) << session.error();
    zp_test::XSession& x = **session;

    auto client =
        zp_test::E2eClient::launch({"/bin/bash", {"-c", GetParam().wrapper, ZP_E2E_CLIENT}, {}, {}});
    ASSERT_TRUE(client.ok()) << client.error();
    zp_test::E2eClient& app = **client;

    const auto main = x.wait_for_window(
        [&](const XWindowInfo& info) {
            return info.pid == app.pid() && info.title == "Zelpo Parvel" && info.viewable;
        },
        zp_test::kE2eCeiling);
    ASSERT_TRUE(main) << "no main window; " << ended(app) << "\n" << app.output();
    // Still alive after writing more lines (the heartbeat) to the broken stream.
    const unsigned long later = last_heartbeat(app) + 2;
    ASSERT_TRUE(app.wait_for_message("heartbeat #" + std::to_string(later), zp_test::kE2eCeiling))
        << app.output();
    EXPECT_TRUE(app.running());
    EXPECT_FALSE(std::filesystem::exists(app.crash_log())) << testing_support::read_file(app.crash_log());
}

INSTANTIATE_TEST_SUITE_P(Cases, BrokenErrorStream, ::testing::ValuesIn(kCases),
                         [](const auto& row) { return std::string(row.param.name); });

}  // namespace
