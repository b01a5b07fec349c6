/*
 * Implements the basic URL parser as a state machine driven one byte at a time. UrlParser::parse
 * trims and cleans the input, runs Machine from SchemeStart into a fresh UrlRecord, checks that
 * the record fits, and serialises it with from_record. parse_with_override runs Machine from a
 * setter's state on an existing record, with no base and no trimming. Machine keeps one pointer
 * into the input and the current byte; a step may move the pointer back to reprocess a byte in a
 * new state, or forward to skip bytes. to_record and from_record convert between a Url's href with
 * offsets and the component-wise record.
 */
#include "brelt/url/url_parser.h"

#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

#include "brelt/url/host.h"
#include "brelt/url/percent_encoding.h"
#include "brelt/url/scheme.h"
#include "core/ascii.h"
#include "core/utf8.h"

namespace brelt::url {

namespace {

// kEof marks the position just past the input; -1 never equals a byte value from 0 to 255.
constexpr int kEof = -1;

enum class State {
    SchemeStart,
    Scheme,
    NoScheme,
    SpecialRelativeOrAuthority,
    PathOrAuthority,
    Relative,
    RelativeSlash,
    SpecialAuthoritySlashes,
    SpecialAuthorityIgnoreSlashes,
    Authority,
    Host,
    Hostname,
    Port,
    File,
    FileSlash,
    FileHost,
    PathStart,
    Path,
    OpaquePath,
    Query,
    Fragment,
};

// Maps the public override to the internal state; the final return covers only values outside the
// enum.
State to_state(StateOverride state) {
    switch (state) {
        case StateOverride::SchemeStart:
            return State::SchemeStart;
        case StateOverride::Host:
            return State::Host;
        case StateOverride::Hostname:
            return State::Hostname;
        case StateOverride::Port:
            return State::Port;
        case StateOverride::PathStart:
            return State::PathStart;
        case StateOverride::Query:
            return State::Query;
        case StateOverride::Fragment:
            return State::Fragment;
    }
    return State::SchemeStart;
}

bool is_single_dot_segment(std::string_view segment) {
    // Compared case-insensitively, so "%2E" counts as "." too.
    return segment == "." || core::equal_ignoring_ascii_case(segment, "%2e");
}

bool is_double_dot_segment(std::string_view segment) {
    // Any mix of '.' and "%2e" in the two positions counts, for example ".%2E".
    return segment == ".." || core::equal_ignoring_ascii_case(segment, ".%2e") ||
           core::equal_ignoring_ascii_case(segment, "%2e.") ||
           core::equal_ignoring_ascii_case(segment, "%2e%2e");
}

bool is_windows_drive_letter(std::string_view text) {
    // Both "C:" and "c|" qualify; only the ':' form counts as normalised.
    return text.size() == 2 && core::is_ascii_alpha(text[0]) && (text[1] == ':' || text[1] == '|');
}

bool is_normalized_windows_drive_letter(std::string_view text) {
    return is_windows_drive_letter(text) && text[1] == ':';
}

bool starts_with_windows_drive_letter(std::string_view text) {
    if (text.size() < 2 || !is_windows_drive_letter(text.substr(0, 2))) return false;
    if (text.size() == 2) return true;
    const char third = text[2];
    // The drive letter must be followed by the end, a slash, '?' or '#': "C:/x" counts, "C:x" does
    // not.
    return third == '/' || third == '\\' || third == '?' || third == '#';
}

// The first segment of a serialised (non-opaque) path, if there is one.
std::optional<std::string_view> first_segment(std::string_view path) {
    // For "/C:/a", end is 3 and the result is "C:"; for "/C:", find gives npos and substr takes
    // the rest.
    if (path.empty()) return std::nullopt;
    const std::size_t end = path.find('/', 1);
    return path.substr(1, end == std::string_view::npos ? end : end - 1);
}

void shorten_path(UrlRecord& url) {
    std::string& path = url.path;
    // A file path that is only a normalised drive letter, like "/C:", is left as it is, so ".."
    // never removes the drive.
    if (url.scheme == "file" && !path.empty() && path.find('/', 1) == std::string::npos &&
        is_normalized_windows_drive_letter(std::string_view(path).substr(1))) {
        return;
    }
    const std::size_t last = path.rfind('/');
    // Drops the last segment with its slash: "/a/b" becomes "/a" and "/a" becomes ""; an empty
    // path stays empty.
    if (last != std::string::npos) path.resize(last);
}

// Leading and trailing C0 controls and spaces go (when `trim`), tabs and
// newlines go everywhere, and ill-formed UTF-8 becomes U+FFFD; `storage`
// holds the result only when it differs from the input.
std::string_view prepare_input(std::string_view input, bool trim, std::string& storage) {
    // Only the full parse trims; setters keep leading and trailing bytes, though tabs and newlines
    // are still removed.
    if (trim) {
        while (!input.empty() && static_cast<unsigned char>(input.front()) <= 0x20) input.remove_prefix(1);
        while (!input.empty() && static_cast<unsigned char>(input.back()) <= 0x20) input.remove_suffix(1);
    }
    bool has_tab_or_newline = false;
    bool has_non_ascii = false;
    for (const char c : input) {
        has_tab_or_newline = has_tab_or_newline || c == '\t' || c == '\n' || c == '\r';
        has_non_ascii = has_non_ascii || static_cast<unsigned char>(c) >= 0x80;
    }
    // UTF-8 is validated only when some byte is 0x80 or above.
    const bool valid_utf8 = !has_non_ascii || core::is_valid_utf8(input);
    // The common case has nothing to remove or replace, so the input view is returned without a
    // copy.
    if (!has_tab_or_newline && valid_utf8) return input;
    storage.reserve(input.size());
    for (const char c : input) {
        if (c != '\t' && c != '\n' && c != '\r') storage += c;
    }
    // Replacement runs on the copy, after the tabs and newlines are gone.
    if (!valid_utf8) storage = core::replace_invalid_utf8(storage);
    return storage;
}

Host host_of(const Url& url) {
    // Copies kind and text so the record owns them independently of the Url.
    return Host{url.host_kind(), std::string(url.host().value_or(std::string_view()))};
}

// What a step of the state machine asks for next.
enum class Flow : std::uint8_t { Continue, Done, Refused, Failure };

// Continue never gets here, because run converts only the other flows.
Outcome to_outcome(Flow flow) {
    switch (flow) {
        case Flow::Refused:
            return Outcome::Refused;
        case Flow::Failure:
            return Outcome::Failure;
        default:
            return Outcome::Done;
    }
}

// One run of the state machine over the prepared input.
class Machine {
public:
    // special_ starts from the record's existing scheme, which is what an override run works with;
    // set_scheme keeps it current afterwards.
    Machine(std::string_view input, const Url* base, UrlRecord& url, std::optional<State> state_override)
        : input_(input),
          base_(base),
          url_(url),
          override_(state_override),
          state_(state_override.value_or(State::SchemeStart)),
          special_(is_special_scheme(url.scheme)) {}

