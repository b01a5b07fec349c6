#pragma once
// A private CUPS scheduler for tests: `cupsd -f` with a configuration of its
// own in a temporary folder, listening on a free loopback port only. Nothing of
// the system's CUPS configuration, spool or logs is read or written; only the
// installed programs, filters and data files are used. Queues are added with
// lpadmin against this scheduler. The destructor stops cupsd by its process id
// and removes the folder.
//
// libcups keeps the server it talks to per thread once it has asked for it, so
// a test process points its clients at one daemon (point_clients_here) before
// its first CUPS call and keeps that daemon for all of its tests.

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "core/result.h"

namespace test_support {

class CupsTestDaemon {
public:
    // The path of the first program that the daemon needs and that is not
    // installed (cupsd, lpadmin, the socket backend), if any.
    static std::optional<std::string> missing_program();

    // Starts cupsd and waits until it accepts connections; the error text says
    // why it did not start (with the scheduler's own log).
    static core::Result<std::unique_ptr<CupsTestDaemon>> start();

    ~CupsTestDaemon();
    CupsTestDaemon(const CupsTestDaemon&) = delete;
    CupsTestDaemon& operator=(const CupsTestDaemon&) = delete;

    std::uint16_t port() const { return port_; }
    // "127.0.0.1:PORT", the form of CUPS_SERVER and of lpadmin -h.
    std::string server() const;
    pid_t pid() const { return pid_; }
    const std::filesystem::path& root() const { return root_; }

    // Adds an enabled raw queue (no driver) that sends its jobs to device_uri,
    // for example "socket://127.0.0.1:9100".
    core::Result<void> add_raw_queue(const std::string& name, const std::string& device_uri) const;

    // Sets CUPS_SERVER in this process, so that libcups talks to this daemon.
    void point_clients_here() const;

    // What the scheduler logged so far, for failure messages.
    std::string log() const;

private:
    CupsTestDaemon(std::filesystem::path root, std::uint16_t port, pid_t pid)
        : root_(std::move(root)), port_(port), pid_(pid) {}

    std::filesystem::path root_;
    std::uint16_t port_;
    pid_t pid_;
};

}  // namespace test_support
