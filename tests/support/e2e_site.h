#pragma once
// The web site of an end-to-end test, on the client's kiosk port: the pages
// the test serves, the agents in them (tests/support/e2e_agents.h) and what
// they report. A page reports with a request to /report (GET or POST): the
// report is its JSON body's members, then its query's fields, then "host",
// the Host it was sent to. Stops its servers when it ends.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"
#include "tests/support/e2e_agents.h"
#include "tests/support/e2e_reports.h"
#include "tests/support/e2e_server.h"

namespace zp_test {

class E2eSite {
public:
    // Answers by path, the query aside.
    using Pages = std::map<std::string, E2eResponse>;

    // Serves pages on port, and other's answer for any other path (404
    // without it); fails when the port cannot be bound.
    static core::Result<std::unique_ptr<E2eSite>> start(std::uint16_t port, Pages pages,
                                                        E2eServer::Handler other = {});
    ~E2eSite();
    E2eSite(const E2eSite&) = delete;
    E2eSite& operator=(const E2eSite&) = delete;

    // Serves the same site on another port too (another origin), until it ends.
    core::Result<void> serve_also(std::uint16_t port);

    // "http://localhost:{port}" followed by path, on its first port.
    std::string url(std::string_view path = "/") const;
    // The requests its first port has had, in the order they came.
    std::vector<E2eRequest> requests() const;

    E2eAgents& agents() { return agents_; }
    E2eReports& reports() { return reports_; }

private:
    E2eSite(Pages pages, E2eServer::Handler other) : pages_(std::move(pages)), other_(std::move(other)) {}
    E2eResponse answer(const E2eRequest& request);
    void take_report(const E2eRequest& request);

    const Pages pages_;
    const E2eServer::Handler other_;
    E2eAgents agents_;
    E2eReports reports_;
    std::vector<std::unique_ptr<E2eServer>> servers_;
};

}  // namespace zp_test