    Outcome run() {
        // Each iteration reads the byte at pointer_, or kEof once pointer_ reaches size. States
        // move pointer_ themselves, and the loop's ++ runs after that.
        const std::ptrdiff_t size = static_cast<std::ptrdiff_t>(input_.size());
        for (pointer_ = 0;; ++pointer_) {
            // A state that decrements pointer_ gets the same byte again in its new state, because
            // the ++ happens before this read.
            c_ = pointer_ < size ? static_cast<unsigned char>(input_[static_cast<std::size_t>(pointer_)])
                                 : kEof;
            const Flow flow = step();
            if (flow != Flow::Continue) return to_outcome(flow);
            // A state that steps back at EOF leaves pointer_ below size, so the loop runs once
            // more and the next state sees EOF too.
            if (pointer_ >= size) break;
        }
        return Outcome::Done;
    }

    // Why the run failed, in a few fixed words.
    const std::string& failure() const { return failure_; }

private:
    Flow fail(std::string_view reason) {
        // Stores the reason that UrlParser::parse reports; a bare Flow::Failure keeps the default
        // "invalid URL".
        failure_ = reason;
        return Flow::Failure;
    }

    std::string_view remaining() const {
        // The input after the current byte; empty at the last byte and at EOF.
        const std::size_t next = static_cast<std::size_t>(pointer_) + 1;
        return next < input_.size() ? input_.substr(next) : std::string_view();
    }
    std::string_view from_pointer() const { return input_.substr(static_cast<std::size_t>(pointer_)); }
    bool remaining_starts_with(char c) const {
        const std::string_view rest = remaining();
        return !rest.empty() && rest.front() == c;
    }
    bool is_path_end() const {
        // Backslash ends a path only for special schemes.
        return c_ == kEof || c_ == '/' || c_ == '?' || c_ == '#' || (special_ && c_ == '\\');
    }
    bool is_slash() const { return c_ == '/' || (special_ && c_ == '\\'); }

