/*
 * Wraps the tests' HTTP server so that handlers return an E2eResponse. Each response gets its
 * content type as a Content-Type header first, followed by the handler's own headers. pages builds
 * a handler that looks up the request path exactly in a fixed map.
 */
#include "tests/support/e2e_server.h"

namespace zp_test {

core::Result<std::unique_ptr<E2eServer>> E2eServer::start(std::uint16_t port, Handler handler) {
    auto served = [handler = std::move(handler)](const HttpRequest& request) {
        E2eResponse page = handler(request);
        HttpResponse response{.status = page.status,
                              .headers = {{"Content-Type", std::move(page.content_type)}},
                              .body = std::move(page.body)};
        // The handler's own headers come after Content-Type; one that is also named Content-Type
        // becomes a second header.
        response.headers.insert(response.headers.end(), page.headers.begin(), page.headers.end());
        return response;
    };
    std::unique_ptr<HttpTestServer> server =
        ZP_TRY(HttpTestServer::start({.port = port, .also_ipv6 = true}, std::move(served)));
    return std::unique_ptr<E2eServer>(new E2eServer(std::move(server)));
}

E2eServer::Handler E2eServer::pages(std::map<std::string, std::string> html_by_path) {
    return [html_by_path = std::move(html_by_path)](const E2eRequest& request) {
        const auto found = html_by_path.find(request.path());
        return found == html_by_path.end() ? E2eResponse::not_found() : E2eResponse::html(found->second);
    };
}

std::string E2eServer::url(std::string_view path) const {
    return "http://localhost:" + std::to_string(port()) + std::string(path);
}

}  // namespace zp_test
