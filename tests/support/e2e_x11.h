#pragma once
// Looking at the windows on the test's X display (DISPLAY): find a client's
// windows by title or process id, read geometry, decorations, stacking, focus,
// full screen and map state as the window manager sees them, take screenshots
// as pixels, and send input through the XTEST extension.

#include <sys/types.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"

namespace zp_test {

using XWindowId = unsigned long;

struct XWindowInfo {
    XWindowId id = 0;  // the client's own window (not the window manager's frame)
    std::string title;
    std::optional<pid_t> pid;  // _NET_WM_PID
    bool viewable = false;     // mapped, with every ancestor mapped
    // The client area, in root-window coordinates.
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    // _MOTIF_WM_HINTS asks for no decorations.
    bool undecorated = false;
    // _NET_FRAME_EXTENTS (left, right, top, bottom) when the manager set them.
    std::optional<std::array<long, 4>> frame_extents;
    // _NET_WM_STATE atoms.
    bool above = false;
    bool below = false;
    bool fullscreen = false;
    bool maximized = false;
    bool hidden = false;
    // Placed by the client itself, past the window manager: menus, tooltips.
    bool override_redirect = false;
};

struct Rgb {
    std::uint8_t red = 0, green = 0, blue = 0;
    friend bool operator==(const Rgb&, const Rgb&) = default;
};

struct Screenshot {
    int width = 0;
    int height = 0;
    std::vector<Rgb> pixels;  // rows from the top
    // The root-window place of the first pixel (0, 0 for the whole screen);
    // at() and count() take root coordinates.
    int left = 0;
    int top = 0;
    Rgb at(int x, int y) const {
        return pixels.at(static_cast<std::size_t>(y - top) * width + static_cast<std::size_t>(x - left));
    }
    // How many pixels of the rectangle are within tolerance of colour.
    std::size_t count(Rgb colour, int x, int y, int width, int height, int tolerance = 8) const;
};

class XSession {
public:
    // Opens DISPLAY; fails when no X server answers.
    static core::Result<std::unique_ptr<XSession>> open();
    ~XSession();
    XSession(const XSession&) = delete;
    XSession& operator=(const XSession&) = delete;

    int screen_width() const;
    int screen_height() const;

    // Every client window that has a title, mapped or not.
    std::vector<XWindowInfo> windows();
    std::optional<XWindowInfo> find_by_title(std::string_view title);
    std::vector<XWindowInfo> find_by_pid(pid_t pid);
    std::optional<XWindowInfo> info(XWindowId window);
    // Polls until match accepts a window; the last window seen when it did.
    std::optional<XWindowInfo> wait_for_window(const std::function<bool(const XWindowInfo&)>& match,
                                               std::chrono::milliseconds timeout);
    // Polls until condition holds for the current state of window.
    bool wait_until(XWindowId window, const std::function<bool(const XWindowInfo&)>& condition,
                    std::chrono::milliseconds timeout);
    // Polls until the window's place and size have stayed the same for a few
    // polls in a row (the window manager sizes, then places a window); the
    // settled state, or nothing on time-out.
    std::optional<XWindowInfo> wait_until_settled(XWindowId window, std::chrono::milliseconds timeout);
    // Polls until window is destroyed or unmapped.
    bool wait_until_gone(XWindowId window, std::chrono::milliseconds timeout);

    // The menus on screen: mapped override-redirect windows, such as the one
    // a menu bar drops. Their titles are empty.
    std::vector<XWindowInfo> popups();
    // Clicks at (x, y) until a menu is on screen and returns it; clicks again
    // while none came, since a click sent while the window manager is busy
    // with the window can be lost. Nothing when no menu came by the deadline.
    std::optional<XWindowInfo> click_for_popup(int x, int y, std::chrono::milliseconds timeout);

    // The window manager's active window (_NET_ACTIVE_WINDOW), else the input
    // focus, as a client window.
    std::optional<XWindowId> active_window();
    // Client windows from the bottom to the top (_NET_CLIENT_LIST_STACKING).
    std::vector<XWindowId> stacking_order();

    // The root window's pixels (or a rectangle of them).
    core::Result<Screenshot> screenshot();
    // A rectangle of the root window, clipped to the screen: cheaper to take
    // where a test samples the screen often.
    core::Result<Screenshot> screenshot(int x, int y, int width, int height);
    // Polls screenshots until accept takes one; nothing on time-out.
    std::optional<Screenshot> wait_for_screen(const std::function<bool(const Screenshot&)>& accept,
                                              std::chrono::milliseconds timeout);

    // Input through XTEST: a left click at root coordinates, and a key chord
    // such as "ctrl+r" or "F11".
    core::Result<void> click(int x, int y);
    core::Result<void> key(std::string_view chord);

private:
    struct Impl;
    explicit XSession(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

}  // namespace zp_test
