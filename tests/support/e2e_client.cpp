/*
 * Runs the client under test as a child process with its own folders and a rebuilt environment,
 * then reads its debug log and reaps it. launch creates the folders, writes any seed files, builds
 * the environment from the parent's minus every name it sets or unsets, and spawns the program as
 * leader of a new process group. The debug-log readers parse the whole file again on every call,
 * so the waits poll it. The exit status is cached in status_ once waitpid reaps the child;
 * poll_exit, wait_for and stop all fill that cache, and stop always ends by killing the process
 * group.
 */
#include "tests/support/e2e_client.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <set>
#include <sstream>
#include <thread>

#include "tests/support/spawn_process.h"

extern char** environ;

namespace zp_test {
namespace {

using Clock = std::chrono::steady_clock;
// Pause between polls of the log or the child; each poll reads the whole log again, so this also
// paces the file reads.
constexpr std::chrono::milliseconds kPollInterval{20};
// How long SIGTERM is given before SIGKILL, and how long stop_helpers waits for the group to
// empty.
constexpr std::chrono::milliseconds kStopGrace{3000};

// A file that is missing or cannot be opened reads as an empty string, so a log not yet created
// gives no messages.
std::string read_whole(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// "[digits] " at the start of a line marks a new message.
bool starts_message(std::string_view line, std::size_t& text_start) {
    if (line.empty() || line[0] != '[') return false;
    std::size_t index = 1;
    while (index < line.size() && line[index] >= '0' && line[index] <= '9') ++index;
    // At least one digit and then "] " are required: "[1234] hi" gives text_start 7 and the text
    // "hi"; "[] hi" and "[12]hi" are not message starts.
    if (index == 1 || line.substr(index, 2) != "] ") return false;
    text_start = index + 2;
    return true;
}

// A normal exit gives {true, code}, a signal gives {false, signal number}, and any other status
// gives {false, 0}.
ExitStatus decode(int status) {
    if (WIFEXITED(status)) return ExitStatus{true, WEXITSTATUS(status)};
    return ExitStatus{false, WIFSIGNALED(status) ? WTERMSIG(status) : 0};
}

}  // namespace

core::Result<std::unique_ptr<E2eClient>> E2eClient::launch(E2eClientOptions options) {
    std::unique_ptr<E2eClient> client(new E2eClient());
    // create_directories throws on failure rather than returning an error.
    for (const auto& folder : {client->temp_dir(), client->home_dir(), client->data_home(),
                               client->root_.path() / "cache", client->root_.path() / "config"}) {
        std::filesystem::create_directories(folder);
    }
    for (const auto& [name, content] : options.temp_files) {
        std::ofstream file(client->temp_dir() / name, std::ios::binary);
        file << content;
        file.close();
        // The stream is checked after close, so a write that fails only when the data is flushed
        // is reported too.
        if (!file) return core::make_error("cannot write " + (client->temp_dir() / name).string());
    }
    std::vector<std::pair<std::string, std::string>> settings{
        {"TMPDIR", client->temp_dir().string()},
        {"HOME", client->home_dir().string()},
        {"XDG_DATA_HOME", client->data_home().string()},
        {"XDG_CACHE_HOME", (client->root_.path() / "cache").string()},
        {"XDG_CONFIG_HOME", (client->root_.path() / "config").string()},
    };
    // The caller's pairs go after the private-folder pairs, and each pair becomes its own entry
    // below.
    settings.insert(settings.end(), options.environment.begin(), options.environment.end());
    // Every name the child must not inherit from this process: the unset names and every name set
    // here.
    std::set<std::string> replaced(options.unset.begin(), options.unset.end());
    for (const auto& [name, value] : settings) replaced.insert(name);

    std::vector<std::string> environment;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string_view text(*entry);
        // The name is the text before the first '='; an entry with no '=' is matched by its whole
        // text.
        if (!replaced.contains(std::string(text.substr(0, text.find('='))))) environment.emplace_back(text);
    }
    for (const auto& [name, value] : settings) {
        // A name that is both set and unset is left out entirely, so unset wins.
        if (std::find(options.unset.begin(), options.unset.end(), name) == options.unset.end()) {
            environment.push_back(name + "=" + value);
        }
    }
    const std::string program = options.executable.string();
    // argv[0] is the executable's path as given.
    std::vector<std::string> arguments{program};
    arguments.insert(arguments.end(), options.arguments.begin(), options.arguments.end());
    // The client leads a process group of its own, which its web engine's
    // helper processes join, so that stopping it can stop them too.
    auto pid = spawn_process(arguments, {.output = client->root_.path() / "output.txt",
                                         .output_mode = OutputMode::Truncate,
                                         .group = ProcessGroup::Own,
                                         .environment = &environment});
    if (!pid) return core::make_error("cannot start " + program + ": " + pid.error());
    client->pid_ = *pid;
    return client;
}

// pid_ is positive only after a successful launch, so a client that never started is not
// signalled.
E2eClient::~E2eClient() {
    if (pid_ > 0) (void)stop();
}

// Lines before the first stamped line belong to no message and are dropped. For "x\n[5] a\nb\n[9]
// c", the messages are only "a\nb", because "[9] c" has no line feed yet.
std::vector<std::string> E2eClient::debug_messages() const {
    const std::string text = read_whole(debug_log());
    std::vector<std::string> messages;
    std::string_view rest(text);
    while (!rest.empty()) {
        const std::size_t end = rest.find('\n');
        // A line still being written (no line feed yet) is left for later.
        if (end == std::string_view::npos) break;
        const std::string_view line = rest.substr(0, end);
        rest.remove_prefix(end + 1);
        std::size_t start = 0;
        if (starts_message(line, start)) {
            messages.emplace_back(line.substr(start));
        } else if (!messages.empty()) {
            messages.back() += "\n";
            messages.back() += line;
        }
    }
    return messages;
}

// Reads and parses the whole log again, and compares whole messages exactly.
std::optional<std::size_t> E2eClient::message_index(std::string_view text) const {
    const std::vector<std::string> messages = debug_messages();
    for (std::size_t index = 0; index < messages.size(); ++index) {
        if (messages[index] == text) return index;
    }
    return std::nullopt;
}

bool E2eClient::wait_for(std::string_view text, bool prefix, std::chrono::milliseconds timeout) const {
    const auto deadline = Clock::now() + timeout;
    for (;;) {
        for (const std::string& message : debug_messages()) {
            if (prefix ? message.starts_with(text) : message == text) return true;
        }
        // The log is searched before the exit is checked, and the exit is only recorded after the
        // search. A child found to have ended therefore gets one more pass over its final log
        // before this returns false.
        if (status_ || Clock::now() >= deadline) return false;
        int status = 0;
        // waitpid reaps the child, so its status can be read only once; it is kept in status_ for
        // poll_exit and stop.
        if (waitpid(pid_, &status, WNOHANG) == pid_) status_ = decode(status);
        std::this_thread::sleep_for(kPollInterval);
    }
}

bool E2eClient::wait_for_message(std::string_view text, std::chrono::milliseconds timeout) const {
    return wait_for(text, false, timeout);
}

bool E2eClient::wait_for_message_prefix(std::string_view prefix, std::chrono::milliseconds timeout) const {
    return wait_for(prefix, true, timeout);
}

std::string E2eClient::output() const {
    return read_whole(root_.path() / "output.txt");
}

std::optional<ExitStatus> E2eClient::poll_exit() {
    // Returns the cached status without another waitpid, and returns nothing when no child was
    // started.
    if (status_ || pid_ <= 0) return status_;
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) == pid_) status_ = decode(status);
    return status_;
}

