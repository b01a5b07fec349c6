/*
 * Implements the Url getters and setters on top of href_ and the component offsets stored with it.
 * Getters cut string_views out of href_ by those offsets. set_href assigns a freshly parsed Url.
 * The other setters turn the Url back into a UrlRecord with UrlParser::to_record, then change the
 * record directly or rerun the parser on it from a state override. They write the result back only
 * through commit, which checks that the record fits the 32-bit offsets and rebuilds the whole Url
 * with from_record.
 */
#include "brelt/url/url.h"

#include <string>

#include "brelt/url/percent_encoding.h"
#include "brelt/url/scheme.h"
#include "brelt/url/url_parser.h"
#include "core/utf8.h"

namespace brelt::url {

core::Result<Url> Url::parse(std::string_view input, const Url* base) {
    // A default-constructed Url holds no URL and cannot serve as a base.
    if (base != nullptr && base->href_.empty()) base = nullptr;
    return UrlParser::parse(input, base);
}

std::string_view Url::scheme() const {
    return std::string_view(href_).substr(0, scheme_end_);
}

std::string_view Url::username() const {
    if (host_kind_ == HostKind::None) return {};
    // Skips the ':' and the two slashes that from_record writes whenever there is a host; without
    // credentials, username_end_ equals start and the view is empty.
    const std::uint32_t start = scheme_end_ + 3;
    return std::string_view(href_).substr(start, username_end_ - start);
}

std::string_view Url::password() const {
    if (username_end_ >= host_start_ || href_[username_end_] != ':') return {};
    return std::string_view(href_).substr(username_end_ + 1, host_start_ - username_end_ - 2);
}

std::optional<std::string_view> Url::host() const {
    if (host_kind_ == HostKind::None) return std::nullopt;
    return std::string_view(href_).substr(host_start_, host_end_ - host_start_);
}

std::optional<std::uint16_t> Url::port_or_default() const {
    // Falls back to default_port for the scheme, which may itself be absent.
    return port_ ? port_ : default_port(scheme());
}

std::string_view Url::path() const {
    // The path ends at the '?' if there is a query, otherwise at the '#', otherwise at the end of
    // href_.
    const std::uint32_t end =
        query_start_.value_or(fragment_start_.value_or(static_cast<std::uint32_t>(href_.size())));
    return std::string_view(href_).substr(path_start_, end - path_start_);
}

std::optional<std::string_view> Url::query() const {
    if (!query_start_) return std::nullopt;
    const std::uint32_t end = fragment_start_.value_or(static_cast<std::uint32_t>(href_.size()));
    // The +1 and -1 leave out the '?' itself.
    return std::string_view(href_).substr(*query_start_ + 1, end - *query_start_ - 1);
}

std::optional<std::string_view> Url::fragment() const {
    if (!fragment_start_) return std::nullopt;
    return std::string_view(href_).substr(*fragment_start_ + 1);
}

bool Url::is_special() const {
    return is_special_scheme(scheme());
}

std::string Url::origin() const {
    const std::string_view own_scheme = scheme();
    if (own_scheme == "blob") {
        // A blob URL has the origin of the URL in its path, for http(s) only.
        const auto inner = UrlParser::parse(path(), nullptr);
        if (inner.ok() && (inner->scheme() == "http" || inner->scheme() == "https")) return inner->origin();
        return "null";
    }
    // file URLs and non-special schemes have opaque origins, serialised as "null".
    if (own_scheme == "file" || !is_special()) return "null";
    std::string out(own_scheme);
    out += "://";
    out += host_and_port();
    return out;
}

std::string Url::protocol() const {
    std::string out(scheme());
    out += ':';
    return out;
}

std::string Url::host_and_port() const {
    if (host_kind_ == HostKind::None) return {};
    // The range from host_start_ to path_start_ covers the host and, when present, the ':' and the
    // port digits.
    return href_.substr(host_start_, path_start_ - host_start_);
}

std::string Url::hostname() const {
    return std::string(host().value_or(std::string_view()));
}

std::string Url::port_text() const {
    return port_ ? std::to_string(*port_) : std::string();
}

std::string Url::pathname() const {
    return std::string(path());
}

std::string Url::search() const {
    const auto text = query();
    // An absent or empty query both give "", never a lone "?".
    if (!text || text->empty()) return {};
    // Starts at the '?' so the result keeps it: the query "a=1" gives "?a=1".
    return href_.substr(*query_start_, text->size() + 1);
}

std::string Url::hash() const {
    const auto text = fragment();
    if (!text || text->empty()) return {};
    return href_.substr(*fragment_start_);
}

namespace {

// "cannot have a username/password/port": no host, the empty host, or file.
bool cannot_have_credentials_or_port(const Url& url) {
    return url.host_kind() == HostKind::None || url.host_kind() == HostKind::Empty || url.scheme() == "file";
}

std::string encode_userinfo(std::string_view value) {
    std::string out;
    out.reserve(value.size());
    // Ill-formed UTF-8 is replaced first, so the encoder always sees well-formed text.
    if (core::is_valid_utf8(value)) {
        append_percent_encoded(out, value, EncodeSet::Userinfo);
    } else {
        append_percent_encoded(out, core::replace_invalid_utf8(value), EncodeSet::Userinfo);
    }
    return out;
}

// Replaces the URL by the record; false (and no change) when the record is
// too long to serialise.
bool commit(Url& url, const UrlRecord& record) {
    if (!UrlParser::fits(record)) return false;
    url = UrlParser::from_record(record);
    return true;
}

// Runs the parser from `state` on the URL's record; the URL takes whatever
// the parser left in the record, as the URL API does.
bool run_setter(Url& url, UrlRecord record, std::string_view input, StateOverride state) {
    // commit runs before the outcome test, so changes the parser made before stopping are kept
    // even when false is returned; set_host keeps a new host whose port is out of range this way.
    const Outcome outcome = UrlParser::parse_with_override(input, record, state);
    return commit(url, record) && outcome == Outcome::Done;
}

// The search and hash setters: the empty value removes the component; any
// other value loses one leading `mark` and is parsed into the emptied component.
bool set_query_or_fragment(Url& url, std::string_view value, char mark,
                           std::optional<std::string> UrlRecord::*component, StateOverride state) {
    UrlRecord record = UrlParser::to_record(url);
    // The empty value makes the component absent: set_search("") drops the '?' entirely.
    if (value.empty()) {
        (record.*component).reset();
        return commit(url, record);
    }
    if (value.front() == mark) value.remove_prefix(1);
    (record.*component).emplace();
    return run_setter(url, std::move(record), value, state);
}

}  // namespace

bool Url::set_href(std::string_view value) {
    auto parsed = UrlParser::parse(value, nullptr);
    // A failed parse leaves *this untouched; the value is parsed without a base.
    if (!parsed) return false;
    *this = std::move(parsed).value();
    return true;
}

bool Url::set_protocol(std::string_view value) {
    std::string input(value);
    // The ':' lets the Scheme state reach its terminator and apply the override checks; without
    // it, the run would end in Failure at EOF.
    input += ':';
    return run_setter(*this, UrlParser::to_record(*this), input, StateOverride::SchemeStart);
}

bool Url::set_username(std::string_view value) {
    // Refused before any parsing when there is no host, an empty host, or the file scheme.
    if (cannot_have_credentials_or_port(*this)) return false;
    UrlRecord record = UrlParser::to_record(*this);
    // The value replaces the username as a whole; ':' and '@' are in the Userinfo set, so they
    // cannot split the field.
    record.username = encode_userinfo(value);
    return commit(*this, record);
}

bool Url::set_password(std::string_view value) {
    if (cannot_have_credentials_or_port(*this)) return false;
    UrlRecord record = UrlParser::to_record(*this);
    record.password = encode_userinfo(value);
    return commit(*this, record);
}

bool Url::set_host(std::string_view value) {
    // A URL with an opaque path cannot take a host.
    if (opaque_path_) return false;
    return run_setter(*this, UrlParser::to_record(*this), value, StateOverride::Host);
}

bool Url::set_hostname(std::string_view value) {
    if (opaque_path_) return false;
    return run_setter(*this, UrlParser::to_record(*this), value, StateOverride::Hostname);
}

bool Url::set_port(std::string_view value) {
    if (cannot_have_credentials_or_port(*this)) return false;
    UrlRecord record = UrlParser::to_record(*this);
    // An empty value removes the port instead of parsing.
    if (value.empty()) {
        record.port.reset();
        return commit(*this, record);
    }
    return run_setter(*this, std::move(record), value, StateOverride::Port);
}

bool Url::set_pathname(std::string_view value) {
    if (opaque_path_) return false;
    UrlRecord record = UrlParser::to_record(*this);
    // Cleared so that the PathStart run builds the new path from scratch rather than appending to
    // the old one.
    record.path.clear();
    return run_setter(*this, std::move(record), value, StateOverride::PathStart);
}

bool Url::set_search(std::string_view value) {
    return set_query_or_fragment(*this, value, '?', &UrlRecord::query, StateOverride::Query);
}

bool Url::set_hash(std::string_view value) {
    return set_query_or_fragment(*this, value, '#', &UrlRecord::fragment, StateOverride::Fragment);
}

}  // namespace brelt::url
