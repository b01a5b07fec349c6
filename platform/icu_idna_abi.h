#pragma once
// The part of ICU's C interface for UTS #46 that the system's icu.dll is
// called through: the values and the layout of its structures, which are
// fixed by ICU's stable C ABI. A Linux test holds them against ICU's own
// header.

#include <cstdint>

namespace platform::icu_abi {

constexpr std::uint32_t kCheckBidi = 0x4;
constexpr std::uint32_t kCheckContextJ = 0x8;
constexpr std::uint32_t kNontransitionalToAscii = 0x10;
constexpr std::uint32_t kNontransitionalToUnicode = 0x20;

// Errors that only CheckHyphens or VerifyDnsLength report.
constexpr std::uint32_t kErrorEmptyLabel = 0x1;
constexpr std::uint32_t kErrorLabelTooLong = 0x2;
constexpr std::uint32_t kErrorDomainNameTooLong = 0x4;
constexpr std::uint32_t kErrorLeadingHyphen = 0x8;
constexpr std::uint32_t kErrorTrailingHyphen = 0x10;
constexpr std::uint32_t kErrorHyphen34 = 0x20;

constexpr int kZeroError = 0;
constexpr int kBufferOverflowError = 15;

struct IdnaInfo {
    std::int16_t size;
    std::int8_t is_transitional_different;
    std::int8_t reserved_b3;
    std::uint32_t errors;
    std::int32_t reserved_i2;
    std::int32_t reserved_i3;
};

using OpenUts46 = void* (*)(std::uint32_t options, int* status);
using NameToAsciiUtf8 = std::int32_t (*)(const void* idna, const char* name, std::int32_t length, char* dest,
                                         std::int32_t capacity, IdnaInfo* info, int* status);

}  // namespace platform::icu_abi
