/*
 * Splits the shorthand string form of a URL pattern into UrlPatternInit components by running a
 * state machine over the tokens of the lenient tokenizer. run() moves token_index_ forward by
 * token_increment_ each round, and step() reacts to the current token in the current state.
 * change_state() stores the text from component_start_ up to the current token as the component of
 * the state being left, fills in components that were skipped, and moves the component start past
 * the separator tokens. rewind() sends the index back to the component start, so the same tokens
 * are read again under another state. Tokens inside "{...}" groups never end a component. The
 * protocol's pattern is compiled and tested against the special schemes; that result decides
 * whether an authority follows without "//" and whether an implied pathname is "/".
 */
#include "brelt/urlpattern/constructor_string_parser.h"

#include "brelt/urlpattern/canonicalize.h"
#include "brelt/urlpattern/code_points.h"
#include "brelt/urlpattern/ecma_regexp.h"
#include "brelt/urlpattern/pattern_parser.h"
#include "brelt/urlpattern/tokenizer.h"

namespace brelt::urlpattern {
namespace {

// Done is entered only at the End token. The others name the component being read, except Init and
// Authority, which only decide where to rewind to.
enum class State {
    Init,
    Protocol,
    Authority,
    Username,
    Password,
    Hostname,
    Port,
    Pathname,
    Search,
    Hash,
    Done
};

bool is_one_of(State state, std::initializer_list<State> states) {
    for (const State candidate : states) {
        if (state == candidate) return true;
    }
    return false;
}

// Whether the pattern of a protocol matches one of the special schemes.
core::Result<bool> protocol_matches_special_scheme(std::string_view protocol_pattern) {
    // The protocol text is compiled the way a protocol component would be, with default options
    // and the protocol encoding callback. A parse or compile error ends the whole
    // constructor-string parse. For example, "http{s}?" matches "http" and so counts as special.
    const PatternOptions options = default_options();
    const std::vector<Part> parts =
        ZP_TRY(parse_pattern_string(protocol_pattern, options, canonicalize_protocol));
    const RegexpAndNames generated = generate_regexp_and_names(parts, options);
    const EcmaRegExp regexp = ZP_TRY(EcmaRegExp::create(generated.regexp, false));
    // test() reports false for a match that runs out of steps, so such a scheme counts as not
    // special.
    for (const std::string_view scheme : {"ftp", "file", "http", "https", "ws", "wss"}) {
        if (regexp.test(scheme)) return true;
    }
    return false;
}

class ConstructorStringParser {
public:
    // Token indexes count code points, so the input is kept decoded for make_component_string to
    // cut from.
    explicit ConstructorStringParser(std::string_view input) : input_(decode_utf8(input)) {}

