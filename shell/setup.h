#pragma once
// The set-up hook: the splash window, the hidden main window with its menu,
// bridge script and navigation hook, and the splash-closer.

#include <chrono>

#include "brelt/app.h"

namespace shell {

inline constexpr std::chrono::milliseconds kSplashDelay{2500};

core::Result<void> setup_shell(const brelt::AppHandle& app);

// Closes the splash window, then shows and focuses the main window.
void close_splash_and_show_main(const brelt::WebviewWindow& splash, const brelt::WebviewWindow& main);

}  // namespace shell