    // Takes the run of bytes from the pointer on that `plain` accepts as one
    // piece: appends it to `out` and leaves the pointer on its last byte.
    // Returns false, taking nothing, when the run is shorter than two bytes.
    template <typename Plain>
    bool take_run(std::string& out, Plain plain) {
        // The run starts at the current byte, which must itself pass plain for anything to be
        // taken.
        const std::size_t start = static_cast<std::size_t>(pointer_);
        std::size_t end = start;
        while (end < input_.size() && plain(static_cast<unsigned char>(input_[end]))) ++end;
        // Runs of zero or one byte are left to the per-byte code, which also handles a current
        // byte that plain rejects.
        if (end - start < 2) return false;
        out.append(input_.substr(start, end - start));
        // Leaves pointer_ on the run's last byte, so the loop's ++ lands on the first byte after
        // it; a run of 5 starting at 10 sets pointer_ to 14.
        pointer_ += static_cast<std::ptrdiff_t>(end - start) - 1;
        return true;
    }
    bool ends_authority(unsigned char byte) const {
        return byte == '/' || byte == '?' || byte == '#' || (special_ && byte == '\\');
    }

    void set_scheme(std::string scheme) {
        url_.scheme = std::move(scheme);
        // special_ must follow every scheme change, because is_path_end, is_slash and the choice
        // of encode set read it.
        special_ = is_special_scheme(url_.scheme);
    }
    void copy_base_authority() {
        url_.username = std::string(base_->username());
        url_.password = std::string(base_->password());
        url_.host =
            base_->host_kind() == HostKind::None ? std::nullopt : std::optional<Host>(host_of(*base_));
        url_.port = base_->port();
    }
    void copy_base_query() {
        const auto query = base_->query();
        url_.query = query ? std::optional<std::string>(std::string(*query)) : std::nullopt;
    }
    void start_query() {
        // emplace makes the component present and empty, so input "a?" keeps an empty query that
        // serialises as "?".
        url_.query.emplace();
        state_ = State::Query;
    }
    void start_fragment() {
        url_.fragment.emplace();
        state_ = State::Fragment;
    }

    Flow step() {
        switch (state_) {
            case State::SchemeStart:
                return scheme_start();
            case State::Scheme:
                return scheme();
            case State::NoScheme:
                return no_scheme();
            case State::SpecialRelativeOrAuthority:
                // Two slashes after a scheme that matches a special base mean an authority
                // follows; the second slash is skipped here.
                if (c_ == '/' && remaining_starts_with('/')) {
                    state_ = State::SpecialAuthorityIgnoreSlashes;
                    ++pointer_;
                } else {
                    state_ = State::Relative;
                    // Otherwise the byte is reprocessed in Relative, as for "http:foo" against an
                    // http base.
                    --pointer_;
                }
                return Flow::Continue;
            case State::PathOrAuthority:
                if (c_ == '/') {
                    // Scheme already skipped the first '/', so a second one here completes "//"
                    // and an authority follows.
                    state_ = State::Authority;
                } else {
                    state_ = State::Path;
                    --pointer_;
                }
                return Flow::Continue;
            case State::Relative:
                return relative();
            case State::RelativeSlash:
                return relative_slash();
            case State::SpecialAuthoritySlashes:
                state_ = State::SpecialAuthorityIgnoreSlashes;
                // The slashes are expected but optional: "http:example.com" still reaches the
                // authority.
                if (c_ == '/' && remaining_starts_with('/')) {
                    ++pointer_;
                } else {
                    --pointer_;
                }
                return Flow::Continue;
            case State::SpecialAuthorityIgnoreSlashes:
                if (c_ != '/' && c_ != '\\') {
                    state_ = State::Authority;
                    --pointer_;
                }
                return Flow::Continue;
            case State::Authority:
                return authority();
            case State::Host:
            case State::Hostname:
                return host();
            case State::Port:
                return port();
            case State::File:
                return file();
            case State::FileSlash:
                return file_slash();
            case State::FileHost:
                return file_host();
            case State::PathStart:
                return path_start();
            case State::Path:
                return path();
            case State::OpaquePath:
                return opaque_path();
            case State::Query:
                return query();
            case State::Fragment:
                // Fragment bytes outside the set are copied in runs, the others are encoded one at
                // a time, and EOF adds nothing.
                if (c_ != kEof && !take_run(*url_.fragment, [](unsigned char byte) {
                        return !in_encode_set(byte, EncodeSet::Fragment);
                    })) {
                    append_percent_encoded(*url_.fragment, static_cast<unsigned char>(c_),
                                           EncodeSet::Fragment);
                }
                return Flow::Continue;
        }
        // Reached only for a state value outside the enum.
        return Flow::Failure;
    }

