#pragma once
// The client's build-time identity and window values.

#include <string_view>

namespace config {

inline constexpr std::string_view PRODUCT_NAME = "Zelpo Parvel";
inline constexpr std::string_view VERSION_TEXT = "0.1.0";
inline constexpr std::string_view IDENTIFIER = "com.zelpo.parvel.app";
inline constexpr std::string_view AUTHORS = "Zelpo";
inline constexpr std::string_view DESCRIPTION = "Zelpo Parvel - cliente de escritorio Brelt";
inline constexpr std::string_view PACKAGE_NAME = "zelpo-parvel-app";

inline constexpr std::string_view MAIN_WINDOW_LABEL = "main";
inline constexpr std::string_view MAIN_WINDOW_TITLE = "Zelpo Parvel";
inline constexpr double MAIN_WINDOW_WIDTH = 1200.0;
inline constexpr double MAIN_WINDOW_HEIGHT = 800.0;
// The version in the last token is the bridge's, not the package version.
inline constexpr std::string_view MAIN_WINDOW_USER_AGENT =
    "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) "
    "Chrome/131.0.0.0 Safari/537.36 zelpo-parvel-app/1.0";

inline constexpr std::string_view BUNDLE_ICONS[] = {
    "icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png", "icons/icon.icns", "icons/icon.ico",
};

}  // namespace config
