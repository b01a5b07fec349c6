/*
 * Enters COM on the calling thread and turns failed COM results into error text. ComScope::enter
 * records whether this thread's initialisation must be undone, and the destructor calls
 * CoUninitialize only then. com_error_text takes the imaging component's own reason when it has
 * one, else the system message table's, and appends the code in hexadecimal.
 */
#include "platform/com_windows.h"

#include <wincodec.h>

#include <cstdio>
#include <string>

#include "platform/os_error.h"
#include "platform/system_message.h"

namespace platform {
namespace {

// The imaging component's codes, which the system's message table may lack.
const char* imaging_reason(HRESULT result) {
    // Returns nullptr for any code not named here, which makes com_error_text fall back to the
    // system message table.
    switch (result) {
        case WINCODEC_ERR_COMPONENTNOTFOUND:
            return "no decoder for this format is installed";
        case WINCODEC_ERR_UNKNOWNIMAGEFORMAT:
            return "the data is in no format the decoder knows";
        case WINCODEC_ERR_BADIMAGE:
            return "the image data is damaged";
        case WINCODEC_ERR_BADHEADER:
            return "the image header is damaged";
        case WINCODEC_ERR_FRAMEMISSING:
            return "the file holds no image";
        case WINCODEC_ERR_STREAMREAD:
        case WINCODEC_ERR_STREAMNOTAVAILABLE:
            return "the file is truncated";
        case WINCODEC_ERR_UNSUPPORTEDPIXELFORMAT:
        case WINCODEC_ERR_UNSUPPORTEDOPERATION:
            return "the pixels cannot be converted to the requested format";
        case WINCODEC_ERR_PROPERTYNOTFOUND:
            return "the metadata item is missing";
        case WINCODEC_ERR_VALUEOUTOFRANGE:
            return "a value is out of range";
        case E_OUTOFMEMORY:
            return "out of memory";
        default:
            return nullptr;
    }
}

}  // namespace

core::Result<ComScope> ComScope::enter() {
    const HRESULT result = ::CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    // A thread that is in a single-threaded apartment already can use COM as it is.
    if (result == RPC_E_CHANGED_MODE) return ComScope(false);
    // Any other failure yields no ComScope at all, so nothing is left to uninitialise.
    if (FAILED(result)) return core::make_error(com_error_text("CoInitializeEx", result));
    // S_FALSE (already initialised) counts too: each success is undone once.
    return ComScope(true);
}

ComScope::~ComScope() {
    if (uninitialise_) ::CoUninitialize();
}

std::string com_error_text(const char* step, HRESULT result) {
    const char* known = imaging_reason(result);
    const std::string reason =
        known != nullptr ? std::string(known) : system_message(static_cast<int>(result));
    char code[16];
    // Sixteen bytes hold "0x", eight hex digits and the terminator. E_OUTOFMEMORY, for example,
    // prints as "0x8007000E" after the reason "out of memory".
    std::snprintf(code, sizeof code, "0x%08lX", static_cast<unsigned long>(result));
    return std::string(step) + ": " + reason + os_error_suffix(code);
}

}  // namespace platform