    Flow scheme_start() {
        // A scheme must start with an ASCII letter, and it is lower-cased as it is collected.
        if (core::is_ascii_alpha(c_)) {
            buffer_ += core::ascii_lower(static_cast<char>(c_));
            state_ = State::Scheme;
        } else if (!override_) {
            state_ = State::NoScheme;
            // Without an override, the first byte is reprocessed as the start of a relative
            // reference.
            --pointer_;
        } else {
            return Flow::Failure;
        }
        return Flow::Continue;
    }

    Flow scheme() {
        if (core::is_ascii_alpha(c_) || core::is_ascii_digit(c_) || c_ == '+' || c_ == '-' || c_ == '.') {
            buffer_ += core::ascii_lower(static_cast<char>(c_));
            return Flow::Continue;
        }
        if (c_ != ':') {
            // Not a scheme after all: the parse restarts at byte 0 in NoScheme, with pointer_ = -1
            // because the loop adds one before reading; "a/b" against a base goes this way.
            if (override_) return Flow::Failure;
            buffer_.clear();
            state_ = State::NoScheme;
            pointer_ = -1;
            return Flow::Continue;
        }
        if (override_) {
            // An override may not switch between special and non-special schemes. It also may not
            // switch to file while credentials or a port exist, or away from file while its host
            // is empty. Refused comes before any change to the record.
            if (special_ != is_special_scheme(buffer_)) return Flow::Refused;
            if ((url_.includes_credentials() || url_.port) && buffer_ == "file") return Flow::Refused;
            if (url_.scheme == "file" && url_.host && url_.host->text.empty()) return Flow::Refused;
        }
        set_scheme(std::move(buffer_));
        // buffer_ was moved from, so it is cleared to a known empty state before reuse.
        buffer_.clear();
        if (override_) {
            if (url_.port && url_.port == default_port(url_.scheme)) url_.port.reset();
            return Flow::Done;
        }
        if (url_.scheme == "file") {
            state_ = State::File;
        } else if (special_ && base_ != nullptr && base_->scheme() == url_.scheme) {
            state_ = State::SpecialRelativeOrAuthority;
        } else if (special_) {
            state_ = State::SpecialAuthoritySlashes;
        } else if (remaining_starts_with('/')) {
            state_ = State::PathOrAuthority;
            // Skips the '/' so PathOrAuthority sees the byte after it.
            ++pointer_;
        } else {
            // No slash after a non-special scheme, so "mailto:x" gets an opaque path.
            url_.path.clear();
            url_.opaque_path = true;
            state_ = State::OpaquePath;
        }
        return Flow::Continue;
    }

    Flow no_scheme() {
        // With an opaque-path base, only a fragment-only input resolves, as "#x" does against
        // "mailto:a".
        if (base_ == nullptr || (base_->has_opaque_path() && c_ != '#'))
            return fail("relative URL without a base");
        if (base_->has_opaque_path()) {
            set_scheme(std::string(base_->scheme()));
            // The base's opaque path and query are kept; only the fragment comes from the input.
            url_.path = std::string(base_->path());
            url_.opaque_path = true;
            copy_base_query();
            start_fragment();
        } else {
            // The whole input is reprocessed from byte 0 in File or Relative.
            state_ = base_->scheme() == "file" ? State::File : State::Relative;
            --pointer_;
        }
        return Flow::Continue;
    }

