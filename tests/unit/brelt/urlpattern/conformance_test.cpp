// The URL Pattern conformance suite of the web-platform-tests, read in place
// from the shared data folder and run case by case the way its own harness
// runs it in a browser.

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "brelt/url/url.h"
#include "brelt/urlpattern/url_pattern.h"
#include "tests/unit/brelt/url/known_failures.h"

namespace brelt::urlpattern {
namespace {

using nlohmann::json;

// Each component by name: in a dictionary, in a pattern and in a result.
struct ComponentAccess {
    std::string_view name;
    std::optional<std::string> UrlPatternInit::*init;
    const std::string& (UrlPattern::*pattern)() const;
    ComponentResult UrlPatternResult::*result;
};

constexpr ComponentAccess kComponents[] = {
    {"protocol", &UrlPatternInit::protocol, &UrlPattern::protocol, &UrlPatternResult::protocol},
    {"username", &UrlPatternInit::username, &UrlPattern::username, &UrlPatternResult::username},
    {"password", &UrlPatternInit::password, &UrlPattern::password, &UrlPatternResult::password},
    {"hostname", &UrlPatternInit::hostname, &UrlPattern::hostname, &UrlPatternResult::hostname},
    {"port", &UrlPatternInit::port, &UrlPattern::port, &UrlPatternResult::port},
    {"pathname", &UrlPatternInit::pathname, &UrlPattern::pathname, &UrlPatternResult::pathname},
    {"search", &UrlPatternInit::search, &UrlPattern::search, &UrlPatternResult::search},
    {"hash", &UrlPatternInit::hash, &UrlPattern::hash, &UrlPatternResult::hash},
};

UrlPatternInit init_of(const json& object) {
    UrlPatternInit init;
    for (const auto& [key, value] : object.items()) {
        if (!value.is_string()) continue;
        if (key == "baseURL") init.base_url = value.get<std::string>();
        for (const ComponentAccess& component : kComponents) {
            if (key == component.name) init.*component.init = value.get<std::string>();
        }
    }
    return init;
}

UrlPatternInput input_of(const json& value) {
    if (value.is_string()) return value.get<std::string>();
    return init_of(value);
}

// The arguments of a call as the bindings resolve the overloads: (input,
// baseURL, options) or (input, options); an argument of the wrong kind is an
// error before the call.
struct Arguments {
    UrlPatternInput input = UrlPatternInit{};
    std::optional<std::string> base_url;
    UrlPatternOptions options;
    bool binding_error = false;
};

// The options' "ignoreCase" (a comparison rather than get<bool>(), which GCC 12
// at -O3 takes for a possible null dereference).
bool ignore_case_of(const json& options) {
    const auto found = options.find("ignoreCase");
    return found != options.end() && *found == json(true);
}

Arguments arguments_of(const json& list, bool with_options) {
    Arguments args;
    if (!list.empty()) args.input = input_of(list[0]);
    if (list.size() >= 2) {
        if (list[1].is_string()) {
            args.base_url = list[1].get<std::string>();
            if (list.size() >= 3) {
                if (!list[2].is_object())
                    args.binding_error = true;
                else if (with_options)
                    args.options.ignore_case = ignore_case_of(list[2]);
            }
        } else if (list.size() >= 3) {
            // (input, baseURL, options) with a dictionary as baseURL turns it
            // into a text and the text in third place is no options object.
            args.binding_error = true;
        } else if (with_options) {
            args.options.ignore_case = ignore_case_of(list[1]);
        }
    }
    return args;
}

bool contains(const json& entry, const char* list, std::string_view component) {
    if (!entry.contains(list)) return false;
    for (const json& item : entry[list]) {
        if (item == component) return true;
    }
    return false;
}

// The pattern string the harness expects for a component the case leaves unstated.
std::string default_expected(const json& entry, std::string_view component) {
    const json& pattern = entry["pattern"];
    std::optional<url::Url> base_url;
    if (!pattern.empty() && pattern[0].is_object() && pattern[0].contains("baseURL")) {
        auto parsed = url::Url::parse(pattern[0]["baseURL"].get<std::string>());
        if (parsed) base_url = std::move(parsed).value();
    } else if (pattern.size() > 1 && pattern[1].is_string()) {
        auto parsed = url::Url::parse(pattern[1].get<std::string>());
        if (parsed) base_url = std::move(parsed).value();
    }
    static const std::map<std::string_view, std::vector<std::string>> kEarlierComponents = {
        {"protocol", {}},
        {"hostname", {"protocol"}},
        {"port", {"protocol", "hostname"}},
        {"username", {}},
        {"password", {}},
        {"pathname", {"protocol", "hostname", "port"}},
        {"search", {"protocol", "hostname", "port", "pathname"}},
        {"hash", {"protocol", "hostname", "port", "pathname", "search"}},
    };
    if (contains(entry, "exactly_empty_components", component)) return "";
    const bool dictionary = !pattern.empty() && pattern[0].is_object();
    if (dictionary && pattern[0].contains(component) && pattern[0][std::string(component)] != "") {
        return pattern[0][std::string(component)].get<std::string>();
    }
    if (dictionary) {
        for (const std::string& earlier : kEarlierComponents.at(component)) {
            if (pattern[0].contains(earlier)) return "*";
        }
    }
    if (base_url && component != "username" && component != "password") {
        if (component == "protocol") return std::string(base_url->scheme());
        if (component == "hostname") return base_url->hostname();
        if (component == "port") return base_url->port_text();
        if (component == "pathname") return base_url->pathname();
        if (component == "search") return std::string(base_url->query().value_or(""));
        return std::string(base_url->fragment().value_or(""));
    }
    return "*";
}

bool same_input(const UrlPatternInput& actual, const json& expected) {
    if (const auto* text = std::get_if<std::string>(&actual))
        return expected.is_string() && expected == *text;
    if (!expected.is_object()) return false;
    const UrlPatternInit& actual_init = std::get<UrlPatternInit>(actual);
    for (const ComponentAccess& component : kComponents) {
        const std::string name(component.name);
        const std::optional<std::string>& value = actual_init.*component.init;
        if (value.has_value() != expected.contains(name)) return false;
        if (value && expected[name] != *value) return false;
    }
    return true;
}

// Empty when the case passes; otherwise what differs.
std::string run_case(const json& entry) {
    const Arguments pattern_args = arguments_of(entry["pattern"], true);
    const bool expect_error = entry.contains("expected_obj") && entry["expected_obj"] == "error";
    auto pattern = pattern_args.binding_error
                       ? core::Result<UrlPattern>(core::make_error("binding error"))
                       : UrlPattern::create(pattern_args.input, pattern_args.base_url, pattern_args.options);
    if (expect_error) return pattern ? "pattern compiled but should fail" : "";
    if (!pattern) return "pattern failed: " + pattern.error();

    const json expected_obj = entry.value("expected_obj", json::object());
    for (const ComponentAccess& component : kComponents) {
        const std::string name(component.name);
        const std::string expected = expected_obj.contains(name) ? expected_obj[name].get<std::string>()
                                                                 : default_expected(entry, name);
        const std::string& actual = ((*pattern).*component.pattern)();
        if (actual != expected) {
            return "pattern " + name + " is \"" + actual + "\", expected \"" + expected + "\"";
        }
    }
    if (!entry.contains("inputs")) return "";

    const Arguments input_args = arguments_of(entry["inputs"], false);
    auto matched = input_args.binding_error
                       ? core::Result<std::optional<UrlPatternResult>>(core::make_error("binding"))
                       : pattern->exec(input_args.input, input_args.base_url);
    const json& expected_match = entry["expected_match"];
    if (expected_match == "error") return matched ? "match succeeded but should fail" : "";
    if (!matched) return "match failed: " + matched.error();
    if (expected_match.is_null()) return matched->has_value() ? "matched but should not" : "";
    if (!matched->has_value()) return "did not match";
    const UrlPatternResult& result = **matched;

    const json& expected_inputs =
        expected_match.contains("inputs") ? expected_match["inputs"] : entry["inputs"];
    if (result.inputs.size() != expected_inputs.size()) return "result inputs differ in number";
    for (std::size_t index = 0; index < result.inputs.size(); ++index) {
        if (!same_input(result.inputs[index], expected_inputs[index])) return "result inputs differ";
    }
    for (const ComponentAccess& component : kComponents) {
        const std::string name(component.name);
        std::string expected_input;
        std::map<std::string, std::optional<std::string>> expected_groups;
        if (expected_match.contains(name)) {
            const json& object = expected_match[name];
            expected_input = object["input"].get<std::string>();
            for (const auto& [group, value] : object["groups"].items()) {
                expected_groups[group] =
                    value.is_null() ? std::nullopt : std::optional(value.get<std::string>());
            }
        } else if (!contains(entry, "exactly_empty_components", name)) {
            expected_groups["0"] = "";
        }
        const ComponentResult& actual = result.*component.result;
        const std::map<std::string, std::optional<std::string>> actual_groups(actual.groups.begin(),
                                                                              actual.groups.end());
        if (actual.input != expected_input) {
            return "result " + name + " input is \"" + actual.input + "\", expected \"" + expected_input +
                   "\"";
        }
        if (actual_groups != expected_groups) return "result " + name + " groups differ";
    }
    return "";
}

// Cases that are known not to pass, by case_key, each with its reason.
const std::set<std::string>& known_failures() {
    static const std::set<std::string> keys = {};
    return keys;
}

// The pattern and the inputs of a case, as the suite writes them: unique in it.
std::string case_key(const json& entry) {
    return entry["pattern"].dump() + " inputs " + entry.value("inputs", json::array()).dump();
}

TEST(UrlPatternConformance, EveryCasePassesButTheKnownFailures) {
    std::ifstream file(std::string(ZP_SHARED_DIR) + "/data/wpt-urlpattern/urlpatterntestdata.json");
    ASSERT_TRUE(file) << "conformance data not found under " << ZP_SHARED_DIR;
    const json data = json::parse(file, nullptr, /*allow_exceptions=*/false);
    ASSERT_TRUE(data.is_array());
    ASSERT_FALSE(data.empty());

    conformance::KnownFailures outcome(known_failures());
    for (const json& entry : data) outcome.record(case_key(entry), run_case(entry));
    std::cout << "URL pattern conformance: " << outcome.passed() << " of " << outcome.cases()
              << " cases pass\n";
    EXPECT_EQ(outcome.regressions(), "") << "cases outside the known-failure list fail";
    EXPECT_EQ(outcome.no_longer_failing(), "") << "listed as known failures, but they pass: take them off";
}

}  // namespace
}  // namespace brelt::urlpattern
