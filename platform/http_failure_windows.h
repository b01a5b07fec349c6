#pragma once
// The failure texts of the WinHTTP download, for the Windows HTTP files of
// this folder only: a kind's words (http_failure_text), then what happened.

#include <windows.h>

#include <string>
#include <string_view>

#include "platform/http_get.h"

namespace platform {

// "{words of the kind}: {detail}".
std::string failure_text(HttpFailure failure, std::string_view detail);

// The text of a failed WinHTTP call: the system error text of its code,
// after the words of the kind it stands for, if any. Closed connections are
// a body cut short once the body is being read.
std::string winhttp_error_text(DWORD code, HttpGetStage stage);

}  // namespace platform
