// The URL parser against the web-platform-tests URL parsing cases, read in
// place from the shared conformance data.

#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "brelt/url/url.h"
#include "tests/unit/brelt/url/known_failures.h"

#ifdef _WIN32
#include "core/ascii.h"
#include "platform/idna_windows.h"
#endif

namespace {

using nlohmann::json;

// Cases that are known not to pass, by case_key, each with its reason. Keep
// this short: the test also fails when more than 2% fail.
const std::set<std::string>& known_failures() {
    static const std::set<std::string> keys = {};
    return keys;
}

// Where the system's IDNA is IdnToAscii rather than UTS #46, the cases whose
// host goes through IDNA (non-ASCII, percent-encoded or "xn--" labels) may come
// out as IDNA2008 has them: they are counted, and shown, but not held to the
// suite. Every other case still is.
bool idna_may_differ(const json& test) {
#ifdef _WIN32
    if (platform::system_idna_is_uts46()) return false;
    const std::string input = core::ascii_lowercase(test.at("input").get<std::string>());
    if (input.find("xn--") != std::string::npos || input.find('%') != std::string::npos) return true;
    for (const char c : input) {
        if (static_cast<unsigned char>(c) >= 0x80) return true;
    }
    return false;
#else
    (void)test;
    return false;
#endif
}

json load_cases() {
    const std::string path = std::string(ZP_SHARED_DIR) + "/data/wpt-url/urltestdata.json";
    std::ifstream file(path);
    if (!file) return json();
    return json::parse(file, nullptr, false);
}

struct CaseResult {
    bool passed = true;
    std::string detail;
};

void compare(CaseResult& result, const char* field, const std::string& actual, const json& expected) {
    if (actual == expected.get<std::string>()) return;
    result.passed = false;
    result.detail +=
        std::string(" ") + field + "=\"" + actual + "\" (expected \"" + expected.get<std::string>() + "\")";
}

CaseResult run_case(const json& test) {
    CaseResult result;
    const std::string input = test.at("input").get<std::string>();
    const bool expect_failure = test.value("failure", false);
    std::optional<brelt::url::Url> base;
    if (!test.at("base").is_null()) {
        auto parsed_base = brelt::url::Url::parse(test.at("base").get<std::string>());
        if (!parsed_base) {
            // A base that does not parse makes the whole construction fail.
            result.passed = expect_failure;
            result.detail = " base failed to parse";
            return result;
        }
        base = std::move(parsed_base).value();
    }
    const auto url = brelt::url::Url::parse(input, base ? &*base : nullptr);
    if (expect_failure) {
        if (url) {
            result.passed = false;
            result.detail = " parsed as \"" + url->href() + "\" but should fail";
        }
        return result;
    }
    if (!url) {
        result.passed = false;
        result.detail = " failed: " + url.error();
        return result;
    }
    compare(result, "href", url->href(), test.at("href"));
    compare(result, "protocol", url->protocol(), test.at("protocol"));
    compare(result, "username", std::string(url->username()), test.at("username"));
    compare(result, "password", std::string(url->password()), test.at("password"));
    compare(result, "host", url->host_and_port(), test.at("host"));
    compare(result, "hostname", url->hostname(), test.at("hostname"));
    compare(result, "port", url->port_text(), test.at("port"));
    compare(result, "pathname", url->pathname(), test.at("pathname"));
    compare(result, "search", url->search(), test.at("search"));
    compare(result, "hash", url->hash(), test.at("hash"));
    if (test.contains("origin")) compare(result, "origin", url->origin(), test.at("origin"));
    return result;
}

std::vector<json> object_cases(const json& all) {
    std::vector<json> cases;
    for (const json& entry : all) {
        if (entry.is_object()) cases.push_back(entry);
    }
    return cases;
}

// The input and the base of a case: unique in the suite.
std::string case_key(const json& test) {
    return "input " + test.at("input").dump() + " base " + test.at("base").dump();
}

TEST(UrlConformance, WptUrlTestData) {
    const json all = load_cases();
    ASSERT_TRUE(all.is_array()) << "cannot read urltestdata.json under " << ZP_SHARED_DIR;
    const std::vector<json> cases = object_cases(all);
    ASSERT_FALSE(cases.empty());

    conformance::KnownFailures outcome(known_failures());
    std::size_t idna_differences = 0;
    for (const json& test : cases) {
        const CaseResult result = run_case(test);
        if (!result.passed && idna_may_differ(test)) {
            ++idna_differences;
            std::cout << "IDNA differs: " << case_key(test) << ":" << result.detail << "\n";
            continue;
        }
        outcome.record(case_key(test), result.passed ? std::string() : result.detail);
    }
    std::cout << "URL conformance: " << outcome.passed() << " of " << outcome.cases() + idna_differences
              << " cases pass\n";
    EXPECT_EQ(outcome.regressions(), "") << "cases outside the known-failure list fail";
    EXPECT_EQ(outcome.no_longer_failing(), "") << "listed as known failures, but they pass: take them off";
    EXPECT_LE((outcome.cases() - outcome.passed()) * 50, outcome.cases()) << "more than 2% of the cases fail";
}

// Serialising and parsing again changes nothing.
TEST(UrlConformance, SerialisationIsStable) {
    const json all = load_cases();
    ASSERT_TRUE(all.is_array());
    std::ostringstream report;
    for (const json& test : object_cases(all)) {
        if (test.value("failure", false) || !test.at("base").is_null()) continue;
        const auto url = brelt::url::Url::parse(test.at("input").get<std::string>());
        if (!url) continue;
        const auto again = brelt::url::Url::parse(url->href());
        if (!again || again->href() != url->href()) report << "  " << url->href() << "\n";
    }
    EXPECT_TRUE(report.str().empty()) << "serialisations that do not parse back to themselves:\n"
                                      << report.str();
}

}  // namespace
