/*
 * Compiles a URL pattern, given as a constructor string or as a dictionary, into one
 * PatternComponent per URL component, and matches URLs against those components. create reads a
 * string with parse_constructor_string or takes the dictionary as given, runs process_init in
 * pattern mode, and fills every absent component with "*". It then compiles each component with
 * its own canonicalizing callback and options. exec reduces its input to the same eight component
 * strings, through process_init in URL mode for a dictionary or by parsing a URL string against an
 * optional base. match_components then runs the components in order and stops at the first one
 * that does not match; test makes the same check without building capture results.
 */
#include "brelt/urlpattern/url_pattern.h"

#include <algorithm>

#include "brelt/url/url.h"
#include "brelt/urlpattern/canonicalize.h"
#include "brelt/urlpattern/constructor_string_parser.h"

namespace brelt::urlpattern {
namespace {

// Chooses the IPv6 hostname canonicalizer for a bracketed host: the pattern starts with "[", or
// with "{" or "\" followed by "[", as in "{[::1]}" or "\[::1]". Any string shorter than two
// characters returns false, "[" included.
bool is_ipv6_hostname_pattern(std::string_view hostname) {
    if (hostname.size() < 2) return false;
    if (hostname[0] == '[') return true;
    return (hostname[0] == '{' || hostname[0] == '\\') && hostname[1] == '[';
}

// Decides whether the pathname is compiled as a hierarchical path: true when the compiled protocol
// regexp accepts any of these six schemes, so "*" or "http{s}?" count as special and "foo" does
// not.
bool protocol_component_matches_special_scheme(const PatternComponent& protocol) {
    for (const std::string_view scheme : {"ftp", "file", "http", "https", "ws", "wss"}) {
        if (protocol.regexp().test(scheme)) return true;
    }
    return false;
}

// Returns a copy of options with only ignore_case replaced.
PatternOptions with_ignore_case(PatternOptions options, bool ignore_case) {
    options.ignore_case = ignore_case;
    return options;
}

// The components of a URL as the pattern compares them.
UrlPatternInit components_of(const url::Url& url) {
    // An absent host, query or fragment becomes "", and so does an absent port, so a component
    // pattern of "" matches a URL that lacks that part. A port of 8080 becomes the text "8080".
    UrlPatternInit values;
    values.protocol = std::string(url.scheme());
    values.username = std::string(url.username());
    values.password = std::string(url.password());
    values.hostname = std::string(url.host().value_or(""));
    values.port = url.port() ? std::to_string(*url.port()) : std::string();
    values.pathname = std::string(url.path());
    values.search = std::string(url.query().value_or(""));
    values.hash = std::string(url.fragment().value_or(""));
    return values;
}

// Defaults used when a dictionary is matched as a URL: every component starts as "" instead of
// absent, so a component the dictionary leaves out is compared as an empty string.
UrlPatternInit empty_components() {
    return UrlPatternInit{"", "", "", "", "", "", "", "", std::nullopt};
}

}  // namespace

// A parse or regexp compile error aborts through ZP_TRY. The regexp holds one capture per named
// group, and generated.names lists those names in the same order. The stored pattern string is
// regenerated from the parts, so it is the normalised form and can differ from the input text.
// has_regexp_groups is true when any part is a Regexp part.
core::Result<PatternComponent> PatternComponent::compile(std::string_view input,
                                                         EncodingCallback encoding_callback,
                                                         const PatternOptions& options) {
    const std::vector<Part> parts = ZP_TRY(parse_pattern_string(input, options, encoding_callback));
    RegexpAndNames generated = generate_regexp_and_names(parts, options);
    EcmaRegExp regexp = ZP_TRY(EcmaRegExp::create(generated.regexp, options.ignore_case));
    const bool has_regexp_groups = std::any_of(
        parts.begin(), parts.end(), [](const Part& part) { return part.type == PartType::Regexp; });
    return PatternComponent(generate_pattern_string(parts, options), std::move(regexp),
                            std::move(generated.names), has_regexp_groups);
}

// An error from exec is passed on, and a null result means no match. Captures are paired with
// group names by position, up to the shorter of the two lists, so 3 captures and 2 names give 2
// groups.
core::Result<std::optional<ComponentResult>> PatternComponent::match(std::string_view input) const {
    std::optional<EcmaRegExp::Captures> captures = ZP_TRY(regexp_.exec(input));
    if (!captures) return std::optional<ComponentResult>();
    ComponentResult result;
    result.input = std::string(input);
    const std::size_t count = std::min(captures->size(), group_names_.size());
    result.groups.reserve(count);
    for (std::size_t index = 0; index < count; ++index) {
        result.groups.emplace_back(group_names_[index], std::move((*captures)[index]));
    }
    return std::optional<ComponentResult>(std::move(result));
}

// Carries the eight compiled components into the private constructor as a single argument.
struct UrlPattern::Components {
    PatternComponent protocol;
    PatternComponent username;
    PatternComponent password;
    PatternComponent hostname;
    PatternComponent port;
    PatternComponent pathname;
    PatternComponent search;
    PatternComponent hash;
};

UrlPattern::UrlPattern(Components components)
    : protocol_(std::move(components.protocol)),
      username_(std::move(components.username)),
      password_(std::move(components.password)),
      hostname_(std::move(components.hostname)),
      port_(std::move(components.port)),
      pathname_(std::move(components.pathname)),
      search_(std::move(components.search)),
      hash_(std::move(components.hash)) {}

core::Result<UrlPattern> UrlPattern::create(const UrlPatternInput& input,
                                            std::optional<std::string_view> base_url,
                                            UrlPatternOptions options) {
    UrlPatternInit init;
    // A constructor string must name a protocol unless a base URL is given. The base URL goes into
    // init.base_url so that process_init fills in the components the string leaves out.
    if (const auto* text = std::get_if<std::string>(&input)) {
        init = ZP_TRY(parse_constructor_string(*text));
        if (!base_url && !init.protocol) {
            return core::make_error("invalid pattern \"" + *text + "\": a relative pattern needs a base URL");
        }
        if (base_url) init.base_url = std::string(*base_url);
    } else {
        // A dictionary has its own base_url field, so a separate base_url argument here is
        // rejected as an error.
        if (base_url) return core::make_error("invalid pattern: a dictionary carries its base URL inside");
        init = std::get<UrlPatternInit>(input);
    }
    // Pattern mode keeps the given values as pattern syntax, and any values inherited from a base
    // URL come back escaped.
    UrlPatternInit processed = ZP_TRY(process_init(init, InitType::Pattern));
    // Components still absent become "*" and match anything: {pathname: "/a"} with no base gives
    // protocol "*", hostname "*", and so on.
    for (std::optional<std::string>* component :
         {&processed.protocol, &processed.username, &processed.password, &processed.hostname, &processed.port,
          &processed.pathname, &processed.search, &processed.hash}) {
        if (!*component) *component = "*";
    }
    // A port equal to the protocol's default is cleared. For example, protocol "https" with port
    // "443" compiles to an empty port pattern, which matches the "" that components_of yields for
    // a URL without a port.
    if (default_port_text(*processed.protocol) == *processed.port) processed.port = std::string();

    // Protocol, username, password and port always use the default options, and hostname uses
    // hostname_options. Only pathname, search and hash honour options.ignore_case.
    const PatternOptions defaults = default_options();
    PatternComponent protocol =
        ZP_TRY(PatternComponent::compile(*processed.protocol, canonicalize_protocol, defaults));
    PatternComponent username =
        ZP_TRY(PatternComponent::compile(*processed.username, canonicalize_username, defaults));
    PatternComponent password =
        ZP_TRY(PatternComponent::compile(*processed.password, canonicalize_password, defaults));
    const EncodingCallback hostname_callback =
        is_ipv6_hostname_pattern(*processed.hostname) ? canonicalize_ipv6_hostname : canonicalize_hostname;
    PatternComponent hostname =
        ZP_TRY(PatternComponent::compile(*processed.hostname, hostname_callback, hostname_options()));
    PatternComponent port = ZP_TRY(PatternComponent::compile(*processed.port, canonicalize_port, defaults));
    const PatternOptions compile_options = with_ignore_case(defaults, options.ignore_case);
    // Depends on the protocol component compiled above, so this step must come after it.
    const bool special = protocol_component_matches_special_scheme(protocol);
    const PatternOptions pathname_compile_options =
        special ? with_ignore_case(pathname_options(), options.ignore_case) : compile_options;
    PatternComponent pathname = ZP_TRY(PatternComponent::compile(
        *processed.pathname, special ? canonicalize_pathname : canonicalize_opaque_pathname,
        pathname_compile_options));
    PatternComponent search =
        ZP_TRY(PatternComponent::compile(*processed.search, canonicalize_search, compile_options));
    PatternComponent hash =
        ZP_TRY(PatternComponent::compile(*processed.hash, canonicalize_hash, compile_options));
    return UrlPattern(Components{std::move(protocol), std::move(username), std::move(password),
                                 std::move(hostname), std::move(port), std::move(pathname), std::move(search),
                                 std::move(hash)});
}

core::Result<std::optional<UrlPatternResult>> UrlPattern::exec(
    const UrlPatternInput& input, std::optional<std::string_view> base_url) const {
    // The result reports the input as given, and the base URL string is appended when one is used.
    std::vector<UrlPatternInput> inputs{input};
    if (const auto* init = std::get_if<UrlPatternInit>(&input)) {
        if (base_url) return core::make_error("a dictionary to match carries its base URL inside");
        // Processing in URL mode canonicalises the dictionary's values. A canonicalisation failure
        // yields no match rather than an error.
        auto values = process_init(*init, InitType::Url, empty_components());
        if (!values) return std::optional<UrlPatternResult>();
        return match_components(*values, std::move(inputs));
    }
    std::optional<url::Url> base;
    // A base URL or input that fails to parse gives no match, not an error.
    if (base_url) {
        auto parsed = url::Url::parse(*base_url);
        if (!parsed) return std::optional<UrlPatternResult>();
        base = std::move(parsed).value();
        inputs.emplace_back(std::string(*base_url));
    }
    auto url = url::Url::parse(std::get<std::string>(input), base ? &*base : nullptr);
    if (!url) return std::optional<UrlPatternResult>();
    return match_components(components_of(*url), std::move(inputs));
}

core::Result<std::optional<UrlPatternResult>> UrlPattern::exec(const url::Url& url) const {
    // The result's inputs hold the URL's href as a string.
    return match_components(components_of(url), {UrlPatternInput(url.href())});
}

bool UrlPattern::test(const url::Url& url) const {
    // Reads the components in place: a grant's pattern is tested on every call.
    const std::optional<std::uint16_t> port = url.port();
    // The components are tested in order from protocol to hash, and && stops at the first miss.
    // Absent parts are compared as "", matching components_of.
    return protocol_.regexp().test(url.scheme()) && username_.regexp().test(url.username()) &&
           password_.regexp().test(url.password()) && hostname_.regexp().test(url.host().value_or("")) &&
           port_.regexp().test(port ? std::to_string(*port) : std::string()) &&
           pathname_.regexp().test(url.path()) && search_.regexp().test(url.query().value_or("")) &&
           hash_.regexp().test(url.fragment().value_or(""));
}

// components and texts are listed in the same order, so the entry at each index pairs a compiled
// component with its text. An absent text is matched as "". The first mismatch returns no result
// even if later components would match, and a regexp error is passed on through ZP_TRY.
core::Result<std::optional<UrlPatternResult>> UrlPattern::match_components(
    const UrlPatternInit& values, std::vector<UrlPatternInput> inputs) const {
    UrlPatternResult result;
    const std::pair<const PatternComponent*, ComponentResult*> components[] = {
        {&protocol_, &result.protocol}, {&username_, &result.username}, {&password_, &result.password},
        {&hostname_, &result.hostname}, {&port_, &result.port},         {&pathname_, &result.pathname},
        {&search_, &result.search},     {&hash_, &result.hash},
    };
    const std::optional<std::string>* texts[] = {&values.protocol, &values.username, &values.password,
                                                 &values.hostname, &values.port,     &values.pathname,
                                                 &values.search,   &values.hash};
    for (std::size_t index = 0; index < std::size(components); ++index) {
        std::optional<ComponentResult> matched =
            ZP_TRY(components[index].first->match(texts[index]->value_or("")));
        if (!matched) return std::optional<UrlPatternResult>();
        *components[index].second = std::move(*matched);
    }
    result.inputs = std::move(inputs);
    return std::optional<UrlPatternResult>(std::move(result));
}

// True when the pattern of any of the eight components contains a regexp group.
bool UrlPattern::has_regexp_groups() const {
    return protocol_.has_regexp_groups() || username_.has_regexp_groups() || password_.has_regexp_groups() ||
           hostname_.has_regexp_groups() || port_.has_regexp_groups() || pathname_.has_regexp_groups() ||
           search_.has_regexp_groups() || hash_.has_regexp_groups();
}

}  // namespace brelt::urlpattern
