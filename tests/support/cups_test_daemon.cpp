/*
 * Runs a private cupsd for tests. start() makes a temporary root with six subfolders, then up to
 * three times picks a free loopback port, writes cups-files.conf and cupsd.conf for it, spawns
 * cupsd in the foreground and polls until that port accepts a TCP connection. The resulting object
 * owns the child's pid and the root folder; its destructor sends SIGTERM, then SIGKILL, and
 * deletes the folder. add_raw_queue runs lpadmin against that port and waits for it with the same
 * non-blocking waitpid loop, and log() reads cupsd's captured output plus its error_log.
 */
#include "tests/support/cups_test_daemon.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <system_error>
#include <thread>
#include <vector>

#include "platform/os_error.h"
#include "tests/support/spawn_process.h"

namespace test_support {
namespace {

using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

// Each bounds one polling loop below; stop_child applies kStopTimeout once per signal, so a stuck
// child can hold a caller for up to twice that.
constexpr auto kStartTimeout = std::chrono::seconds(15);
constexpr auto kStopTimeout = std::chrono::seconds(10);
constexpr auto kLpadminTimeout = std::chrono::seconds(20);
constexpr int kStartAttempts = 3;  // a new port each time

const char* const kCupsd = "/usr/sbin/cupsd";
const char* const kLpadmin = "/usr/sbin/lpadmin";
const char* const kSystemServerBin = "/usr/lib/cups";
const char* const kSystemDataDir = "/usr/share/cups";

// A file that cannot be opened yields empty text, so daemon_log works before cupsd has written any
// log.
std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

bool write_file(const fs::path& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    // True only if the stream stayed good through the write and the flush.
    return static_cast<bool>(out.flush());
}

// A loopback port that nothing listens on right now. Another process may take
// it before cupsd binds it; start() then tries again with a new one.
core::Result<std::uint16_t> free_loopback_port() {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return core::make_error("socket: " + platform::last_system_error_text());
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    // Binding with port zero lets the kernel choose an unused port; getsockname then reads back
    // which one it chose.
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        // The error text is taken before close, which could change errno.
        const std::string error = platform::last_system_error_text();
        ::close(fd);
        return core::make_error("bind: " + error);
    }
    ::close(fd);
    return ntohs(address.sin_port);
}

// A completed TCP connect is the only readiness signal; the socket is closed at once.
bool accepts_connections(std::uint16_t port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    const bool connected = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return connected;
}

// Starts argv[0] with stdout and stderr appended to `output`.
core::Result<pid_t> spawn(const std::vector<std::string>& args, const fs::path& output) {
    auto pid = zp_test::spawn_process(args, {.output = output});
    if (!pid) return core::make_error(args[0] + ": " + pid.error());
    return pid;
}

// Waits for the child until the deadline; its wait status, or none if it still runs.
std::optional<int> wait_until(pid_t pid, Clock::time_point deadline) {
    for (;;) {
        int status = 0;
        // With WNOHANG, waitpid returns 0 while the child runs; an interrupted call is retried,
        // and any other error returns -1 in place of a status, which still ends the wait.
        const pid_t done = ::waitpid(pid, &status, WNOHANG);
        if (done == pid) return status;
        if (done < 0 && errno != EINTR) return -1;
        if (Clock::now() >= deadline) return std::nullopt;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

// Stops a child of ours: SIGTERM, then SIGKILL if it does not end in time.
void stop_child(pid_t pid, std::chrono::seconds grace) {
    ::kill(pid, SIGTERM);
    // Any returned value, including the -1 of a failed waitpid, counts as ended and skips SIGKILL.
    if (wait_until(pid, Clock::now() + grace)) return;
    ::kill(pid, SIGKILL);
    (void)wait_until(pid, Clock::now() + grace);
}

// For example, an exit with code 1 reads "exit code 1" and a kill by signal 9 reads "signal 9".
std::string describe_status(int status) {
    if (WIFEXITED(status)) return "exit code " + std::to_string(WEXITSTATUS(status));
    if (WIFSIGNALED(status)) return "signal " + std::to_string(WTERMSIG(status));
    return "status " + std::to_string(status);
}

// Every path cupsd writes lies under root, while DataDir, ServerBin and DocumentRoot point at the
// installed CUPS so that its filters, backends and data files are used.
std::string files_conf(const fs::path& root) {
    const auto dir = [&](const char* name) { return (root / name).string(); };
    std::string conf;
    conf += "ServerRoot " + dir("conf") + "\n";
    conf += "RequestRoot " + dir("spool") + "\n";
    conf += "CacheDir " + dir("cache") + "\n";
    conf += "StateDir " + dir("state") + "\n";
    conf += "TempDir " + dir("tmp") + "\n";
    conf += "ServerKeychain " + dir("conf") + "/ssl\n";
    conf += "Printcap " + dir("conf") + "/printcap\n";
    conf += "AccessLog " + dir("log") + "/access_log\n";
    conf += "ErrorLog " + dir("log") + "/error_log\n";
    conf += "PageLog " + dir("log") + "/page_log\n";
    conf += std::string("DataDir ") + kSystemDataDir + "\n";
    conf += std::string("ServerBin ") + kSystemServerBin + "\n";
    conf += std::string("DocumentRoot ") + kSystemDataDir + "/doc-root\n";
    conf += "CreateSelfSignedCerts no\n";
    conf += "SystemGroup root\n";
    return conf;
}

// Loopback only, no browsing or sharing, and no authentication: every request
// reaches this scheduler from 127.0.0.1, made by the test itself.
std::string daemon_conf(std::uint16_t port) {
    std::string conf;
    conf += "LogLevel info\n";
    conf += "Listen 127.0.0.1:" + std::to_string(port) + "\n";
    // With these fatal, cupsd exits on a bad configuration or a failed bind, which start_cupsd
    // sees through waitpid, so start() can move on to another port.
    conf += "FatalErrors config listen\n";
    conf += "Browsing No\n";
    conf += "BrowseLocalProtocols none\n";
    conf += "DefaultShared No\n";
    conf += "WebInterface No\n";
    conf += "ErrorPolicy abort-job\n";
    conf += "PreserveJobFiles No\n";
    conf += "DefaultAuthType None\n";
    conf += "<Location />\n  Order deny,allow\n  Deny from all\n  Allow from 127.0.0.1\n</Location>\n";
    conf +=
        "<Policy default>\n  JobPrivateAccess all\n  JobPrivateValues none\n"
        "  SubscriptionPrivateAccess all\n  SubscriptionPrivateValues none\n"
        "  <Limit All>\n    Order deny,allow\n  </Limit>\n</Policy>\n";
    return conf;
}

core::Result<fs::path> make_root() {
    // mkdtemp replaces the XXXXXX in place, so afterwards pattern holds the created folder's name.
    std::string pattern = (fs::temp_directory_path() / "zp-cupsd-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) {
        return core::make_error("mkdtemp: " + platform::last_system_error_text());
    }
    const fs::path root(pattern);
    // Backends run as cupsd's unprivileged default user (lp) and read the
    // spooled job files: every folder on the way must be open to them.
    std::error_code error;
    fs::permissions(root, fs::perms(0755), error);
    for (const char* name : {"conf", "spool", "cache", "state", "tmp", "log"}) {
        fs::create_directory(root / name, error);
        fs::permissions(root / name, fs::perms(0755), error);
    }
    if (error) return core::make_error("temporary CUPS folders: " + error.message());
    return root;
}

// cupsd's own stdout and stderr first, then its error_log; either part may be empty.
std::string daemon_log(const fs::path& root) {
    return read_file(root / "log" / "cupsd.out") + read_file(root / "log" / "error_log");
}

// Writes the configuration for `port`, starts cupsd and waits until it accepts
// connections. On failure the child has been stopped and reaped.
core::Result<pid_t> start_cupsd(const fs::path& root, std::uint16_t port) {
    const fs::path conf = root / "conf";
    if (!write_file(conf / "cups-files.conf", files_conf(root)) ||
        !write_file(conf / "cupsd.conf", daemon_conf(port))) {
        return core::make_error("cannot write the configuration in " + conf.string());
    }
    // -f keeps cupsd in the foreground, so pid is the scheduler itself and can be waited for and
    // signalled; -c and -s name the two files just written.
    const pid_t pid = ZP_TRY(
        spawn({kCupsd, "-f", "-c", (conf / "cupsd.conf").string(), "-s", (conf / "cups-files.conf").string()},
              root / "log" / "cupsd.out"));
    const std::string where = " on port " + std::to_string(port);
    const auto deadline = Clock::now() + kStartTimeout;
    // Each 25 ms round first tries to connect and only then checks whether cupsd has exited, so a
    // startup failure ends the wait early with the log attached instead of after the full timeout.
    while (Clock::now() < deadline) {
        if (accepts_connections(port)) return pid;
        int status = 0;
        if (::waitpid(pid, &status, WNOHANG) == pid) {
            return core::make_error("cupsd ended at once (" + describe_status(status) + ")" + where + ":\n" +
                                    daemon_log(root));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    // Timed out: the child is stopped and reaped so that the next attempt starts without it.
    stop_child(pid, kStopTimeout);
    return core::make_error("cupsd did not accept connections in time" + where + ":\n" + daemon_log(root));
}

}  // namespace

// access with X_OK checks both existence and execute permission; the fixed order cupsd, lpadmin,
// socket backend decides which one is reported first.
std::optional<std::string> CupsTestDaemon::missing_program() {
    const std::string socket_backend = std::string(kSystemServerBin) + "/backend/socket";
    for (const std::string& path : {std::string(kCupsd), std::string(kLpadmin), socket_backend}) {
        if (::access(path.c_str(), X_OK) != 0) return path;
    }
    return std::nullopt;
}

core::Result<std::unique_ptr<CupsTestDaemon>> CupsTestDaemon::start() {
    // All attempts share one root; each attempt rewrites both configuration files for its own
    // port.
    const fs::path root = ZP_TRY(make_root());
    std::string failures;
    for (int attempt = 1; attempt <= kStartAttempts; ++attempt) {
        const auto port = free_loopback_port();
        // A failure to get a port ends the attempts at once rather than trying again.
        if (!port.ok()) {
            failures += port.error();
            break;
        }
        const auto pid = start_cupsd(root, *port);
        // The constructor is private, so the object is created with new here instead of
        // make_unique.
        if (pid.ok()) return std::unique_ptr<CupsTestDaemon>(new CupsTestDaemon(root, *port, *pid));
        failures += pid.error() + "\n";
    }
    // After every failed attempt the root and its logs are removed; the returned text already
    // holds each attempt's log.
    std::error_code ignored;
    fs::remove_all(root, ignored);
    return core::make_error("cupsd could not be started: " + failures);
}

CupsTestDaemon::~CupsTestDaemon() {
    // cupsd is stopped before its folder is deleted, so it is no longer running when its spool and
    // logs are removed.
    if (pid_ > 0) stop_child(pid_, kStopTimeout);
    if (!root_.empty()) {
        std::error_code ignored;
        fs::remove_all(root_, ignored);
    }
}

std::string CupsTestDaemon::server() const {
    return "127.0.0.1:" + std::to_string(port_);
}

core::Result<void> CupsTestDaemon::add_raw_queue(const std::string& name,
                                                 const std::string& device_uri) const {
    // Without -m the queue has no driver: a raw queue (this CUPS only warns about "-m raw").
    const fs::path output = root_ / "log" / ("lpadmin-" + name + ".out");
    // -h aims lpadmin at this daemon rather than the system's, and -E enables the queue; lpadmin's
    // output goes to a per-queue file that is read back on failure.
    const pid_t pid = ZP_TRY(spawn({kLpadmin, "-h", server(), "-p", name, "-v", device_uri, "-E"}, output));
    const std::optional<int> status = wait_until(pid, Clock::now() + kLpadminTimeout);
    // An lpadmin that hangs is stopped and reaped rather than left running after the call.
    if (!status) {
        stop_child(pid, kStopTimeout);
        return core::make_error("lpadmin did not finish in time");
    }
    if (!WIFEXITED(*status) || WEXITSTATUS(*status) != 0) {
        return core::make_error("lpadmin failed (" + describe_status(*status) + "): " + read_file(output));
    }
    return core::success();
}

// The last argument 1 replaces any CUPS_SERVER the process already had.
void CupsTestDaemon::point_clients_here() const {
    ::setenv("CUPS_SERVER", server().c_str(), 1);
}

std::string CupsTestDaemon::log() const {
    return daemon_log(root_);
}

}  // namespace test_support
