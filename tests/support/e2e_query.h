#pragma once
// The query of a request to the end-to-end site, read as a form writes it.

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tests/support/e2e_server.h"

namespace zp_test {

// The fields of the request's query in order, "+" read as a space and each
// %XX as its byte; a field without "=" has an empty value.
std::vector<std::pair<std::string, std::string>> query_fields(const E2eRequest& request);
// The value of the first field of that name; empty when there is none.
std::string query_value(const E2eRequest& request, std::string_view name);

}  // namespace zp_test
