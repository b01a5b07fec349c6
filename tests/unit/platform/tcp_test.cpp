// TCP streams against loopback listeners.

#include "platform/tcp.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "core/result.h"
#include "platform/os_error.h"
#include "platform/tcp_address.h"
#include "tests/support/loopback_listener.h"

namespace {

using namespace std::chrono_literals;
using zp_test::LoopbackListener;
using Bytes = std::vector<std::uint8_t>;

constexpr auto kWait = 5s;  // upper bound for what a listener should see

// Once the peer's close has arrived, a write goes out, the peer answers with a
// reset, and the next write fails with a broken pipe: an error, not SIGPIPE.
TEST(TcpStream, WritingAfterThePeerClosedGivesBrokenPipeNotASignal) {
    LoopbackListener hanging_up(LoopbackListener::Mode::HangUp);
    const auto address =
        platform::parse_socket_address(hanging_up.address() + ":" + std::to_string(hanging_up.port()));
    ASSERT_TRUE(address.has_value());
    auto stream = platform::TcpStream::connect(*address, 1s);
    ASSERT_TRUE(stream.ok()) << stream.error();
    ASSERT_TRUE(hanging_up.wait_for_closed_connections(1, kWait));
    std::this_thread::sleep_for(50ms);  // let the close reach this side

    const Bytes chunk(1024, 0x41);
    core::Result<void> written;
    for (int attempt = 0; attempt < 100 && written.ok(); ++attempt) {
        written = stream->write_all(chunk);
        if (written.ok()) std::this_thread::sleep_for(10ms);
    }

    ASSERT_FALSE(written.ok());
    EXPECT_EQ(written.error(), platform::system_error_text(EPIPE));
}

}  // namespace
