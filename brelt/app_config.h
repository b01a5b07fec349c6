/*
 * Plain aggregates nest into one AppContext: AppConfig carries the app, build and bundle sections,
 * and each WindowEntry names its start page through a PageUrl whose kind decides whether url or
 * path is meaningful. Alongside the configuration sit the identity, icons, command authority,
 * asset table and optional global scripts. The small value types and WindowEntry compare
 * member-wise through defaulted equality, so two whole window entries can be compared; the section
 * records and AppContext define no comparison.
 */
#pragma once
// The framework's configuration records. The application fills them with its
// constants (see config/); the framework acts on them.

#include <array>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "brelt/acl/command_authority.h"
#include "brelt/url/url.h"

namespace brelt {

// The start address of a window.
struct PageUrl {
    // Kind decides which field counts: url for External and CustomProtocol, path for App.
    enum class Kind { External, App, CustomProtocol };
    Kind kind = Kind::App;
    std::optional<url::Url> url;               // External and CustomProtocol
    std::filesystem::path path{"index.html"};  // App

    // The braced {} leaves path empty rather than index.html, so two external pages compare equal
    // when their kinds and URLs do.
    static PageUrl external(url::Url value) { return {Kind::External, std::move(value), {}}; }
    static PageUrl custom_protocol(url::Url value) { return {Kind::CustomProtocol, std::move(value), {}}; }
    // A default-constructed PageUrl equals app("index.html"): kind App, no URL, the same path.
    static PageUrl app(std::filesystem::path value) { return {Kind::App, std::nullopt, std::move(value)}; }

    // Compares kind, url and path, including the field that the kind ignores.
    friend bool operator==(const PageUrl&, const PageUrl&) = default;
};

// The kind name followed by the value's debug form in parentheses, e.g.
// External(Url { scheme: "https", ... }) or App("index.html").
std::string page_url_debug_text(const PageUrl& page);

// Colour channels default to 0 and alpha defaults to 255.
struct Color {
    std::uint8_t red = 0, green = 0, blue = 0, alpha = 255;

    friend bool operator==(const Color&, const Color&) = default;
};

// The margin alternative of WindowEntry::prevent_overflow.
struct PreventOverflowMargin {
    std::uint32_t width = 0;
    std::uint32_t height = 0;

    friend bool operator==(const PreventOverflowMargin&, const PreventOverflowMargin&) = default;
};

struct Position {
    double x = 0;
    double y = 0;

    friend bool operator==(const Position&, const Position&) = default;
};

enum class Theme { Light, Dark };
enum class TitleBarStyle { Visible, Transparent, Overlay };
enum class BackgroundThrottling { Disabled, Suspend, Throttle };
enum class ScrollBarStyle { Default, FluentOverlay };
enum class EffectState { FollowsWindowActiveState, Active, Inactive };

struct WindowEffects {
    std::vector<std::string> effects;
    std::optional<EffectState> state;
    std::optional<double> radius;
    std::optional<Color> color;

    friend bool operator==(const WindowEffects&, const WindowEffects&) = default;
};

// The settings of one window; the defaults are those of an entry that leaves
// the field out.
struct WindowEntry {
    // build_window_on_loop refuses an empty label and one already held by a live window.
    std::string label = "main";
    bool create = true;
    // Turned into the start address when the window is built, together with use_https_scheme.
    PageUrl url = PageUrl::app("index.html");
    std::optional<std::string> user_agent;
    bool drag_drop_enabled = true;
    bool center = false;
    std::optional<double> x;
    std::optional<double> y;
    double width = 800.0;
    double height = 600.0;
    std::optional<double> min_width;
    std::optional<double> min_height;
    std::optional<double> max_width;
    std::optional<double> max_height;
    // Absent, a plain switch, or an explicit width and height margin.
    std::optional<std::variant<bool, PreventOverflowMargin>> prevent_overflow;
    bool resizable = true;
    bool maximizable = true;
    bool minimizable = true;
    bool closable = true;
    std::optional<std::string> title;  // absent: the framework's default title
    bool fullscreen = false;
    bool focus = true;
    bool focusable = true;
    bool transparent = false;
    bool maximized = false;
    bool visible = true;
    bool decorations = true;
    bool always_on_bottom = false;
    bool always_on_top = false;
    bool visible_on_all_workspaces = false;
    bool content_protected = false;
    bool skip_taskbar = false;
    std::optional<std::string> window_classname;
    std::optional<Theme> theme;
    TitleBarStyle title_bar_style = TitleBarStyle::Visible;
    std::optional<Position> traffic_light_position;
    bool hidden_title = false;
    bool accept_first_mouse = false;
    std::optional<std::string> tabbing_identifier;
    std::optional<std::string> additional_browser_args;
    bool shadow = true;
    std::optional<WindowEffects> window_effects;
    bool incognito = false;
    std::optional<std::string> parent;
    std::optional<url::Url> proxy_url;
    bool zoom_hotkeys_enabled = false;
    bool browser_extensions_enabled = false;
    bool use_https_scheme = false;
    std::optional<bool> devtools;
    std::optional<Color> background_color;
    std::optional<BackgroundThrottling> background_throttling;
    bool javascript_disabled = false;
    bool allow_link_preview = true;
    bool disable_input_accessory_view = false;
    std::optional<std::filesystem::path> data_directory;
    std::optional<std::array<std::uint8_t, 16>> data_store_identifier;
    ScrollBarStyle scroll_bar_style = ScrollBarStyle::Default;

