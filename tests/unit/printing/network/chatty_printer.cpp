#include "tests/unit/printing/network/chatty_printer.h"

#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <cerrno>

#include "tests/support/loopback_socket.h"

namespace network_test {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr int kReceiveBuffer = 4096;  // a printer's small window
constexpr std::size_t kReadSize = 1024;
constexpr auto kReadPause = 2ms;     // between reads: a slow reader
constexpr auto kStatusPeriod = 5ms;  // continuous status
constexpr auto kGiveUp = 20s;        // nothing may keep the printer longer
constexpr std::uint8_t kAsb[] = {0x14, 0x00, 0x00, 0x0f};
constexpr std::uint8_t kDle = 0x10, kEot = 0x04, kStatusReply = 0x12;

bool readable(int socket, std::chrono::milliseconds timeout) {
    pollfd watched{.fd = socket, .events = POLLIN, .revents = 0};
    return ::poll(&watched, 1, static_cast<int>(timeout.count())) > 0;
}

void send_status(int socket, const std::uint8_t* bytes, std::size_t length) {
    (void)::send(socket, bytes, length, MSG_NOSIGNAL | MSG_DONTWAIT);
}

}  // namespace

ChattyPrinter::ChattyPrinter(Options options) : options_(options) {
    // Accepted sockets start with the small window.
    const zp_test::LoopbackSocket listener = zp_test::listen_on_loopback(kReceiveBuffer);
    listen_socket_ = listener.fd;
    port_ = listener.port;
    thread_ = std::thread([this] { serve(); });
}

ChattyPrinter::~ChattyPrinter() {
    stopping_ = true;
    thread_.join();
    ::close(listen_socket_);
}

bool ChattyPrinter::wait_until_done(std::chrono::milliseconds timeout) const {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, timeout, [this] { return done_; });
}

std::vector<std::uint8_t> ChattyPrinter::received() const {
    std::lock_guard lock(mutex_);
    return received_;
}

void ChattyPrinter::serve() {
    const auto give_up = Clock::now() + kGiveUp;
    while (!stopping() && Clock::now() < give_up && !readable(listen_socket_, 50ms)) {
    }
    const int connection =
        stopping() ? -1 : ::accept4(listen_socket_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (connection >= 0) {
        read_stream(connection);
        ::close(connection);
    }
    std::lock_guard lock(mutex_);
    done_ = true;
    changed_.notify_all();
}

void ChattyPrinter::read_stream(int connection) {
    if (options_.status == Status::AtConnect) send_status(connection, kAsb, sizeof kAsb);
    const auto give_up = Clock::now() + kGiveUp;
    auto next_status = Clock::now();
    std::array<std::uint8_t, kReadSize> buffer{};
    bool ended = false;
    std::size_t count = 0;
    while (!stopping() && Clock::now() < give_up) {
        if (options_.status == Status::Continuous && Clock::now() >= next_status) {
            send_status(connection, &kStatusReply, 1);
            next_status = Clock::now() + kStatusPeriod;
        }
        if (options_.ending == Ending::ResetMidway && count >= options_.reset_after) {
            // Reset only once the whole stream has arrived, so that the sender
            // is past its last send and meets the reset while it waits.
            int queued = 0;
            if (::ioctl(connection, FIONREAD, &queued) == 0 &&
                static_cast<std::size_t>(queued) + count >= options_.stream_length) {
                const linger abort{.l_onoff = 1, .l_linger = 0};
                ::setsockopt(connection, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
                return;
            }
        }
        if (ended || !readable(connection, 5ms)) continue;
        const std::size_t wanted = options_.ending == Ending::ResetMidway
                                       ? std::min(kReadSize, options_.reset_after - count)
                                       : kReadSize;
        const ssize_t got = wanted == 0 ? 0 : ::recv(connection, buffer.data(), wanted, 0);
        if (got < 0 && (errno == EAGAIN || errno == EINTR)) continue;
        if (got < 0) return;  // reset by the sender
        if (got == 0 && wanted == 0) continue;
        if (got == 0) {
            if (options_.ending == Ending::CloseAfterEnd) return;
            ended = true;
            continue;
        }
        {
            std::lock_guard lock(mutex_);
            received_.insert(received_.end(), buffer.begin(), buffer.begin() + got);
            if (options_.status == Status::OnRequest) {
                // Every request whose three bytes are in; a request may straddle two reads.
                const std::size_t from = count >= 2 ? count - 2 : 0;
                for (std::size_t i = from; i + 2 < received_.size(); ++i) {
                    if (received_[i] == kDle && received_[i + 1] == kEot)
                        send_status(connection, &kStatusReply, 1);
                }
            }
        }
        count += static_cast<std::size_t>(got);
        std::this_thread::sleep_for(kReadPause);
    }
}

}  // namespace network_test
