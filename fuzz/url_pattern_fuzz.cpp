// URL patterns: construction, then exec and test. Lines: the options ("i"
// ignores case, "d" reads the pattern as a dictionary, e.g. "di"); the pattern,
// a constructor string or a JSON object of component strings; the base URL of
// a constructor string (empty: none); then one URL to match per line. Matching
// a URL text and matching the URL it parses to agree, and a match reports the
// URL's own components.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "brelt/url/url.h"
#include "brelt/urlpattern/url_pattern.h"
#include "fuzz/support/fuzz_check.h"
#include "fuzz/support/fuzz_input.h"
#include "fuzz/support/fuzz_target.h"

namespace {

using brelt::url::Url;
using brelt::urlpattern::UrlPattern;
using brelt::urlpattern::UrlPatternInit;
using brelt::urlpattern::UrlPatternInput;
using brelt::urlpattern::UrlPatternResult;

std::optional<std::string> member(const nlohmann::json& object, const char* name) {
    const auto found = object.find(name);
    if (found == object.end() || !found->is_string()) return std::nullopt;
    return found->get<std::string>();
}

std::optional<UrlPatternInput> read_dictionary(std::string_view text) {
    const nlohmann::json object = nlohmann::json::parse(text, nullptr, false);
    if (!object.is_object()) return std::nullopt;
    UrlPatternInit init;
    init.protocol = member(object, "protocol");
    init.username = member(object, "username");
    init.password = member(object, "password");
    init.hostname = member(object, "hostname");
    init.port = member(object, "port");
    init.pathname = member(object, "pathname");
    init.search = member(object, "search");
    init.hash = member(object, "hash");
    init.base_url = member(object, "baseURL");
    return init;
}

void check_match(const UrlPattern& pattern, std::string_view text) {
    // A match that runs past the regular expressions' step limit has no
    // answer either way; there is nothing to compare.
    const auto by_text = pattern.exec(UrlPatternInput(std::string(text)));
    if (!by_text) return;
    const auto url = Url::parse(text);
    if (!url) {
        fuzz::require(!by_text->has_value(), "a text that is no URL matches nothing");
        return;
    }
    const auto by_url = pattern.exec(*url);
    fuzz::require(by_url.ok(), "a URL and its text take the same steps to match");
    const std::optional<UrlPatternResult>& result = *by_url;
    fuzz::require(by_text->has_value() == result.has_value(), "a URL text and its URL match alike");
    fuzz::require(pattern.test(*url) == result.has_value(), "exec and test agree");
    if (!result) return;
    fuzz::require(result->protocol.input == url->scheme(), "the match reports the URL's scheme");
    fuzz::require(result->hostname.input == url->hostname(), "the match reports the URL's host name");
    fuzz::require(result->pathname.input == url->pathname(), "the match reports the URL's path");
    fuzz::require(result->search.input == url->query().value_or(""), "the match reports the URL's query");
    fuzz::require(result->hash.input == url->fragment().value_or(""), "the match reports the URL's fragment");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::vector<std::string_view> lines = fuzz::split_lines(fuzz::as_text(data, size));
    if (lines.size() < 2) return 0;
    const std::string_view options = lines[0];
    const bool dictionary = options.find('d') != std::string_view::npos;
    std::optional<UrlPatternInput> input =
        dictionary ? read_dictionary(lines[1]) : std::optional<UrlPatternInput>(std::string(lines[1]));
    if (!input) return 0;
    std::optional<std::string_view> base;
    if (lines.size() > 2 && !lines[2].empty()) base = lines[2];
    const auto pattern =
        UrlPattern::create(*input, base, {.ignore_case = options.find('i') != std::string_view::npos});
    if (!pattern) return 0;
    (void)pattern->has_regexp_groups();
    for (std::size_t i = 3; i < lines.size(); ++i) check_match(*pattern, lines[i]);
    return 0;
}