    Flow relative() {
        set_scheme(std::string(base_->scheme()));
        // A slash goes to RelativeSlash, which chooses between an authority and an absolute path.
        if (is_slash()) {
            state_ = State::RelativeSlash;
            return Flow::Continue;
        }
        copy_base_authority();
        // The record starts as a copy of the base's path and query, so "?q" replaces only the
        // query and "#f" only the fragment.
        url_.path = std::string(base_->path());
        copy_base_query();
        if (c_ == '?') {
            start_query();
        } else if (c_ == '#') {
            start_fragment();
        } else if (c_ != kEof) {
            // Any other byte starts a path relative to the base's directory: base path "/a/b" with
            // input "c" gives "/a/c".
            url_.query.reset();
            shorten_path(url_);
            state_ = State::Path;
            --pointer_;
        }
        return Flow::Continue;
    }

    Flow relative_slash() {
        // A second slash (either kind for special schemes) starts an authority; anything else
        // keeps the base's authority and begins an absolute path.
        if (special_ && (c_ == '/' || c_ == '\\')) {
            state_ = State::SpecialAuthorityIgnoreSlashes;
        } else if (c_ == '/') {
            state_ = State::Authority;
        } else {
            copy_base_authority();
            state_ = State::Path;
            --pointer_;
        }
        return Flow::Continue;
    }

    Flow authority() {
        if (c_ == '@') {
            // A second '@' means the earlier one belonged to the userinfo, so it returns as "%40";
            // "a@b@host" gives the username "a%40b".
            if (at_sign_seen_) buffer_.insert(0, "%40");
            at_sign_seen_ = true;
            for (const char code_point : buffer_) {
                // Only the first ':' separates username from password; later ones are encoded into
                // the password.
                if (code_point == ':' && !password_token_seen_) {
                    password_token_seen_ = true;
                    continue;
                }
                append_percent_encoded(password_token_seen_ ? url_.password : url_.username,
                                       static_cast<unsigned char>(code_point), EncodeSet::Userinfo);
            }
            buffer_.clear();
        } else if (is_path_end()) {
            // "user@/path" fails, because credentials need a host.
            if (at_sign_seen_ && buffer_.empty()) return fail("empty host");
            // Moves back by the buffered length plus one, so after the loop's ++ Host starts at
            // the first byte after the last '@'.
            pointer_ -= static_cast<std::ptrdiff_t>(buffer_.size()) + 1;
            buffer_.clear();
            state_ = State::Host;
        } else if (!take_run(buffer_,
                             [this](unsigned char byte) { return byte != '@' && !ends_authority(byte); })) {
            buffer_ += static_cast<char>(c_);
        }
        return Flow::Continue;
    }

    Flow host() {
        // A host setter on a file URL is handled by FileHost, which also turns "localhost" into
        // the empty host.
        if (override_ && url_.scheme == "file") {
            --pointer_;
            state_ = State::FileHost;
            return Flow::Continue;
        }
        // A ':' outside brackets ends the host; inside "[::1]" it belongs to the IPv6 address.
        if (c_ == ':' && !inside_brackets_) {
            if (buffer_.empty()) return fail("empty host");
            // The hostname setter stops at ':' before parsing, so the record's host stays as it
            // was.
            if (override_ == State::Hostname) return Flow::Failure;
            auto parsed = parse_host(buffer_, !special_);
            if (!parsed) return fail(parsed.error());
            url_.host = std::move(parsed).value();
            buffer_.clear();
            state_ = State::Port;
            return Flow::Continue;
        }
        if (is_path_end()) {
            // Steps back so PathStart sees the delimiter.
            --pointer_;
            if (special_ && buffer_.empty()) return fail("empty host");
            // An override cannot empty the host while credentials or a port remain.
            if (override_ && buffer_.empty() && (url_.includes_credentials() || url_.port)) {
                return Flow::Failure;
            }
            auto parsed = parse_host(buffer_, !special_);
            if (!parsed) return fail(parsed.error());
            url_.host = std::move(parsed).value();
            buffer_.clear();
            state_ = State::PathStart;
            // A setter stops right after the host: a host value of "example.com/x" sets only the
            // host.
            if (override_) return Flow::Done;
            return Flow::Continue;
        }
        if (take_run(buffer_, [this](unsigned char byte) {
                return byte != ':' && byte != '[' && byte != ']' && !ends_authority(byte);
            })) {
            return Flow::Continue;
        }
        // Brackets are tracked byte by byte, so a ':' belongs to the host only between '[' and
        // ']'.
        if (c_ == '[') inside_brackets_ = true;
        if (c_ == ']') inside_brackets_ = false;
        buffer_ += static_cast<char>(c_);
        return Flow::Continue;
    }