std::optional<ExitStatus> E2eClient::wait_for_exit(std::chrono::milliseconds timeout) {
    const auto deadline = Clock::now() + timeout;
    while (!poll_exit()) {
        if (Clock::now() >= deadline) return std::nullopt;
        std::this_thread::sleep_for(kPollInterval);
    }
    return status_;
}

// SIGTERM first, then up to kStopGrace of polling, then SIGKILL and a blocking waitpid that is
// retried when a signal interrupts it.
ExitStatus E2eClient::stop() {
    if (!poll_exit()) {
        kill(pid_, SIGTERM);
        if (!wait_for_exit(kStopGrace)) {
            kill(pid_, SIGKILL);
            int status = 0;
            while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
            }
            status_ = decode(status);
        }
    }
    // Runs even when the client had already exited by itself, since its helpers can outlive it.
    stop_helpers();
    // Every path above has set status_ by this point.
    return *status_;
}

void E2eClient::stop_helpers() const {
    // The web engine's helper processes outlive the client for a while on a
    // loaded machine; a page of theirs would go on talking to the next test's
    // server on the same port. Its process group, led by the client's id,
    // holds them.
    if (kill(-pid_, SIGKILL) != 0) return;
    // kill with signal 0 succeeds while any member of the group still exists, so this waits up to
    // kStopGrace for the group to empty.
    const auto deadline = Clock::now() + kStopGrace;
    while (kill(-pid_, 0) == 0 && Clock::now() < deadline) std::this_thread::sleep_for(kPollInterval);
}

}  // namespace zp_test
