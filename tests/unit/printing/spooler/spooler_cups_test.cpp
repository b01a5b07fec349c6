// The spooler operations against a real CUPS scheduler that the tests start
// themselves, with a raw queue whose device is a loopback listener that records
// every byte it receives.

#include <arpa/inet.h>
#include <cups/cups.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>

#include "platform/spooler_api.h"
#include "printing/spooler/spooler.h"
#include "tests/support/cups_test_daemon.h"

namespace spooler_test {
namespace {

using namespace std::chrono_literals;
using test_support::CupsTestDaemon;

// Upper bound for the scheduler to hand a job to its socket device and close the connection; each
// wait in next_stream gives up after this long.
constexpr auto kDeliveryTimeout = 30s;
// Every test of the suite prints to this one queue; its mixed letter case is what the
// case-sensitivity test relies on.
const std::string kQueue = "ZpTicketQueue";

// A loopback printer: accepts one connection after another and keeps the bytes
// of each once its sender has closed it.
class RecordingListener {
public:
    // Binding to port 0 lets the kernel pick a free loopback port, which getsockname then reads
    // back. On any failure the test is marked failed and no thread starts, leaving port 0.
    RecordingListener() {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            ::listen(fd_, 8) != 0 ||
            ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
            ADD_FAILURE() << "recording listener: " << std::strerror(errno);
            return;
        }
        port_ = ntohs(address.sin_port);
        // The serving thread starts only after port_ holds its final value.
        thread_ = std::thread([this] { serve(); });
    }

    ~RecordingListener() {
        // readable checks stop_ at least every 100 ms, so the join returns promptly even while a
        // connection is still open.
        stop_ = true;
        if (thread_.joinable()) thread_.join();
        if (fd_ >= 0) ::close(fd_);
    }

    std::uint16_t port() const { return port_; }

    // The bytes of the next finished connection, if one ends in time.
    std::optional<std::vector<std::uint8_t>> next_stream(std::chrono::milliseconds timeout) {
        std::unique_lock lock(mutex_);
        // The predicate covers spurious wakeups. A timeout yields nullopt, so a test can print the
        // scheduler log instead of hanging.
        if (!arrived_.wait_for(lock, timeout, [this] { return !streams_.empty(); })) return std::nullopt;
        // Streams are handed out in the order their connections finished, each one only once.
        std::vector<std::uint8_t> stream = std::move(streams_.front());
        streams_.pop_front();
        return stream;
    }

    // Only finished connections count; one that is still being read does not show here.
    bool nothing_received() {
        std::lock_guard lock(mutex_);
        return streams_.empty();
    }

private:
    // Polls in short steps so that the destructor never waits long.
    bool readable(int fd) {
        pollfd entry{fd, POLLIN, 0};
        while (!stop_) {
            // A result of 0 (the 100 ms timeout) or -1 just loops back to check stop_ again.
            if (::poll(&entry, 1, 100) > 0) return true;
        }
        return false;
    }

    void serve() {
        while (readable(fd_)) {
            const int connection = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
            // A failed accept is ignored and the loop goes back to polling.
            if (connection < 0) continue;
            std::vector<std::uint8_t> stream;
            std::uint8_t chunk[4096];
            while (readable(connection)) {
                const ssize_t n = ::read(connection, chunk, sizeof chunk);
                // A read of 0 means the sender closed, which ends this stream. An error ends it
                // too, and the bytes read so far are kept.
                if (n <= 0) break;
                stream.insert(stream.end(), chunk, chunk + n);
            }
            ::close(connection);
            // The lock is taken only for the hand-over, so reading never blocks next_stream.
            std::lock_guard lock(mutex_);
            streams_.push_back(std::move(stream));
            arrived_.notify_all();
        }
    }

