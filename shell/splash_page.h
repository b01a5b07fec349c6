#pragma once

#include <string_view>

#include "brelt/app.h"

namespace shell {

inline constexpr std::string_view kSplashUrl = "splash://index";

// The splash window's one self-contained page: black, the application icon,
// the product name and "Iniciando...". No script; the icon is inline.
extern const std::string_view SPLASH_PAGE_HTML;

// Answers every request of the "splash" scheme with the page, whatever it asks.
void serve_splash_page(const brelt::AppHandle& app, const brelt::channel::HttpRequest& request,
                       brelt::channel::HttpResponder responder);

}  // namespace shell
