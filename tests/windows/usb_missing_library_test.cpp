// Without libusb-1.0.dll (this program's folder has none, nor has the system)
// the client still starts, and USB answers that it is not supported. The
// tests run in the folder of the fake DLL: a DLL in the current folder is
// not taken either.

#include <windows.h>

#include <gtest/gtest.h>

#include "platform/usb_api.h"

namespace {

TEST(UsbWithoutLibusbDll, InitialisationFailsAsNotSupported) {
    ASSERT_EQ(::GetModuleHandleW(L"libusb-1.0.dll"), nullptr);
    platform::UsbApi& usb = platform::system_usb_api();
    platform::UsbContext* context = reinterpret_cast<platform::UsbContext*>(&usb);  // overwritten
    // The printing layer answers this code as its USB initialisation failure:
    // "Error inicializando USB: Operation not supported or unimplemented on this platform".
    EXPECT_EQ(usb.init(&context), platform::usb_error::kNotSupported);
    EXPECT_EQ(context, nullptr);
    EXPECT_EQ(::GetModuleHandleW(L"libusb-1.0.dll"), nullptr);
    // Asking again gives the same answer: nothing is half loaded.
    EXPECT_EQ(usb.init(&context), platform::usb_error::kNotSupported);
}

}  // namespace