    int fd_ = -1;
    std::uint16_t port_ = 0;
    std::atomic<bool> stop_{false};
    std::thread thread_;
    std::mutex mutex_;
    std::condition_variable arrived_;
    std::deque<std::vector<std::uint8_t>> streams_;
};

// Renders every entry for a failure message, so a missing queue can be compared with what was
// listed.
std::string describe(const std::vector<printing::records::PrinterInfo>& printers) {
    std::string text;
    for (const printing::records::PrinterInfo& p : printers)
        text += "[" + p.address + " | " + p.description + "] ";
    return text;
}

// One scheduler for the whole suite: libcups keeps the server of its first call.
class CupsSpooler : public testing::Test {
protected:
    // Problems are kept as heap strings instead of failing here, so that every test reports them
    // in SetUp. A missing program becomes a skip; anything else is a failure. The listener is
    // created before the scheduler so that the queue's socket URI can name its port.
    static void SetUpTestSuite() {
        if (const auto missing = CupsTestDaemon::missing_program()) {
            skip_reason_ = new std::string("CUPS program not installed: " + *missing);
            return;
        }
        listener_ = new RecordingListener();
        auto started = CupsTestDaemon::start();
        if (!started.ok()) {
            setup_error_ = new std::string(started.error());
            return;
        }
        // The daemon leaves its owner for a raw pointer that lives for the whole suite and is
        // deleted in TearDownTestSuite.
        daemon_ = std::move(started).value().release();
        // Done before any test talks to libcups, which keeps the server of its first call.
        daemon_->point_clients_here();
        const auto added =
            daemon_->add_raw_queue(kQueue, "socket://127.0.0.1:" + std::to_string(listener_->port()));
        // The scheduler log is appended so that a failed queue creation can be diagnosed from the
        // test output.
        if (!added.ok()) setup_error_ = new std::string(added.error() + "\n" + daemon_->log());
    }

    static void TearDownTestSuite() {
        // The daemon is deleted before the listener, so the scheduler is stopped before the device
        // socket it prints to goes away.
        delete daemon_;
        delete listener_;
        delete setup_error_;
        delete skip_reason_;
        daemon_ = nullptr;
        listener_ = nullptr;
        setup_error_ = nullptr;
        skip_reason_ = nullptr;
    }

    void SetUp() override {
        if (skip_reason_ != nullptr) GTEST_SKIP() << *skip_reason_;
        // Anything else that keeps the scheduler from running is a failure, not a skip.
        ASSERT_EQ(setup_error_, nullptr) << *setup_error_;
        ASSERT_NE(daemon_, nullptr);
    }

    // Ids of this queue's jobs that are not yet finished, asked over the default connection. With
    // myjobs 0, the jobs of every user are listed.
    static std::vector<int> active_jobs() {
        cups_job_t* jobs = nullptr;
        const int count = cupsGetJobs2(CUPS_HTTP_DEFAULT, &jobs, kQueue.c_str(), 0, CUPS_WHICHJOBS_ACTIVE);
        std::vector<int> ids;
        for (int i = 0; i < count; ++i) ids.push_back(jobs[i].id);
        cupsFreeJobs(count, jobs);
        return ids;
    }

