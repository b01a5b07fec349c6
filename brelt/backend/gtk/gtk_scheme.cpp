/*
 * Converts between WebKitGTK custom-scheme requests and the framework's HTTP types.
 * read_scheme_request copies the method, address, headers and whole body into an HttpRequest.
 * scheme_responder takes a reference on the request and wraps it in a shared_ptr captured by an
 * HttpResponder; calling the responder builds a WebKit response from the HttpResponse through
 * finish. When the last copy of the responder goes, the reference is released, and the unref is
 * deferred to the default main context if that happens off the loop thread.
 */
#include "brelt/backend/gtk/gtk_scheme.h"

#include <algorithm>
#include <array>
#include <memory>

namespace brelt::gtk {
namespace {

void append_header(const char* name, const char* value, gpointer headers) {
    static_cast<channel::HttpHeaders*>(headers)->append(name, value);
}

// Reads in 64 KiB chunks until a short read marks the end of the stream; a read error ends the
// loop with what was read so far. A 100 KiB body is read as 65536 and then 36864 bytes.
std::vector<std::uint8_t> read_all(GInputStream* stream) {
    std::vector<std::uint8_t> body;
    std::array<std::uint8_t, 64 * 1024> chunk{};
    for (;;) {
        gsize read = 0;
        if (!g_input_stream_read_all(stream, chunk.data(), chunk.size(), &read, nullptr, nullptr)) break;
        body.insert(body.end(), chunk.begin(), chunk.begin() + static_cast<std::ptrdiff_t>(read));
        if (read < chunk.size()) break;
    }
    return body;
}

gboolean unref_on_loop(gpointer object) {
    g_object_unref(object);
    return G_SOURCE_REMOVE;
}

// WebKit objects are released on the thread that runs WebKit.
void release_request(WebKitURISchemeRequest* request) {
    // Owning the default main context means this is the loop thread; otherwise the unref is queued
    // there as an idle callback.
    if (g_main_context_is_owner(g_main_context_default())) {
        g_object_unref(request);
    } else {
        g_idle_add(unref_on_loop, request);
    }
}

void finish(WebKitURISchemeRequest* request, const channel::HttpResponse& answer) {
    // g_bytes_new copies the body, so answer may go away after this returns. The stream and the
    // response keep their own references, so the local ones are dropped at once.
    GBytes* bytes = g_bytes_new(answer.body.data(), answer.body.size());
    GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
    g_bytes_unref(bytes);
    WebKitURISchemeResponse* response =
        webkit_uri_scheme_response_new(stream, static_cast<gint64>(answer.body.size()));
    g_object_unref(stream);
    webkit_uri_scheme_response_set_status(response, static_cast<guint>(answer.status), nullptr);
    // Content-Type is given to WebKit as the content type as well as appearing among the headers
    // below.
    if (auto type = answer.headers.get("Content-Type")) {
        webkit_uri_scheme_response_set_content_type(response, std::string(*type).c_str());
    }
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    for (const auto& [name, value] : answer.headers.entries()) {
        soup_message_headers_append(headers, name.c_str(), value.c_str());
    }
    webkit_uri_scheme_response_set_http_headers(response, headers);  // takes the headers
    webkit_uri_scheme_request_finish_with_response(request, response);
    g_object_unref(response);
}

}  // namespace

channel::HttpRequest read_scheme_request(WebKitURISchemeRequest* request) {
    channel::HttpRequest http;
    const char* method = webkit_uri_scheme_request_get_http_method(request);
    http.method = method != nullptr ? method : "GET";
    // Uppercases only ASCII letters, so "post" becomes "POST" and other bytes are kept.
    std::transform(http.method.begin(), http.method.end(), http.method.begin(),
                   [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; });
    const char* uri = webkit_uri_scheme_request_get_uri(request);
    http.uri = uri != nullptr ? uri : "";
    if (SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(request)) {
        soup_message_headers_foreach(headers, append_header, &http.headers);
    }
    if (GInputStream* body = webkit_uri_scheme_request_get_http_body(request)) {
        http.body = read_all(body);
        // The body stream getter hands back a new reference, which is released here after reading.
        g_object_unref(body);
    }
    return http;
}

channel::HttpResponder scheme_responder(WebKitURISchemeRequest* request) {
    // The extra reference keeps the request alive for as long as the framework holds the
    // responder. The shared_ptr lets the responder be copied while the unref still runs exactly
    // once.
    g_object_ref(request);
    std::shared_ptr<WebKitURISchemeRequest> held(request, release_request);
    return channel::HttpResponder([held](channel::HttpResponse response) { finish(held.get(), response); });
}

}  // namespace brelt::gtk
