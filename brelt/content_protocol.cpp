/*
 * Maps a content-scheme request to one of the application's packaged assets and builds the HTTP
 * response for it. serve_content first reduces the request address to an asset path with
 * content_path and looks that path up in the asset table. On a hit it sets the media type from
 * content_type_for, adds the configured security headers and copies in the asset bytes; on a miss
 * it returns a plain-text 404. Both helpers depend only on the text passed to them.
 */
#include "brelt/content_protocol.h"

#include <algorithm>
#include <array>
#include <utility>

#include "brelt/url/percent_encoding.h"
#include "core/ascii.h"

namespace brelt {

std::string content_path(std::string_view uri) {
    std::string_view rest = uri;
    if (const std::size_t authority = rest.find("://"); authority != std::string_view::npos) {
        rest.remove_prefix(authority + 3);
        const std::size_t path_start = rest.find_first_of("/?#");
        rest = path_start == std::string_view::npos ? std::string_view() : rest.substr(path_start);
    } else if (const std::size_t colon = rest.find(':'); colon != std::string_view::npos) {
        rest.remove_prefix(colon + 1);
    }
    // Query and fragment are cut before decoding, so an encoded "%3F" stays part of the file name
    // and is not taken as a query.
    rest = rest.substr(0, rest.find_first_of("?#"));
    while (!rest.empty() && rest.front() == '/') rest.remove_prefix(1);
    // Every leading slash has been removed by now, so "//a.js" and "/a.js" both name "a.js".
    std::string path = url::percent_decode(rest);
    // Reached for "/", for an empty address and for an address with no path.
    if (path.empty()) path = "index.html";
    return path;
}

std::string content_type_for(std::string_view path) {
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 17> kTypes{{
        {"html", "text/html"},
        {"htm", "text/html"},
        {"js", "text/javascript"},
        {"mjs", "text/javascript"},
        {"css", "text/css"},
        {"json", "application/json"},
        {"svg", "image/svg+xml"},
        {"png", "image/png"},
        {"jpg", "image/jpeg"},
        {"jpeg", "image/jpeg"},
        {"gif", "image/gif"},
        {"webp", "image/webp"},
        {"ico", "image/vnd.microsoft.icon"},
        {"wasm", "application/wasm"},
        {"txt", "text/plain"},
        {"woff2", "font/woff2"},
        {"woff", "font/woff"},
    }};
    const std::size_t dot = path.rfind('.');
    const std::size_t slash = path.rfind('/');
    // The dot must come after the last slash, so a dotted folder as in "v1.2/readme" gives no
    // extension; a name that ends in "." gives an empty extension, which matches no entry.
    if (dot != std::string_view::npos && (slash == std::string_view::npos || dot > slash)) {
        // Matching ignores case: "INDEX.HTML" is served as text/html.
        const std::string extension = core::ascii_lowercase(path.substr(dot + 1));
        for (const auto& [known, type] : kTypes) {
            if (known == extension) return std::string(type);
        }
    }
    return "application/octet-stream";
}

channel::HttpResponse serve_content(const AppContext& context, const channel::HttpRequest& request) {
    channel::HttpResponse response;
    const std::string path = content_path(request.uri);
    const std::vector<std::uint8_t>* asset = context.assets.get(path);
    if (asset == nullptr) {
        response.status = 404;
        response.headers.set("Content-Type", "text/plain");
        const std::string_view text = "not found";
        response.body.assign(text.begin(), text.end());
        return response;
    }
    response.headers.set("Content-Type", content_type_for(path));
    const SecurityPolicy& security = context.config.app.security;
    // The security-policy and extra headers are added only to found assets, never to the 404.
    if (security.csp) response.headers.set("Content-Security-Policy", *security.csp);
    if (security.headers) {
        for (const auto& [name, value] : *security.headers) response.headers.set(name, value);
    }
    response.body = *asset;
    return response;
}

}  // namespace brelt
