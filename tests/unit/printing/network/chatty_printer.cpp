#include "tests/unit/printing/network/chatty_printer.h"

#include <algorithm>
#include <array>
#include <span>
#include <string_view>

#include "core/panic.h"

namespace network_test {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using zp_test::Io;
using zp_test::TestSocket;

// Given to the listener so accepted sockets inherit it; together with the slow reads it makes the
// sender's writes fill the window and wait.
constexpr int kReceiveBuffer = 4096;  // a printer's small window
constexpr std::size_t kReadSize = 1024;
constexpr auto kReadPause = 2ms;     // between reads: a slow reader
constexpr auto kStatusPeriod = 5ms;  // continuous status
constexpr auto kGiveUp = 20s;        // nothing may keep the printer longer
constexpr std::string_view kAsb{"\x14\x00\x00\x0f", 4};
constexpr std::string_view kStatusReply{"\x12", 1};
constexpr char kDle = 0x10, kEot = 0x04;

// Only a positive count from the wait means readable; a timeout or an error both give false.
bool readable(const TestSocket& socket, std::chrono::milliseconds timeout) {
    zp_test::WatchedSocket watched[] = {zp_test::WatchedSocket::to_read(socket.get())};
    return zp_test::wait_for_sockets(watched, static_cast<int>(timeout.count())) > 0;
}

// False once the sender has gone (the connection is reset or broken).
bool send_status(const TestSocket& socket, std::string_view bytes) {
    // A short send or one that would block still counts as success; only Io::Ended reports the
    // sender gone.
    return zp_test::send_some(socket.get(), bytes).status != Io::Ended;
}

}  // namespace

ChattyPrinter::ChattyPrinter(Options options) : options_(options) {
    // Accepted sockets start with the small window.
    zp_test::ListenOptions listen;
    listen.backlog = 1;
    listen.receive_buffer = kReceiveBuffer;
    auto listener = zp_test::listen_on_loopback_address(zp_test::LoopbackFamily::Ipv4, listen);
    if (!listener) core::panic("chatty printer: " + listener.error());
    const auto port = zp_test::local_port(listener->get(), zp_test::LoopbackFamily::Ipv4);
    if (!port) core::panic("chatty printer: " + port.error());
    listener_ = std::move(listener).value();
    port_ = *port;
    // Started last, so the thread only ever sees listener_ and port_ already set.
    thread_ = std::thread([this] { serve(); });
}

// Joining is needed before the members go, since the thread uses them; the 50 ms and 5 ms polls
// bound how long it takes to notice the flag.
ChattyPrinter::~ChattyPrinter() {
    stopping_ = true;
    thread_.join();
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
    while (!stopping() && Clock::now() < give_up && !readable(listener_, 50ms)) {
    }
    TestSocket connection = stopping() ? TestSocket() : zp_test::accept_connection(listener_.get());
    if (connection.valid()) read_stream(connection);
    connection.close();
    // Set even when nothing was accepted, so a waiting test wakes after a stop or a timeout too.
    std::lock_guard lock(mutex_);
    done_ = true;
    changed_.notify_all();
}

void ChattyPrinter::read_stream(TestSocket& connection) {
    if (options_.status == Status::AtConnect) send_status(connection, kAsb);
    const auto give_up = Clock::now() + kGiveUp;
    auto next_status = Clock::now();
    std::array<char, kReadSize> buffer{};
    bool ended = false;
    std::size_t count = 0;
    while (!stopping() && Clock::now() < give_up) {
        if (options_.status == Status::Continuous && Clock::now() >= next_status) {
            // A failed status send only ends the loop once the end of the stream has been seen,
            // which is how NeverClose with continuous status stops.
            if (!send_status(connection, kStatusReply) && ended) return;
            next_status = Clock::now() + kStatusPeriod;
        }
        // Checked before reading, so with reset_after 0 the reset comes before any byte is read;
        // with 2500 the reads are 1024, 1024 and 452 bytes, then the reset.
        if (options_.ending == Ending::ResetMidway && count >= options_.reset_after) {
            zp_test::close_with_reset(connection);
            return;
        }
        // After the end of the stream the connection is held open, with status still going out if
        // continuous.
        if (ended) {
            std::this_thread::sleep_for(kStatusPeriod);
            continue;
        }
        if (!readable(connection, 5ms)) continue;
        // Capping the read at what is left makes count reach reset_after exactly rather than pass
        // it.
        const std::size_t wanted = options_.ending == Ending::ResetMidway
                                       ? std::min(kReadSize, options_.reset_after - count)
                                       : kReadSize;
        const zp_test::IoResult got =
            zp_test::receive_some(connection.get(), std::span(buffer.data(), wanted));
        if (got.status == Io::Again) continue;
        if (got.status == Io::Ended) {  // the end of the stream (or the sender's reset)
            if (options_.ending == Ending::ResetAfterEnd) zp_test::close_with_reset(connection);
            if (options_.ending != Ending::NeverClose) return;
            ended = true;
            continue;
        }
        take(connection, buffer.data(), got.count);
        count += got.count;
        // The pause keeps the reader slow, so the small window stays full.
        std::this_thread::sleep_for(kReadPause);
    }
}

void ChattyPrinter::take(const TestSocket& connection, const char* bytes, std::size_t count) {
    std::lock_guard lock(mutex_);
    const std::size_t before = received_.size();
    received_.insert(received_.end(), bytes, bytes + count);
    if (options_.status != Status::OnRequest) return;
    // Every request whose three bytes are in; a request may straddle two reads.
    for (std::size_t i = before >= 2 ? before - 2 : 0; i + 2 < received_.size(); ++i) {
        if (received_[i] == kDle && received_[i + 1] == kEot) send_status(connection, kStatusReply);
    }
}

}  // namespace network_test
