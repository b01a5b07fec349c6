/*
 * Splits the query of a request target into form fields in order, and decodes each name and value
 * the way a form encodes them.
 */
#include "tests/support/e2e_query.h"

#include <algorithm>

#include "brelt/url/percent_encoding.h"

namespace zp_test {
namespace {

// '+' is turned into a space before percent-decoding, so an encoded plus stays a plus: "a+b%2Bc"
// becomes "a b+c".
std::string form_decoded(std::string_view text) {
    std::string spaced(text);
    std::replace(spaced.begin(), spaced.end(), '+', ' ');
    return brelt::url::percent_decode(spaced);
}

}  // namespace

std::vector<std::pair<std::string, std::string>> query_fields(const E2eRequest& request) {
    std::vector<std::pair<std::string, std::string>> fields;
    const std::size_t question = request.target.find('?');
    if (question == std::string::npos) return fields;
    std::string_view rest = std::string_view(request.target).substr(question + 1);
    while (!rest.empty()) {
        const std::string_view field = rest.substr(0, rest.find('&'));
        // min covers the last field, which has no '&' after it.
        rest.remove_prefix(std::min(rest.size(), field.size() + 1));
        // Empty fields, as in "a=1&&b=2" or after a trailing '&', are skipped.
        if (field.empty()) continue;
        const std::size_t equals = field.find('=');
        fields.emplace_back(form_decoded(field.substr(0, equals)),
                            equals == std::string_view::npos ? "" : form_decoded(field.substr(equals + 1)));
    }
    return fields;
}

std::string query_value(const E2eRequest& request, std::string_view name) {
    for (auto& [key, value] : query_fields(request)) {
        // The vector is a temporary, so its value can be moved out.
        if (key == name) return std::move(value);
    }
    return {};
}

}  // namespace zp_test
