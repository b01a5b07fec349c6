#pragma once
// The client under test as a child process: started with private temporary,
// home and data folders (so its logs, web storage and backup file are its
// own), its output captured, its debug log read back, stopped by its process
// id when the test ends.

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/result.h"
#include "tests/support/temp_dir.h"

namespace zp_test {

struct E2eClientOptions {
    std::filesystem::path executable;
    std::vector<std::string> arguments;
    // Set after the private folders (they may be overridden here).
    std::vector<std::pair<std::string, std::string>> environment;
    // Removed from the environment the client inherits.
    std::vector<std::string> unset;
    // Files (name, content) written into the private temporary folder before
    // the client starts, such as a log left by an earlier run.
    std::vector<std::pair<std::string, std::string>> temp_files{};
};

struct ExitStatus {
    bool exited = false;  // false: ended by a signal
    int code = 0;         // exit code, or the signal number
};

class E2eClient {
public:
    // Starts the executable with TMPDIR, HOME, XDG_DATA_HOME, XDG_CACHE_HOME
    // and XDG_CONFIG_HOME inside a fresh folder; DISPLAY is inherited.
    static core::Result<std::unique_ptr<E2eClient>> launch(E2eClientOptions options);
    // Stops the client if it still runs and removes its folders.
    ~E2eClient();
    E2eClient(const E2eClient&) = delete;
    E2eClient& operator=(const E2eClient&) = delete;

    pid_t pid() const { return pid_; }
    std::filesystem::path temp_dir() const { return root_.path() / "tmp"; }
    std::filesystem::path home_dir() const { return root_.path() / "home"; }
    std::filesystem::path data_home() const { return root_.path() / "data"; }
    std::filesystem::path debug_log() const { return temp_dir() / "zelpo-parvel-debug.log"; }
    std::filesystem::path crash_log() const { return temp_dir() / "zelpo-parvel-crash.log"; }

    // The debug log's messages in order, without the "[milliseconds] " stamp;
    // a message that holds line breaks is one entry.
    std::vector<std::string> debug_messages() const;
    // Waits until a message equal to text (or, with prefix, starting with it)
    // is in the debug log; false on time-out or when the client ended first.
    bool wait_for_message(std::string_view text, std::chrono::milliseconds timeout) const;
    bool wait_for_message_prefix(std::string_view prefix, std::chrono::milliseconds timeout) const;
    // The index of the first message equal to text, if any.
    std::optional<std::size_t> message_index(std::string_view text) const;

    // Everything the client wrote to its standard output and error streams.
    std::string output() const;

    // The exit status once the client ended, without waiting.
    std::optional<ExitStatus> poll_exit();
    std::optional<ExitStatus> wait_for_exit(std::chrono::milliseconds timeout);
    bool running() { return !poll_exit().has_value(); }
    // SIGTERM, then SIGKILL after a grace period; returns how it ended. The
    // helper processes the client started are stopped too.
    ExitStatus stop();

private:
    E2eClient() = default;
    bool wait_for(std::string_view text, bool prefix, std::chrono::milliseconds timeout) const;
    void stop_helpers() const;

    testing_support::TempDir root_;
    pid_t pid_ = -1;
    mutable std::optional<ExitStatus> status_;
};

}  // namespace zp_test
