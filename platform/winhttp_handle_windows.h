#pragma once
// WinHTTP's handles (session, connection, request) for the Windows HTTP files
// of this folder only: closed when they go, a request before its connection
// and the connection before its session when declared in that order.

#include <windows.h>
// After windows.h:
#include <winhttp.h>

#include <memory>
#include <type_traits>

namespace platform {

struct WinHttpHandleClose {
    void operator()(HINTERNET handle) const noexcept { ::WinHttpCloseHandle(handle); }
};

using WinHttpHandle = std::unique_ptr<std::remove_pointer_t<HINTERNET>, WinHttpHandleClose>;

}  // namespace platform
