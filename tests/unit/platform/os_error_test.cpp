// The frame of every system error text, " (os error N)": built once, for the
// system's messages, the spooler's and COM's.

#include <gtest/gtest.h>

#include <cerrno>
#include <climits>
#include <string>

#include "platform/os_error.h"
#include "platform/spooler_api.h"

namespace {

struct CodeCase {
    int code;
    const char* text;
};

TEST(OsErrorSuffix, WritesTheCodeInDecimalOrAsGiven) {
    const CodeCase numbers[] = {
        {0, " (os error 0)"},
        {111, " (os error 111)"},
        {-3, " (os error -3)"},
        {INT_MAX, " (os error 2147483647)"},
        {INT_MIN, " (os error -2147483648)"},
    };
    for (const auto& [code, text] : numbers) EXPECT_EQ(platform::os_error_suffix(code), text) << code;
    EXPECT_EQ(platform::os_error_suffix("0x88982F50"), " (os error 0x88982F50)");
}

TEST(OsErrorSuffix, EndsTheSpoolersText) {
    EXPECT_EQ(platform::spooler_error_text({1722, "The RPC server is unavailable."}),
              "The RPC server is unavailable. (os error 1722)");
    EXPECT_EQ(platform::spooler_error_text({1030, "client-error-not-found"}),
              "client-error-not-found (os error 1030)");
    EXPECT_EQ(platform::spooler_error_text({}), " (os error 0)");
}

// The system's own message before the frame, as each system words it.
TEST(SystemErrorText, IsTheSystemsMessageInTheFrame) {
#ifdef _WIN32
    const CodeCase known[] = {
        {10061, "Connection refused. (os error 10061)"},
        {1801, "Invalid printer name. (os error 1801)"},
    };
#else
    const CodeCase known[] = {
        {ECONNREFUSED, "Connection refused (os error 111)"},
        {ENOENT, "No such file or directory (os error 2)"},
        {EPIPE, "Broken pipe (os error 32)"},
    };
#endif
    for (const auto& [code, text] : known) EXPECT_EQ(platform::system_error_text(code), text) << code;
}

}  // namespace