    core::Result<UrlPatternInit> run() {
        // Characters the pattern syntax rejects still become tokens here.
        // is_non_special_pattern_char treats InvalidChar like a plain character.
        tokens_ = ZP_TRY(tokenize(input_, TokenizePolicy::Lenient));
        while (token_index_ < tokens_.size()) {
            // change_state and rewind set the increment to 0, so the index stays exactly at the
            // new component start for the next round.
            token_increment_ = 1;
            if (tokens_[token_index_].type == TokenType::End) {
                // An End reached in Init means no ":" was seen. After rewinding to token 0, the
                // first token picks the component: "#x" gives a hash, "?x" gives a search, and
                // anything else gives a pathname starting at that token (skip 0).
                if (state_ == State::Init) {
                    // No protocol: the pattern is relative and starts with a
                    // pathname, a search or a hash.
                    rewind();
                    if (is_hash_prefix()) {
                        change_state(State::Hash, 1);
                    } else if (is_search_prefix()) {
                        change_state(State::Search, 1);
                    } else {
                        change_state(State::Pathname, 0);
                    }
                    token_index_ += token_increment_;
                    continue;
                }
                if (state_ == State::Authority) {
                    // No "@": there is no username or password.
                    rewind_and_set_state(State::Hostname);
                    token_index_ += token_increment_;
                    continue;
                }
                // Done stores the component being read, here the last one, then the loop stops.
                change_state(State::Done, 0);
                break;
            }
            // Nested groups raise the depth each time, so only the matching Close brings it back
            // to zero.
            if (is_group_open()) {
                // Component boundaries never lie inside a "{...}" group.
                ++group_depth_;
                token_index_ += token_increment_;
                continue;
            }
            // Inside a group every token but Close is passed over. The Close itself still goes
            // through step(), where it is never a separator because it is not a plain character
            // token.
            if (group_depth_ > 0) {
                if (is_group_close()) {
                    --group_depth_;
                } else {
                    token_index_ += token_increment_;
                    continue;
                }
            }
            ZP_TRY_VOID(step());
            token_index_ += token_increment_;
        }
        // A host given without a port gets the empty port pattern rather than staying unset.
        if (result_.hostname && !result_.port) result_.port = std::string();
        return std::move(result_);
    }

private:
    core::Result<void> step() {
        switch (state_) {
            case State::Init:
                // In Init the first plain ":" rewinds to token 0 and reads the same tokens again
                // as the protocol, so the protocol is everything before that ":".
                if (is_protocol_suffix()) rewind_and_set_state(State::Protocol);
                break;
            case State::Protocol:
                if (is_protocol_suffix()) {
                    protocol_matches_special_scheme_ =
                        ZP_TRY(protocol_matches_special_scheme(make_component_string()));
                    State next_state = State::Pathname;
                    std::size_t skip = 1;
                    if (next_is_authority_slashes()) {
                        next_state = State::Authority;
                        skip = 3;
                    } else if (protocol_matches_special_scheme_) {
                        next_state = State::Authority;
                    }
                    change_state(next_state, skip);
                }
                break;
            case State::Authority:
                // An "@" anywhere in the authority means identity fields come first, so the
                // authority is read again from its start as the username. Otherwise the first "/",
                // "?" or "#" shows that it was all hostname.
                if (is_identity_terminator()) {
                    rewind_and_set_state(State::Username);
                } else if (is_pathname_start() || is_search_prefix() || is_hash_prefix()) {
                    rewind_and_set_state(State::Hostname);
                }
                break;
            case State::Username:
                // The first ":" ends the username. The password then runs to "@", so "a:b:c@h" has
                // username "a" and password "b:c".
                if (is_password_prefix()) {
                    change_state(State::Password, 1);
                } else if (is_identity_terminator()) {
                    change_state(State::Hostname, 1);
                }
                break;
            case State::Password:
                if (is_identity_terminator()) change_state(State::Hostname, 1);
                break;
            case State::Hostname:
                // "[" and "]" are counted so that the colons of an IPv6 literal are not taken as
                // the port separator. For "[::1]:8080", the hostname is "[::1]" and the port is
                // "8080".
                if (is_non_special_pattern_char(token_index_, "[")) {
                    ++hostname_ipv6_bracket_depth_;
                } else if (is_non_special_pattern_char(token_index_, "]")) {
                    --hostname_ipv6_bracket_depth_;
                } else if (is_non_special_pattern_char(token_index_, ":") &&
                           hostname_ipv6_bracket_depth_ == 0) {
                    change_state(State::Port, 1);
                } else {
                    leave_for_a_later_component(true);
                }
                break;
            case State::Port:
                leave_for_a_later_component(true);
                break;
            case State::Pathname:
                // A pathname ends only at a search or a hash, so a "/" stays inside it.
                leave_for_a_later_component(false);
                break;
            case State::Search:
                // A search ends only at "#". A hash runs to End.
                if (is_hash_prefix()) change_state(State::Hash, 1);
                break;
            case State::Hash:
            case State::Done:
                break;
        }
        return core::success();
    }

    // At the start of the pathname (when it may follow), the search or the
    // hash, moves there.
    void leave_for_a_later_component(bool pathname_may_follow) {
        // The pathname start is taken with skip 0, so its leading "/" belongs to the pathname. The
        // "?" and "#" separators are skipped.
        if (pathname_may_follow && is_pathname_start()) {
            change_state(State::Pathname, 0);
        } else if (is_search_prefix()) {
            change_state(State::Search, 1);
        } else if (is_hash_prefix()) {
            change_state(State::Hash, 1);
        }
    }

    // Returns the result field a state fills, or null for Init, Authority and Done, which hold no
    // text.
    std::optional<std::string>* component_of(State state) {
        switch (state) {
            case State::Protocol:
                return &result_.protocol;
            case State::Username:
                return &result_.username;
            case State::Password:
                return &result_.password;
            case State::Hostname:
                return &result_.hostname;
            case State::Port:
                return &result_.port;
            case State::Pathname:
                return &result_.pathname;
            case State::Search:
                return &result_.search;
            case State::Hash:
                return &result_.hash;
            case State::Init:
            case State::Authority:
            case State::Done:
                break;
        }
        return nullptr;
    }

