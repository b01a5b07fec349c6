// The texts of libusb's error codes, in libusb's own words.

#include <gtest/gtest.h>

#include <utility>

#include "platform/usb_api.h"

namespace {

// Each row pairs a libusb error code with the exact text usb_error_text must return; -99 and the
// codes outside -1..-12 (-13, -98, -100) all expect the same "Other error".
TEST(UsbErrorText, EveryLibraryErrorHasItsText) {
    const std::pair<int, const char*> table[] = {
        {-1, "Input/Output Error"},
        {-2, "Invalid parameter"},
        {-3, "Access denied (insufficient permissions)"},
        {-4, "No such device (it may have been disconnected)"},
        {-5, "Entity not found"},
        {-6, "Resource busy"},
        {-7, "Operation timed out"},
        {-8, "Overflow"},
        {-9, "Pipe error"},
        {-10, "System call interrupted (perhaps due to signal)"},
        {-11, "Insufficient memory"},
        {-12, "Operation not supported or unimplemented on this platform"},
        {-99, "Other error"},
        {-13, "Other error"},
        {-98, "Other error"},
        {-100, "Other error"},
    };
    // The code goes into the failure message because several rows share one text, so the text
    // alone would not show which row failed.
    for (const auto& [code, text] : table) EXPECT_EQ(platform::usb_error_text(code), text) << code;
}

}  // namespace
