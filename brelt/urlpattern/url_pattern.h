#pragma once
// A URL pattern (WHATWG URL Pattern Standard): one compiled pattern per URL
// component, matched component by component against a URL.

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "brelt/urlpattern/ecma_regexp.h"
#include "brelt/urlpattern/pattern_parser.h"
#include "brelt/urlpattern/url_pattern_init.h"
#include "core/result.h"

namespace brelt::url {
class Url;
}

namespace brelt::urlpattern {

// A constructor string or a dictionary.
using UrlPatternInput = std::variant<std::string, UrlPatternInit>;

struct UrlPatternOptions {
    bool ignore_case = false;
};

struct ComponentResult {
    std::string input;
    // Group name and value, in group order; the value is absent when the
    // group took no part in the match.
    std::vector<std::pair<std::string, std::optional<std::string>>> groups;

    friend bool operator==(const ComponentResult&, const ComponentResult&) = default;
};

struct UrlPatternResult {
    std::vector<UrlPatternInput> inputs;
    ComponentResult protocol;
    ComponentResult username;
    ComponentResult password;
    ComponentResult hostname;
    ComponentResult port;
    ComponentResult pathname;
    ComponentResult search;
    ComponentResult hash;
};

// One component: its normalised pattern string and its regular expression.
class PatternComponent {
public:
    static core::Result<PatternComponent> compile(std::string_view input, EncodingCallback encoding_callback,
                                                  const PatternOptions& options);

    const std::string& pattern_string() const { return pattern_string_; }
    bool has_regexp_groups() const { return has_regexp_groups_; }
    const EcmaRegExp& regexp() const { return regexp_; }
    // Absent when the input does not match; fails when the match cannot finish.
    core::Result<std::optional<ComponentResult>> match(std::string_view input) const;

private:
    PatternComponent(std::string pattern_string, EcmaRegExp regexp, std::vector<std::string> group_names,
                     bool has_regexp_groups)
        : pattern_string_(std::move(pattern_string)),
          regexp_(std::move(regexp)),
          group_names_(std::move(group_names)),
          has_regexp_groups_(has_regexp_groups) {}

    std::string pattern_string_;
    EcmaRegExp regexp_;
    std::vector<std::string> group_names_;
    bool has_regexp_groups_ = false;
};

class UrlPattern {
public:
    // "create": a constructor string (relative to base_url when given) or a
    // dictionary (then base_url must be absent). Fails on a malformed pattern.
    static core::Result<UrlPattern> create(const UrlPatternInput& input,
                                           std::optional<std::string_view> base_url,
                                           UrlPatternOptions options = {});

    // "match": absent when the input does not match or is not a valid URL;
    // fails when a dictionary input comes with a base URL, and when a
    // component's regular expression cannot finish within its step limit.
    core::Result<std::optional<UrlPatternResult>> exec(const UrlPatternInput& input,
                                                       std::optional<std::string_view> base_url = {}) const;
    core::Result<std::optional<UrlPatternResult>> exec(const url::Url& url) const;
    // A match that cannot finish within the step limit is no match.
    bool test(const url::Url& url) const;

    const std::string& protocol() const { return protocol_.pattern_string(); }
    const std::string& username() const { return username_.pattern_string(); }
    const std::string& password() const { return password_.pattern_string(); }
    const std::string& hostname() const { return hostname_.pattern_string(); }
    const std::string& port() const { return port_.pattern_string(); }
    const std::string& pathname() const { return pathname_.pattern_string(); }
    const std::string& search() const { return search_.pattern_string(); }
    const std::string& hash() const { return hash_.pattern_string(); }
    bool has_regexp_groups() const;

private:
    struct Components;
    explicit UrlPattern(Components components);
    core::Result<std::optional<UrlPatternResult>> match_components(const UrlPatternInit& values,
                                                                   std::vector<UrlPatternInput> inputs) const;

    PatternComponent protocol_;
    PatternComponent username_;
    PatternComponent password_;
    PatternComponent hostname_;
    PatternComponent port_;
    PatternComponent pathname_;
    PatternComponent search_;
    PatternComponent hash_;
};

}  // namespace brelt::urlpattern