    void change_state(State new_state, std::size_t skip) {
        // The text is cut before the state changes, from component_start_ up to (not including)
        // the current token.
        if (std::optional<std::string>* component = component_of(state_))
            *component = make_component_string();
        if (state_ != State::Init && new_state != State::Done) {
            // Components left out between two named ones are empty (a pathname
            // of a special scheme is "/").
            if (is_one_of(state_, {State::Protocol, State::Authority, State::Username, State::Password}) &&
                is_one_of(new_state, {State::Port, State::Pathname, State::Search, State::Hash}) &&
                !result_.hostname) {
                result_.hostname = std::string();
            }
            if (is_one_of(state_, {State::Protocol, State::Authority, State::Username, State::Password,
                                   State::Hostname, State::Port}) &&
                is_one_of(new_state, {State::Search, State::Hash}) && !result_.pathname) {
                result_.pathname = protocol_matches_special_scheme_ ? "/" : "";
            }
            if (is_one_of(state_, {State::Protocol, State::Authority, State::Username, State::Password,
                                   State::Hostname, State::Port, State::Pathname}) &&
                new_state == State::Hash && !result_.search) {
                result_.search = std::string();
            }
        }
        state_ = new_state;
        // Skipping the separator tokens before setting component_start_ keeps them out of the next
        // component's text.
        token_index_ += skip;
        component_start_ = token_index_;
        token_increment_ = 0;
    }

    void rewind() {
        token_index_ = component_start_;
        token_increment_ = 0;
    }

    void rewind_and_set_state(State state) {
        rewind();
        state_ = state;
    }

    const Token& safe_token(std::size_t index) const {
        // Lookahead such as token_index_ + 2 may run past the end. It then reads the last token,
        // which is the End token in every loop round that reaches here.
        return index < tokens_.size() ? tokens_[index] : tokens_.back();
    }

    // The text alone is not enough: only a plain, escaped or invalid character token counts, so a
    // ":" that starts a name or a modifier token never ends a component.
    bool is_non_special_pattern_char(std::size_t index, std::string_view value) const {
        const Token& token = safe_token(index);
        if (token.value != value) return false;
        return token.type == TokenType::Char || token.type == TokenType::EscapedChar ||
               token.type == TokenType::InvalidChar;
    }

    bool is_protocol_suffix() const { return is_non_special_pattern_char(token_index_, ":"); }
    bool is_identity_terminator() const { return is_non_special_pattern_char(token_index_, "@"); }
    bool is_password_prefix() const { return is_non_special_pattern_char(token_index_, ":"); }
    bool is_pathname_start() const { return is_non_special_pattern_char(token_index_, "/"); }
    bool is_hash_prefix() const { return is_non_special_pattern_char(token_index_, "#"); }
    bool is_group_open() const { return tokens_[token_index_].type == TokenType::Open; }
    bool is_group_close() const { return tokens_[token_index_].type == TokenType::Close; }

    // Reads the two tokens after the protocol's ":".
    bool next_is_authority_slashes() const {
        return is_non_special_pattern_char(token_index_ + 1, "/") &&
               is_non_special_pattern_char(token_index_ + 2, "/");
    }

    // A "?" is a search prefix unless it is the modifier of what precedes it.
    bool is_search_prefix() const {
        // A "?" token of another type is still a search prefix at the very start. It is also one
        // unless it follows a name, a regexp, a group Close or an asterisk, which it would modify:
        // in "/:id?" it is a modifier, not a search.
        if (is_non_special_pattern_char(token_index_, "?")) return true;
        if (tokens_[token_index_].value != "?") return false;
        if (token_index_ == 0) return true;
        const TokenType previous = safe_token(token_index_ - 1).type;
        return previous != TokenType::Name && previous != TokenType::Regexp && previous != TokenType::Close &&
               previous != TokenType::Asterisk;
    }

    // Token indexes are code point offsets into input_. The start goes through safe_token because
    // component_start_ may lie past the last token index after a skip.
    std::string make_component_string() const {
        const std::size_t start = safe_token(component_start_).index;
        const std::size_t end = tokens_[token_index_].index;
        return encode_utf8(std::u32string_view(input_).substr(start, end - start));
    }

    std::u32string input_;
    std::vector<Token> tokens_;
    UrlPatternInit result_;
    std::size_t component_start_ = 0;
    std::size_t token_index_ = 0;
    std::size_t token_increment_ = 1;
    std::size_t group_depth_ = 0;
    // Signed, so a "]" without a matching "[" lowers the depth below zero.
    std::ptrdiff_t hostname_ipv6_bracket_depth_ = 0;
    // Set only in Protocol, so it stays false for a pattern without a protocol, and an implied
    // pathname is then "".
    bool protocol_matches_special_scheme_ = false;
    State state_ = State::Init;
};

}  // namespace

// A fresh parser on each call, so no state carries over between calls.
core::Result<UrlPatternInit> parse_constructor_string(std::string_view input) {
    return ConstructorStringParser(input).run();
}

}  // namespace brelt::urlpattern
