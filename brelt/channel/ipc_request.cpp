/*
 * Turns an "ipc" POST into an IpcCall: the command name comes from the address path and never
 * fails, then Content-Type, invoke key, Origin, callback id, error id and body are read in that
 * order. Each step returns through ZP_TRY, so the first failure is the only text the page gets;
 * for example an unknown content type is reported even when the invoke key header is also missing.
 * Header values must be readable ASCII before they are used, and the body's form is chosen by the
 * content type's lower-case essence.
 */
#include "brelt/channel/ipc_request.h"

#include <charconv>
#include <optional>

#include <nlohmann/json.hpp>

#include "brelt/channel/json_text.h"
#include "brelt/url/percent_encoding.h"
#include "core/ascii.h"
#include "core/utf8.h"

namespace brelt::channel {
namespace {

// The path of an absolute address: after the scheme and authority, before any
// query or fragment.
std::string_view uri_path(std::string_view uri) {
    // With no ':' the whole text is scanned from the start.
    std::size_t start = uri.find(':');
    start = start == std::string_view::npos ? 0 : start + 1;
    if (uri.substr(start, 2) == "//") {
        start = uri.find_first_of("/?#", start + 2);
        if (start == std::string_view::npos) return {};
    }
    const std::size_t end = uri.find_first_of("?#", start);
    return uri.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
}

// Header values that can be read as text: visible ASCII, blank and tab.
bool is_readable_header(std::string_view value) {
    for (const char c : value) {
        const auto byte = static_cast<unsigned char>(c);
        // Tab passes; other control bytes, DEL and every non-ASCII byte make the value unreadable.
        if (byte != '\t' && (byte < 0x20 || byte > 0x7E)) return false;
    }
    return true;
}

bool is_token_char(char c) {
    if ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) return true;
    return std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
}

std::string_view trim_blanks(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

std::size_t token_length(std::string_view text) {
    std::size_t length = 0;
    while (length < text.size() && is_token_char(text[length])) ++length;
    return length;
}

// The essence ("type/subtype", lower case) of a media type such as
// "application/json; charset=utf-8", or nothing when the text is not one.
std::optional<std::string> media_type_essence(std::string_view text) {
    text = trim_blanks(text);
    const std::size_t type_end = token_length(text);
    // For "Application/JSON ; charset=\"utf-8\"" the type token ends at the '/' at 11 and the
    // subtype at 16, so the essence is "application/json"; a missing slash or empty type rejects
    // the text.
    if (type_end == 0 || type_end >= text.size() || text[type_end] != '/') return std::nullopt;
    const std::size_t subtype_end = type_end + 1 + token_length(text.substr(type_end + 1));
    if (subtype_end == type_end + 1) return std::nullopt;
    const std::string essence = core::ascii_lowercase(text.substr(0, subtype_end));
    std::string_view rest = trim_blanks(text.substr(subtype_end));
    while (!rest.empty()) {
        if (rest.front() != ';') return std::nullopt;
        rest = trim_blanks(rest.substr(1));
        // A trailing ";" with nothing after it is accepted.
        if (rest.empty()) break;
        const std::size_t name_end = token_length(rest);
        if (name_end == 0 || name_end >= rest.size() || rest[name_end] != '=') return std::nullopt;
        rest.remove_prefix(name_end + 1);
        if (!rest.empty() && rest.front() == '"') {
            std::size_t i = 1;
            while (i < rest.size() && rest[i] != '"') i += rest[i] == '\\' ? 2 : 1;
            // An unclosed quoted value rejects the whole type.
            if (i >= rest.size()) return std::nullopt;
            rest.remove_prefix(i + 1);
        } else {
            const std::size_t value_end = token_length(rest);
            // An empty unquoted value, as in "charset=", is rejected.
            if (value_end == 0) return std::nullopt;
            rest.remove_prefix(value_end);
        }
        rest = trim_blanks(rest);
    }
    return essence;
}

struct ContentType {
    bool raw = true;      // absent or unreadable: raw bytes
    std::string essence;  // when readable
    std::string text;     // the value as sent, without surrounding blanks
};

core::Result<ContentType> read_content_type(const HttpHeaders& headers) {
    const auto value = headers.get("Content-Type");
    // A missing value, or one with bytes that are not readable, is no error: the body is then
    // taken as raw bytes.
    if (!value || !is_readable_header(*value)) return ContentType{};
    auto essence = media_type_essence(*value);
    // A readable value that is not a media type, such as "json", fails the call.
    if (!essence) return core::make_error("unknown content type");
    return ContentType{false, std::move(*essence), std::string(trim_blanks(*value))};
}

struct HeaderTexts {
    std::string_view name;
    std::string_view missing;
    std::string_view unreadable;
};

core::Result<std::string_view> read_text_header(const HttpHeaders& headers, const HeaderTexts& texts) {
    const auto value = headers.get(texts.name);
    if (!value) return core::make_error(std::string(texts.missing));
    if (!is_readable_header(*value)) return core::make_error(std::string(texts.unreadable));
    return *value;
}

core::Result<std::uint32_t> read_id_header(const HttpHeaders& headers, const HeaderTexts& texts,
                                           std::string_view not_numeric) {
    const std::string_view value = ZP_TRY(read_text_header(headers, texts));
    std::uint32_t id = 0;
    const char* end = value.data() + value.size();
    const auto [stop, status] = std::from_chars(value.data(), end, id);
    // Anything but plain decimal digits fails, and so does a value above 4294967295, which
    // from_chars reports as out of range; leading zeros pass, so "007" is 7.
    if (value.empty() || status != std::errc() || stop != end)
        return core::make_error(std::string(not_numeric));
    return id;
}

struct Body {
    InvokeBody value;
    core::json::WideIntegers wide_integers;
};

core::Result<Body> read_body(const ContentType& content_type, const std::vector<std::uint8_t>& body) {
    // Raw bytes keep no wide integers, since nothing is parsed.
    if (content_type.raw || content_type.essence == "application/octet-stream") return Body{body, {}};
    if (content_type.essence == "application/json") {
        // An empty JSON body becomes an empty object rather than a parse error.
        if (body.empty()) return Body{nlohmann::json::object(), {}};
        JsonText parsed = ZP_TRY(parse_json(
            std::string_view(reinterpret_cast<const char*>(body.data()), body.size()), kMaxPayloadDepth));
        return Body{std::move(parsed.value), std::move(parsed.wide_integers)};
    }
    // The message quotes the value as sent, e.g. "content type text/plain; charset=utf-8 is not
    // implemented".
    return core::make_error("content type " + content_type.text + " is not implemented");
}

}  // namespace

std::string command_name_from_uri(std::string_view uri) {
    std::string_view path = uri_path(uri);
    // Only one leading slash is removed, and the path is cut before decoding, so an encoded "%3F"
    // stays in the name instead of ending the path.
    if (!path.empty() && path.front() == '/') path.remove_prefix(1);
    return core::replace_invalid_utf8(url::percent_decode(path));
}

core::Result<IpcCall> parse_ipc_request(const HttpRequest& request) {
    IpcCall call;
    call.cmd = command_name_from_uri(request.uri);
    // Checked before every header, so its error comes first.
    const ContentType content_type = ZP_TRY(read_content_type(request.headers));

    call.invoke_key = std::string(
        ZP_TRY(read_text_header(request.headers, {"Brelt-Invoke-Key", "missing Brelt-Invoke-Key header",
                                                  "Brelt invoke key header value must be a string"})));

    const std::string_view origin = ZP_TRY(read_text_header(
        request.headers, {"Origin", "missing Origin header", "Origin header value must be a string"}));
    // The Origin must parse as a URL; it becomes the call's page URL.
    auto page_url = url::Url::parse(origin);
    if (!page_url) return core::make_error("Origin header is not a valid URL");
    call.page_url = std::move(*page_url);

    call.callback = ZP_TRY(read_id_header(
        request.headers,
        {"Brelt-Callback", "missing Brelt-Callback header", "Brelt callback header value must be a string"},
        "Brelt callback header value must be a numeric string"));
    call.error = ZP_TRY(read_id_header(
        request.headers,
        {"Brelt-Error", "missing Brelt-Error header", "Brelt error header value must be a string"},
        "Brelt error header value must be a numeric string"));

    // Read last, so any header error is reported before a body parse error.
    Body body = ZP_TRY(read_body(content_type, request.body));
    call.body = std::move(body.value);
    call.wide_integers = std::move(body.wide_integers);
    return call;
}

}  // namespace brelt::channel