    Flow port() {
        if (core::is_ascii_digit(c_)) {
            buffer_ += static_cast<char>(c_);
            return Flow::Continue;
        }
        // Without an override, a non-digit that is not a path end fails, as in "8080x"; with one,
        // the digits so far are used, so set_port("8080x") stores 8080.
        if (!is_path_end() && !override_) return fail("invalid port");
        if (!buffer_.empty()) {
            std::uint32_t value = 0;
            for (const char digit : buffer_) {
                value = value * 10 + static_cast<std::uint32_t>(digit - '0');
                // Checked after each digit, so a long run of digits cannot overflow the uint32:
                // "65536" fails at its last digit.
                if (value > 0xFFFF) return fail("invalid port");
            }
            const auto number = static_cast<std::uint16_t>(value);
            url_.port =
                number == default_port(url_.scheme) ? std::nullopt : std::optional<std::uint16_t>(number);
            buffer_.clear();
            if (override_) return Flow::Done;
        }
        // An override with no digits fails, as for set_port("x").
        if (override_) return Flow::Failure;
        state_ = State::PathStart;
        --pointer_;
        return Flow::Continue;
    }

    Flow file() {
        set_scheme("file");
        // A file URL always gets a host, starting as the empty host and possibly replaced from the
        // base or by FileHost.
        url_.host = Host{HostKind::Empty, {}};
        if (c_ == '/' || c_ == '\\') {
            state_ = State::FileSlash;
            return Flow::Continue;
        }
        // Without a file base, the input starts an absolute path, so "file:a" gives the path "/a".
        if (base_ == nullptr || base_->scheme() != "file") {
            state_ = State::Path;
            --pointer_;
            return Flow::Continue;
        }
        url_.host = host_of(*base_);
        url_.path = std::string(base_->path());
        copy_base_query();
        if (c_ == '?') {
            start_query();
        } else if (c_ == '#') {
            start_fragment();
        } else if (c_ != kEof) {
            url_.query.reset();
            // A drive letter in the input replaces the base path entirely; otherwise the base's
            // last segment is dropped, as for relative URLs.
            if (!starts_with_windows_drive_letter(from_pointer())) {
                shorten_path(url_);
            } else {
                url_.path.clear();
            }
            state_ = State::Path;
            --pointer_;
        }
        return Flow::Continue;
    }

    Flow file_slash() {
        if (c_ == '/' || c_ == '\\') {
            state_ = State::FileHost;
            return Flow::Continue;
        }
        if (base_ != nullptr && base_->scheme() == "file") {
            url_.host = host_of(*base_);
            const auto first = first_segment(base_->path());
            // When the input has no drive letter, a base path that starts with one keeps it: base
            // "/C:/x" with input "/y" gives "/C:/y".
            if (!starts_with_windows_drive_letter(from_pointer()) && first &&
                is_normalized_windows_drive_letter(*first)) {
                url_.path += '/';
                url_.path += *first;
            }
        }
        state_ = State::Path;
        --pointer_;
        return Flow::Continue;
    }

    Flow file_host() {
        if (!(c_ == kEof || c_ == '/' || c_ == '\\' || c_ == '?' || c_ == '#')) {
            buffer_ += static_cast<char>(c_);
            return Flow::Continue;
        }
        // Steps back so the delimiter is seen again by Path or PathStart.
        --pointer_;
        if (!override_ && is_windows_drive_letter(buffer_)) {
            // The buffer is kept: it becomes the first path segment.
            state_ = State::Path;
        } else if (buffer_.empty()) {
            url_.host = Host{HostKind::Empty, {}};
            if (override_) return Flow::Done;
            state_ = State::PathStart;
        } else {
            auto parsed = parse_host(buffer_, !special_);
            if (!parsed) return fail(parsed.error());
            Host parsed_host = std::move(parsed).value();
            if (parsed_host.kind == HostKind::Domain && parsed_host.text == "localhost") {
                parsed_host = Host{HostKind::Empty, {}};
            }
            url_.host = std::move(parsed_host);
            if (override_) return Flow::Done;
            buffer_.clear();
            state_ = State::PathStart;
        }
        return Flow::Continue;
    }

