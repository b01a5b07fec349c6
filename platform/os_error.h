#pragma once
// The system error text: the system's message for an error code, then
// " (os error N)", for example "Connection refused (os error 111)".

#include <string>
#include <string_view>

namespace platform {

// The calling thread's last error code (errno on Linux). Read it right after
// the failing call, before anything else can overwrite it.
int last_os_error_code();

std::string system_error_text(int code);

// system_error_text of last_os_error_code().
std::string last_system_error_text();

// " (os error N)", the end of every system error text (system_message.h has
// the message before it). The code is decimal, or as its caller writes it
// (COM's results in hexadecimal).
std::string os_error_suffix(int code);
std::string os_error_suffix(std::string_view code);

}  // namespace platform