    static inline CupsTestDaemon* daemon_ = nullptr;
    static inline RecordingListener* listener_ = nullptr;
    static inline std::string* setup_error_ = nullptr;
    static inline std::string* skip_reason_ = nullptr;
};

TEST_F(CupsSpooler, ListsTheQueueWithItsDriverAndDevice) {
    const auto printers = printing::spooler::list_windows_printers();
    ASSERT_TRUE(printers.ok()) << printers.error();

    // A raw queue's entry joins the raw driver and the listener's socket URI with the same
    // separator the list uses for driver and port.
    const printing::records::PrinterInfo expected{
        "windows", kQueue,
        0,         0,
        0,         "Local Raw Printer \xC2\xB7 socket://127.0.0.1:" + std::to_string(listener_->port())};
    EXPECT_NE(std::find(printers->begin(), printers->end(), expected), printers->end())
        << describe(*printers);
}

TEST_F(CupsSpooler, DeliversExactlyTheBytesOfTheStream) {
    std::vector<std::uint8_t> data = {0x1B, 0x40};  // every byte value, then a cut
    // Bytes 0 through 255 in order, so any byte dropped, added or changed on the way breaks the
    // comparison below.
    for (int i = 0; i < 256; ++i) data.push_back(static_cast<std::uint8_t>(i));
    for (std::uint8_t byte : {0x0A, 0x1D, 0x56, 0x00}) data.push_back(byte);

    // The name is padded with spaces and a trailing ideographic space that the send trims, so the
    // job must still reach kQueue.
    const core::Result<void> sent = printing::spooler::send_windows_raw("  " + kQueue + "\xE3\x80\x80", data);
    ASSERT_TRUE(sent.ok()) << sent.error();

    // A stream is complete only once the device connection has closed, so received holds the whole
    // job.
    const auto received = listener_->next_stream(kDeliveryTimeout);
    ASSERT_TRUE(received.has_value()) << "nothing reached the printer\n" << daemon_->log();
    EXPECT_EQ(*received, data);
}

TEST_F(CupsSpooler, DeliversALargeStreamWhole) {
    std::vector<std::uint8_t> data(300000);
    // The bytes vary along the stream: i = 1 gives 131 >> 3 = 16, i = 8 gives 131, and i = 16
    // gives 262, which wraps to 6. A dropped or repeated chunk therefore changes the content.
    for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<std::uint8_t>((i * 131) >> 3);

    const core::Result<void> sent = printing::spooler::send_windows_raw(kQueue, data);
    ASSERT_TRUE(sent.ok()) << sent.error();

    const auto received = listener_->next_stream(kDeliveryTimeout);
    ASSERT_TRUE(received.has_value()) << "nothing reached the printer\n" << daemon_->log();
    // Sizes are compared on their own so that a mismatch reports two lengths; the whole-vector
    // check uses EXPECT_TRUE to avoid printing 300000 bytes.
    EXPECT_EQ(received->size(), data.size());
    EXPECT_TRUE(*received == data);
}

// The server refuses an empty document; the empty stream is accepted with
// nothing to print, and its job is not left waiting in the queue.
TEST_F(CupsSpooler, AnEmptyStreamIsAcceptedAndLeavesNoJob) {
    // Snapshot taken before sending, because jobs of earlier tests may still be active.
    const std::vector<int> before = active_jobs();

    const core::Result<void> sent = printing::spooler::send_windows_raw(kQueue, {});

    ASSERT_TRUE(sent.ok()) << sent.error();
    // Jobs of earlier tests may still be printing; no new one may wait.
    for (int job : active_jobs()) {
        EXPECT_NE(std::find(before.begin(), before.end(), job), before.end()) << "job " << job << " left";
    }
    // Half a second without a finished connection is taken as nothing having been sent to the
    // device.
    EXPECT_FALSE(listener_->next_stream(500ms).has_value());
}

TEST_F(CupsSpooler, AnUnknownQueueAnswersTheOpenFailure) {
    // The padded name is trimmed before opening; the error quotes the trimmed form.
    const core::Result<void> sent =
        printing::spooler::send_windows_raw(" ZpNoSuchQueue ", std::vector<std::uint8_t>{1});

    ASSERT_FALSE(sent.ok());
    // client-error-not-found, with the scheduler's message (in its language) in between.
    const std::string prefix = "No se pudo abrir la impresora Windows 'ZpNoSuchQueue': ";
    // The message ends with the IPP status of the failed open as its os error number.
    const std::string suffix = " (os error " + std::to_string(IPP_STATUS_ERROR_NOT_FOUND) + ")";
    EXPECT_TRUE(sent.error().starts_with(prefix)) << sent.error();
    EXPECT_TRUE(sent.error().ends_with(suffix)) << sent.error();
    // Strictly longer proves that the scheduler's own message between prefix and suffix is not
    // empty.
    EXPECT_GT(sent.error().size(), prefix.size() + suffix.size()) << sent.error();
}

TEST_F(CupsSpooler, CheckFindsTheQueueOnlyInItsOwnLetterCase) {
    // The trailing space is trimmed, so the queue is found.
    const core::Result<void> found = printing::spooler::check_windows_printer(kQueue + " ");
    EXPECT_TRUE(found.ok()) << found.error();

    // The same name in lower case is not found: matching is case sensitive.
    const core::Result<void> other_case = printing::spooler::check_windows_printer("zpticketqueue");
    ASSERT_FALSE(other_case.ok());
    EXPECT_EQ(other_case.error(), "Impresora Windows 'zpticketqueue' no encontrada");
}

// The layer's own promises: a document that never got its bytes leaves no job
// behind, there is one write per document, and the size protocol holds.
TEST_F(CupsSpooler, ADocumentWithoutDataIsCancelled) {
    const auto spooler = platform::make_system_spooler();
    platform::SpoolerHandle handle = platform::kNoPrinter;
    ASSERT_TRUE(spooler->open_printer(kQueue, handle)) << platform::spooler_error_text(spooler->last_error());
    const platform::SpoolerDocInfo info{printing::spooler::kSpoolerDocumentName, std::nullopt, "RAW"};
    const std::uint32_t job = spooler->start_doc_printer(handle, platform::kDocInfoLevel1, info);
    ASSERT_NE(job, 0u) << platform::spooler_error_text(spooler->last_error());
    const std::vector<int> open_jobs = active_jobs();
    // The job exists and is active as soon as the document has started, before any bytes are sent.
    EXPECT_NE(std::find(open_jobs.begin(), open_jobs.end(), static_cast<int>(job)), open_jobs.end());

    EXPECT_TRUE(spooler->end_doc_printer(handle)) << platform::spooler_error_text(spooler->last_error());
    EXPECT_TRUE(spooler->close_printer(handle));
    const std::vector<int> remaining = active_jobs();
    // Ending a document that never got a write leaves no active job with that id.
    EXPECT_EQ(std::find(remaining.begin(), remaining.end(), static_cast<int>(job)), remaining.end());
    // And the device received no finished connection.
    EXPECT_TRUE(listener_->nothing_received());
}

TEST_F(CupsSpooler, OneWritePerDocumentAndCallsInOrder) {
    const auto spooler = platform::make_system_spooler();
    platform::SpoolerHandle handle = platform::kNoPrinter;
    ASSERT_TRUE(spooler->open_printer(kQueue, handle));
    std::uint32_t written = 0;
    const std::uint8_t bytes[] = {'o', 'k', '\n'};
    // Nothing to write to before the document has started.
    EXPECT_FALSE(spooler->write_printer(handle, bytes, 3, written));
    // Writing outside a document leaves EINVAL as the last error.
    EXPECT_EQ(spooler->last_error().code, EINVAL);
    // Starting a page is refused as well before a document has started.
    EXPECT_FALSE(spooler->start_page_printer(handle));

    const platform::SpoolerDocInfo info{printing::spooler::kSpoolerDocumentName, std::nullopt, "RAW"};
    ASSERT_NE(spooler->start_doc_printer(handle, platform::kDocInfoLevel1, info), 0u);
    ASSERT_TRUE(spooler->start_page_printer(handle));
    // A zero-length write succeeds without using up the document's one write.
    EXPECT_TRUE(spooler->write_printer(handle, bytes, 0, written));  // nothing to send yet
    EXPECT_EQ(written, 0u);
    ASSERT_TRUE(spooler->write_printer(handle, bytes, 3, written))
        << platform::spooler_error_text(spooler->last_error());
    EXPECT_EQ(written, 3u);
    // A second write in the same document is refused and reports 0 bytes written.
    EXPECT_FALSE(spooler->write_printer(handle, bytes, 3, written));
    EXPECT_EQ(written, 0u);
    EXPECT_TRUE(spooler->end_page_printer(handle));
    EXPECT_TRUE(spooler->end_doc_printer(handle));
    EXPECT_TRUE(spooler->close_printer(handle));
    // Closing a handle a second time fails and leaves EBADF.
    EXPECT_FALSE(spooler->close_printer(handle));
    EXPECT_EQ(spooler->last_error().code, EBADF);

    const auto received = listener_->next_stream(kDeliveryTimeout);
    ASSERT_TRUE(received.has_value()) << daemon_->log();
    // Only the bytes of the one successful write reached the device.
    EXPECT_EQ(*received, std::vector<std::uint8_t>(bytes, bytes + 3));
}

TEST_F(CupsSpooler, EnumerationFollowsTheTwoCallSizeProtocol) {
    const auto spooler = platform::make_system_spooler();
    const std::uint32_t flags = platform::kPrinterEnumLocal | platform::kPrinterEnumConnections;
    std::uint32_t needed = 0;
    std::uint32_t returned = 0;
    // With an empty buffer the size call fails with ENOBUFS but still reports the size it needs.
    EXPECT_FALSE(spooler->enum_printers(flags, platform::kPrinterInfoLevel2, {}, needed, returned));
    EXPECT_EQ(spooler->last_error().code, ENOBUFS);
    ASSERT_GT(needed, 0u);

    // One byte short is still refused: if needed is 200, a 199-byte buffer fails with ENOBUFS
    // again.
    std::vector<std::byte> small(needed - 1);
    EXPECT_FALSE(spooler->enum_printers(flags, platform::kPrinterInfoLevel2, small, needed, returned));
    EXPECT_EQ(spooler->last_error().code, ENOBUFS);

    std::vector<std::byte> buffer(needed);
    ASSERT_TRUE(spooler->enum_printers(flags, platform::kPrinterInfoLevel2, buffer, needed, returned));
    // This scheduler has exactly one queue, so one record comes back.
    EXPECT_EQ(returned, 1u);
}

// libcups keeps its server per thread: a thread of its own can talk to a
// loopback port where nothing listens.
TEST_F(CupsSpooler, AnUnreachableServerListsNothingAndCannotOpen) {
    // A socket bound to port 0 reveals a free loopback port and is then closed, so nothing listens
    // there while the thread below connects.
    const int probe = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ASSERT_EQ(::bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length), 0);
    ::close(probe);
    const std::string server = "127.0.0.1:" + std::to_string(ntohs(address.sin_port));