    Flow path_start() {
        if (special_) {
            state_ = State::Path;
            // For special schemes a leading slash or backslash is consumed; any other byte is
            // reprocessed as the first byte of a segment.
            if (c_ != '/' && c_ != '\\') --pointer_;
        } else if (!override_ && c_ == '?') {
            start_query();
        } else if (!override_ && c_ == '#') {
            start_fragment();
        } else if (c_ != kEof) {
            state_ = State::Path;
            if (c_ != '/') --pointer_;
        } else if (override_ && !url_.host) {
            url_.path += '/';
        }
        return Flow::Continue;
    }

    Flow path() {
        const bool ends_segment =
            c_ == kEof || c_ == '/' || (special_ && c_ == '\\') || (!override_ && (c_ == '?' || c_ == '#'));
        if (!ends_segment) {
            // '?' and '#' are in the path set, so a run never swallows them.
            const bool taken = take_run(buffer_, [this](unsigned char byte) {
                return byte != '/' && !(special_ && byte == '\\') && !in_encode_set(byte, EncodeSet::Path);
            });
            // A byte in the Path set, or a lone plain byte, goes through the encoder, which copies
            // bytes that are not in the set.
            if (!taken) append_percent_encoded(buffer_, static_cast<unsigned char>(c_), EncodeSet::Path);
            return Flow::Continue;
        }
        const bool slash = is_slash();
        // ".." removes the last segment, and at the end of the input it leaves a trailing slash:
        // "/a/b/.." becomes "/a/".
        if (is_double_dot_segment(buffer_)) {
            shorten_path(url_);
            if (!slash) url_.path += '/';
        } else if (is_single_dot_segment(buffer_)) {
            // "." adds nothing unless it ends the path: "/a/." gives "/a/".
            if (!slash) url_.path += '/';
        } else {
            if (url_.scheme == "file" && url_.path.empty() && is_windows_drive_letter(buffer_))
                buffer_[1] = ':';
            url_.path += '/';
            url_.path += buffer_;
        }
        buffer_.clear();
        // '?' and '#' reach this point only without an override, since only then do they end a
        // segment.
        if (c_ == '?') start_query();
        if (c_ == '#') start_fragment();
        return Flow::Continue;
    }

    Flow opaque_path() {
        if (c_ == '?') {
            start_query();
        } else if (c_ == '#') {
            start_fragment();
        } else if (c_ == ' ') {
            // A space before a query or fragment is encoded so that the path
            // never ends in a space.
            const std::string_view rest = remaining();
            const bool before_query_or_fragment =
                !rest.empty() && (rest.front() == '?' || rest.front() == '#');
            url_.path += before_query_or_fragment ? "%20" : " ";
        } else if (c_ != kEof && !take_run(url_.path, [](unsigned char byte) {
                       return byte != '?' && byte != '#' && byte != ' ' &&
                              !in_encode_set(byte, EncodeSet::C0Control);
                   })) {
            // Bytes outside the C0Control set are copied in runs; controls and non-ASCII bytes are
            // encoded.
            append_percent_encoded(url_.path, static_cast<unsigned char>(c_), EncodeSet::C0Control);
        }
        return Flow::Continue;
    }

    Flow query() {
        // EOF ends the query, and so does '#' unless the search setter is running, in which case
        // '#' is encoded.
        if ((!override_ && c_ == '#') || c_ == kEof) {
            if (c_ == '#') start_fragment();
        } else {
            // '#' is in both query sets, so a run never swallows it.
            const EncodeSet set = special_ ? EncodeSet::SpecialQuery : EncodeSet::Query;
            if (!take_run(*url_.query, [set](unsigned char byte) { return !in_encode_set(byte, set); })) {
                append_percent_encoded(*url_.query, static_cast<unsigned char>(c_), set);
            }
        }
        return Flow::Continue;
    }

