#pragma once
// The web view's browser start-up switches, read by the browser process from
// the environment when it starts.

#include <string>
#include <string_view>

#include "brelt/browser_arguments.h"

namespace shell {

inline constexpr std::string_view kBrowserArgumentsVariable = brelt::kBrowserArgumentsVariable;

inline constexpr std::string_view DEFAULT_BROWSER_ARGUMENTS =
    "--disable-gpu --disable-gpu-compositing --disable-software-rasterizer "
    "--disable-features=CalculateNativeWinOcclusion,UseChromeOSDirectVideoDecoder,RendererCodeIntegrity,"
    "HardwareMediaKeyHandling --no-zygote";

// Sets the variable to DEFAULT_BROWSER_ARGUMENTS when it is absent and keeps
// any value (the empty text included) otherwise. Returns the debug-log line
// that reports what happened.
std::string apply_default_browser_arguments();

}  // namespace shell
