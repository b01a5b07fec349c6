/*
 * Answers every request, on any of its ports, through one answer method on this object, so all
 * origins share the same agents and reports. A request goes to the agents first, then /report,
 * then the fixed pages, then the other handler, and finally gets a 404. A report is built from the
 * JSON body, then the query fields, then the Host header, each later source overwriting names
 * already set.
 */
#include "tests/support/e2e_site.h"

#include <utility>

#include "tests/support/e2e_query.h"

namespace zp_test {

core::Result<std::unique_ptr<E2eSite>> E2eSite::start(std::uint16_t port, Pages pages,
                                                      E2eServer::Handler other) {
    std::unique_ptr<E2eSite> site(new E2eSite(std::move(pages), std::move(other)));
    ZP_TRY_VOID(site->serve_also(port));
    return site;
}

E2eSite::~E2eSite() {
    // The servers' threads may be holding an agent's poll; released first,
    // they end before the state they answer from.
    agents_.close();
    servers_.clear();
}

core::Result<void> E2eSite::serve_also(std::uint16_t port) {
    auto server =
        ZP_TRY(E2eServer::start(port, [this](const E2eRequest& request) { return answer(request); }));
    servers_.push_back(std::move(server));
    return core::success();
}

std::string E2eSite::url(std::string_view path) const {
    return servers_.front()->url(path);
}

std::vector<E2eRequest> E2eSite::requests() const {
    return servers_.front()->requests();
}

E2eResponse E2eSite::answer(const E2eRequest& request) {
    // The agents get the first look at every request, ahead of /report and the pages.
    if (auto agents = agents_.answer(request)) return std::move(*agents);
    const std::string path = request.path();
    if (path == "/report") {
        take_report(request);
        return E2eResponse{200, "text/plain", {}, "noted"};
    }
    if (const auto page = pages_.find(path); page != pages_.end()) return page->second;
    return other_ ? other_(request) : E2eResponse::not_found();
}

void E2eSite::take_report(const E2eRequest& request) {
    nlohmann::json report =
        request.body.empty() ? nlohmann::json::object() : nlohmann::json::parse(request.body, nullptr, false);
    if (!report.is_object()) report = nlohmann::json{{"unparsed", request.body}};
    // A query field replaces a body member of the same name, and "host" is set last, so it
    // replaces both.
    for (auto& [name, value] : query_fields(request)) report[name] = std::move(value);
    if (auto host = request.header("Host")) report["host"] = *host;
    reports_.add(std::move(report));
}

}  // namespace zp_test
