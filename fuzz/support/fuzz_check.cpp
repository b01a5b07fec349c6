/*
 * Prints a broken property on standard error, then aborts; a property that holds does nothing.
 */
#include "fuzz/support/fuzz_check.h"

#include <cstdio>
#include <cstdlib>

namespace fuzz {

void require(bool holds, std::string_view what) {
    if (holds) return;
    std::fprintf(stderr, "fuzz property broken: %.*s\n", static_cast<int>(what.size()), what.data());
    std::abort();
}

}  // namespace fuzz
