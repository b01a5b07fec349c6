#pragma once
// The web view's browser start-up switches. The web view reads them from the
// environment when its browser process starts; a web view without such
// switches follows those it has a counterpart for.

#include <string_view>

namespace brelt {

inline constexpr std::string_view kBrowserArgumentsVariable = "WEBVIEW2_ADDITIONAL_BROWSER_ARGUMENTS";

// True when the switches (separated by white space) turn drawing on the GPU
// off: "--disable-gpu" or "--disable-gpu-compositing".
bool browser_arguments_disable_gpu(std::string_view arguments);

}  // namespace brelt
