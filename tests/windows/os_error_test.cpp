// The system error text: the system's own message, its line end removed, then
// " (os error N)"; and the two texts for codes the system cannot describe.

#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "platform/os_error.h"
#include "platform/system_message.h"

namespace {

struct Case {
    const char* label;
    int code;
    const char* text;
};

void PrintTo(const Case& value, std::ostream* out) {
    *out << value.label;
}

// The messages as the system gives them, full stop included (the texts of
// wine and Windows agree for these two).
const Case kKnownCodes[] = {
    {"connection_refused", 10061, "Connection refused. (os error 10061)"},
    {"invalid_printer_name", 1801, "Invalid printer name. (os error 1801)"},
};

class KnownCode : public testing::TestWithParam<Case> {};

TEST_P(KnownCode, IsTheSystemMessageInItsFrame) {
    EXPECT_EQ(platform::system_error_text(GetParam().code), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(Windows, KnownCode, testing::ValuesIn(kKnownCodes),
                         [](const testing::TestParamInfo<Case>& param_info) {
                             return std::string(param_info.param.label);
                         });

TEST(SystemMessage, EndsWithoutTheLineBreakTheSystemAppends) {
    for (const int code : {2, 5, 10060, 10061}) {
        const std::string message = platform::system_message(code);
        ASSERT_FALSE(message.empty()) << code;
        EXPECT_NE(message.back(), '\n') << code;
        EXPECT_NE(message.back(), '\r') << code;
        EXPECT_NE(message.back(), ' ') << code;
    }
}

TEST(SystemMessage, CodeWithoutMessageNamesTheLookupError) {
    // Customer-defined codes (bit 29 set) have no message in the system's table.
    const int code = 0x20000123;
    const std::string message = platform::system_message(code);
    EXPECT_EQ(message.rfind("OS Error 536871203 (FormatMessageW() returned error ", 0), 0) << message;
    EXPECT_EQ(message.back(), ')');
    EXPECT_EQ(platform::system_error_text(code), message + " (os error 536871203)");
}

TEST(LastOsError, IsTheThreadsLastErrorValue) {
    ::SetLastError(ERROR_ACCESS_DENIED);
    EXPECT_EQ(platform::last_os_error_code(), 5);
    ::SetLastError(10061);
    EXPECT_EQ(platform::last_system_error_text(), "Connection refused. (os error 10061)");
}

}  // namespace