    std::string_view input_;
    const Url* base_;
    UrlRecord& url_;
    std::optional<State> override_;
    State state_;
    bool special_;
    // Signed because states set pointer_ to -1 or step back before the first byte.
    std::ptrdiff_t pointer_ = 0;
    int c_ = kEof;
    // Collects the scheme, userinfo, host, port or path segment of the state in progress.
    std::string buffer_;
    bool at_sign_seen_ = false;
    bool inside_brackets_ = false;
    bool password_token_seen_ = false;
    std::string failure_ = "invalid URL";
};

}  // namespace

core::Result<Url> UrlParser::parse(std::string_view input, const Url* base) {
    std::string storage;
    // Trimming is on only for the full parse.
    const std::string_view prepared = prepare_input(input, true, storage);
    UrlRecord record;
    Machine machine(prepared, base, record, std::nullopt);
    // Any outcome other than Done reports the stored failure text.
    if (machine.run() != Outcome::Done) return core::make_error(machine.failure());
    if (!fits(record)) return core::make_error("URL too long");
    return from_record(record);
}

Outcome UrlParser::parse_with_override(std::string_view input, UrlRecord& record, StateOverride state) {
    std::string storage;
    const std::string_view prepared = prepare_input(input, false, storage);
    // Setters run without a base and without trimming.
    return Machine(prepared, nullptr, record, to_state(state)).run();
}

UrlRecord UrlParser::to_record(const Url& url) {
    UrlRecord record;
    record.scheme = std::string(url.scheme());
    record.username = std::string(url.username());
    record.password = std::string(url.password());
    // A Url with HostKind::None leaves the host absent, which from_record serialises without "//".
    if (url.host_kind() != HostKind::None) record.host = host_of(url);
    record.port = url.port();
    record.path = std::string(url.path());
    record.opaque_path = url.has_opaque_path();
    if (const auto query = url.query()) record.query = std::string(*query);
    if (const auto fragment = url.fragment()) record.fragment = std::string(*fragment);
    return record;
}

namespace {

// An upper bound of the serialisation's length (separators and port included).
std::size_t serialised_size_bound(const UrlRecord& record) {
    // The 16 extra bytes cover the fixed characters, at most 15: ':', "//", ':' and '@' of the
    // userinfo, ':' with up to five port digits, "/.", '?' and '#'.
    return record.scheme.size() + record.username.size() + record.password.size() +
           (record.host ? record.host->text.size() : 0) + record.path.size() +
           (record.query ? record.query->size() : 0) + (record.fragment ? record.fragment->size() : 0) + 16;
}

}  // namespace

bool UrlParser::fits(const UrlRecord& record) {
    // Every offset in Url is a uint32, so the whole href must stay below its maximum.
    return serialised_size_bound(record) < std::numeric_limits<std::uint32_t>::max();
}

Url UrlParser::from_record(const UrlRecord& record) {
    Url url;
    std::string& href = url.href_;
    href.reserve(serialised_size_bound(record));
    const auto offset = [&href] { return static_cast<std::uint32_t>(href.size()); };
    href += record.scheme;
    // Each offset is taken as the bytes are appended, so it is an index into href.
    url.scheme_end_ = offset();
    href += ':';
    if (record.host) {
        href += "//";
        // username_end_ is left on the ':' or '@' that follows the username, which is what
        // password() tests.
        if (record.includes_credentials()) {
            href += record.username;
            url.username_end_ = offset();
            if (!record.password.empty()) {
                href += ':';
                href += record.password;
            }
            href += '@';
        } else {
            // Without credentials, username_end_ equals host_start_, so username() and password()
            // are empty.
            url.username_end_ = offset();
        }
        url.host_start_ = offset();
        href += record.host->text;
        url.host_end_ = offset();
        if (record.port) {
            href += ':';
            href += std::to_string(*record.port);
        }
        url.host_kind_ = record.host->kind;
    } else {
        // With no host, the three offsets coincide just after ':', so password() finds no ':'
        // before the host.
        url.username_end_ = url.host_start_ = url.host_end_ = offset();
        url.host_kind_ = HostKind::None;
        // "/." keeps a path that starts with an empty segment from reading as a host.
        if (!record.opaque_path && record.path.size() > 1 && record.path[0] == '/' && record.path[1] == '/') {
            href += "/.";
        }
    }
    url.path_start_ = offset();
    href += record.path;
    if (record.query) {
        url.query_start_ = offset();
        href += '?';
        href += *record.query;
    }
    if (record.fragment) {
        url.fragment_start_ = offset();
        href += '#';
        href += *record.fragment;
    }
    url.port_ = record.port;
    url.opaque_path_ = record.opaque_path;
    return url;
}

}  // namespace brelt::url