    friend bool operator==(const WindowEntry&, const WindowEntry&) = default;
};

struct SecurityPolicy {
    std::optional<std::string> csp;
    std::optional<std::string> dev_csp;
    bool freeze_prototype = false;
    std::optional<std::map<std::string, std::string>> headers;
    std::vector<std::string> capabilities;
    bool asset_protocol_enabled = false;
    std::vector<std::string> asset_protocol_scope;
    std::string pattern = "brownfield";
};

struct AppSection {
    std::vector<WindowEntry> windows;
    SecurityPolicy security;
    std::optional<std::string> tray_icon;  // absent in this client
    bool macos_private_api = false;
    bool with_global_brelt = false;
    bool enable_gtk_app_id = false;
};

// Where the application's own content lives: a URL, a folder or a list of files.
using FrontendDist = std::variant<url::Url, std::filesystem::path, std::vector<std::filesystem::path>>;

struct BuildSection {
    std::optional<url::Url> dev_url;
    // Only the URL alternative reaches the command channel as its frontend URL; a folder or a file
    // list gives none.
    std::optional<FrontendDist> frontend_dist;
    std::optional<std::string> before_dev_command;
    std::optional<std::string> before_build_command;
    std::optional<std::vector<std::string>> features;
    std::vector<std::filesystem::path> additional_watch_folders;
    bool remove_unused_commands = false;
};

struct BundleSection {
    std::vector<std::string> icon;
};

// AppState reads the window entries from here when the loop is ready, and the build section when
// it makes the channel.
struct AppConfig {
    std::optional<std::string> product_name;
    std::optional<std::string> version;
    std::string identifier;
    std::optional<std::string> main_binary_name;
    std::optional<std::string> schema;
    AppSection app;
    BuildSection build;
    BundleSection bundle;
    std::map<std::string, std::string> plugins;
};

struct SemVer {
    std::uint64_t major = 0, minor = 0, patch = 0;
    std::string pre_release;
    std::string build_metadata;
};

struct AppIdentity {
    std::string name;
    SemVer version;
    std::string authors;
    std::string description;
    std::string package_name;
};

// RGBA pixels, not premultiplied, rows from the top. Refers to constant data.
struct WindowIcon {
    // Four bytes per pixel, so a 2 by 3 icon spans 24 bytes of rgba.
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    // Copying the icon, as into each WindowSpec, copies only the view, so the bytes must outlive
    // every window built with it.
    std::span<const std::uint8_t> rgba;
};

// The application's own packaged content; empty in this client.
struct AssetTable {
    // Keyed by path; get looks entries up here.
    std::map<std::string, std::vector<std::uint8_t>> assets;
    std::vector<std::string> global_csp_hashes;
    std::map<std::string, std::vector<std::string>> html_csp_hashes;

    // Null when the path is not a key; otherwise a pointer into the map, valid while that entry
    // and the table last.
    const std::vector<std::uint8_t>* get(std::string_view path) const;
};

struct AppContext {
    AppConfig config;
    AppIdentity identity;
    std::optional<std::vector<std::uint8_t>> app_icon;
    std::optional<WindowIcon> default_window_icon;
    // Holds the permission manifests and the access table.
    acl::CommandAuthority authority;
    AssetTable assets;
    // Each window built gets these after the channel's scripts and before the request's own
    // initialization scripts.
    std::optional<std::vector<std::string>> global_scripts;
};

}  // namespace brelt
