// The values through which the Windows build calls the system's ICU are
// ICU's own: held here against ICU's header.

#include "platform/icu_idna_abi.h"

#include <gtest/gtest.h>
#include <unicode/uidna.h>

#include <cstddef>

namespace icu_values = platform::icu_abi;

static_assert(icu_values::kCheckBidi == UIDNA_CHECK_BIDI);
static_assert(icu_values::kCheckContextJ == UIDNA_CHECK_CONTEXTJ);
static_assert(icu_values::kNontransitionalToAscii == UIDNA_NONTRANSITIONAL_TO_ASCII);
static_assert(icu_values::kNontransitionalToUnicode == UIDNA_NONTRANSITIONAL_TO_UNICODE);
static_assert(icu_values::kErrorEmptyLabel == UIDNA_ERROR_EMPTY_LABEL);
static_assert(icu_values::kErrorLabelTooLong == UIDNA_ERROR_LABEL_TOO_LONG);
static_assert(icu_values::kErrorDomainNameTooLong == UIDNA_ERROR_DOMAIN_NAME_TOO_LONG);
static_assert(icu_values::kErrorLeadingHyphen == UIDNA_ERROR_LEADING_HYPHEN);
static_assert(icu_values::kErrorTrailingHyphen == UIDNA_ERROR_TRAILING_HYPHEN);
static_assert(icu_values::kErrorHyphen34 == UIDNA_ERROR_HYPHEN_3_4);
static_assert(icu_values::kZeroError == U_ZERO_ERROR);
static_assert(icu_values::kBufferOverflowError == U_BUFFER_OVERFLOW_ERROR);
static_assert(sizeof(icu_values::IdnaInfo) == sizeof(UIDNAInfo));
static_assert(offsetof(icu_values::IdnaInfo, errors) == offsetof(UIDNAInfo, errors));

namespace {

// The same call through ICU with the Windows build's values and structure.
TEST(IcuIdnaAbi, ACallWithTheseValuesConvertsLikeIcu) {
    UErrorCode status = U_ZERO_ERROR;
    UIDNA* idna = uidna_openUTS46(
        icu_values::kCheckBidi | icu_values::kCheckContextJ | icu_values::kNontransitionalToAscii, &status);
    ASSERT_TRUE(U_SUCCESS(status));
    icu_values::IdnaInfo info{static_cast<std::int16_t>(sizeof(icu_values::IdnaInfo)), 0, 0, 0, 0, 0};
    char out[64];
    const std::int32_t length = uidna_nameToASCII_UTF8(idna, "fa\xC3\x9F.example", -1, out, sizeof out,
                                                       reinterpret_cast<UIDNAInfo*>(&info), &status);
    uidna_close(idna);
    ASSERT_TRUE(U_SUCCESS(status));
    EXPECT_EQ(info.errors, 0u);
    EXPECT_EQ(std::string(out, static_cast<std::size_t>(length)), "xn--fa-hia.example");
}

}  // namespace