    std::optional<core::Result<std::vector<printing::records::PrinterInfo>>> listed;
    std::optional<core::Result<void>> sent;
    // cupsSetServer in this thread changes only this thread's server, leaving the suite's
    // scheduler to the other tests. It is reset to the default before the thread ends.
    std::thread([&] {
        cupsSetServer(server.c_str());
        listed = printing::spooler::list_windows_printers();
        sent = printing::spooler::send_windows_raw(kQueue, std::vector<std::uint8_t>{1});
        cupsSetServer(nullptr);
    }).join();

    ASSERT_TRUE(listed->ok()) << listed->error();  // no size learned: an empty list, no error
    EXPECT_TRUE((*listed)->empty());
    ASSERT_FALSE(sent->ok());
    const std::string prefix = "No se pudo abrir la impresora Windows '" + kQueue + "': ";
    // An unreachable server shows up as the service-unavailable IPP status.
    const std::string suffix = " (os error " + std::to_string(IPP_STATUS_ERROR_SERVICE_UNAVAILABLE) + ")";
    EXPECT_TRUE(sent->error().starts_with(prefix)) << sent->error();
    EXPECT_TRUE(sent->error().ends_with(suffix)) << sent->error();
}

// A scheduler of its own, reached from a thread of its own (see above).
TEST(CupsSpoolerEmpty, ASchedulerWithoutQueuesIsAnEmptyEnumeration) {
    if (const auto missing = CupsTestDaemon::missing_program()) GTEST_SKIP() << "not installed: " << *missing;
    auto started = CupsTestDaemon::start();
    ASSERT_TRUE(started.ok()) << started.error();
    const std::string server = (*started)->server();

    bool enumerated = false;
    // Starts at 1, so the expectation of 0 below proves that the call wrote it.
    std::uint32_t needed = 1;
    std::optional<core::Result<std::vector<printing::records::PrinterInfo>>> listed;
    std::thread([&] {
        cupsSetServer(server.c_str());
        std::uint32_t returned = 0;
        // With no queues, the size call succeeds and reports needed 0, unlike the ENOBUFS failure
        // when there is something to list.
        enumerated = platform::make_system_spooler()->enum_printers(
            platform::kPrinterEnumLocal | platform::kPrinterEnumConnections, platform::kPrinterInfoLevel2, {},
            needed, returned);
        listed = printing::spooler::list_windows_printers();
        cupsSetServer(nullptr);
    }).join();

    EXPECT_TRUE(enumerated);
    EXPECT_EQ(needed, 0u);
    ASSERT_TRUE(listed->ok()) << listed->error();
    EXPECT_TRUE((*listed)->empty());
}

TEST(CupsTestDaemonLifecycle, StopsTheSchedulerAndRemovesItsFolders) {
    if (const auto missing = CupsTestDaemon::missing_program()) GTEST_SKIP() << "not installed: " << *missing;
    auto started = CupsTestDaemon::start();
    ASSERT_TRUE(started.ok()) << started.error();
    // pid and root are taken before reset, because they cannot be read from a destroyed daemon.
    const pid_t pid = (*started)->pid();
    const std::filesystem::path root = (*started)->root();
    ASSERT_EQ(::kill(pid, 0), 0);
    ASSERT_TRUE(std::filesystem::exists(root / "conf" / "cupsd.conf"));

    // Destroys the daemon through its owner, which must stop the scheduler and remove its folder
    // tree.
    started->reset();

    EXPECT_EQ(::kill(pid, 0), -1);  // reaped: the id names no process of ours any more
    EXPECT_FALSE(std::filesystem::exists(root));
}

}  // namespace
}  // namespace spooler_test
