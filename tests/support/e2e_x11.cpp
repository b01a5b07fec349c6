/*
 * Connects to the X display named by DISPLAY to inspect windows, take screenshots and send fake
 * input through the XTest extension. Impl holds the display connection and the root window. Its
 * helpers read window properties into Property holders, list client windows from the window
 * manager's _NET_CLIENT_LIST (or, when there is none, the titled top-level children of root), and
 * turn a window into an XWindowInfo. Each public wait asks the server again every kPollInterval
 * until its condition holds or the deadline passes. open installs an X error handler for the whole
 * process that ignores every error, so failures show only in return values.
 */
#include "tests/support/e2e_x11.h"

#include <algorithm>
#include <cstdlib>
#include <thread>

// Xlib last: its macros (None, Bool, Status) clash with other headers.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

namespace zp_test {
namespace {

using Clock = std::chrono::steady_clock;
// Pause between polls in every wait here except wait_until_settled, which has its own interval.
constexpr std::chrono::milliseconds kPollInterval{50};

// Windows vanish while they are looked at; such errors are expected.
int ignore_x_errors(Display*, XErrorEvent*) {
    // Returning 0 makes Xlib carry on instead of printing the error and exiting.
    return 0;
}

// Owns the buffer that XGetWindowProperty allocates, and frees it when the holder goes out of
// scope.
struct Property {
    Atom type = 0;
    int format = 0;
    unsigned long count = 0;
    unsigned char* data = nullptr;
    ~Property() {
        if (data != nullptr) XFree(data);
    }
};

bool read_property(Display* display, Window window, Atom name, Atom type, Property& out) {
    unsigned long remaining = 0;
    // Asks for up to 1 << 20 32-bit units and ignores whatever remains, so a longer property is
    // read only in part. When the type does not match, no data is returned, and the result is
    // false.
    const int status = XGetWindowProperty(display, window, name, 0, 1 << 20, False, type, &out.type,
                                          &out.format, &out.count, &remaining, &out.data);
    return status == Success && out.data != nullptr && out.count > 0;
}

// Format-32 properties come back as arrays of long, whatever long's size.
const long* longs(const Property& property) {
    return reinterpret_cast<const long*>(property.data);
}

// Counts the zero bits below the lowest set bit of the mask: 0xff00 gives 8, and 0 gives 0.
int shift_of(unsigned long mask) {
    int shift = 0;
    while (mask != 0 && (mask & 1) == 0) {
        mask >>= 1;
        ++shift;
    }
    return shift;
}

}  // namespace

std::size_t Screenshot::count(Rgb colour, int rect_left, int rect_top, int rect_width, int rect_height,
                              int tolerance) const {
    std::size_t matching = 0;
    // The loops run in screen coordinates over the overlap of the rectangle and the shot. For a
    // shot with left 0 and width 100, a rectangle with left 90 and width 20 covers x = 90 to 99. A
    // pixel matches when each of its channels is within tolerance of the colour, bounds included.
    for (int y = std::max(top, rect_top); y < std::min(top + height, rect_top + rect_height); ++y) {
        for (int x = std::max(left, rect_left); x < std::min(left + width, rect_left + rect_width); ++x) {
            const Rgb pixel = at(x, y);
            if (std::abs(pixel.red - colour.red) <= tolerance &&
                std::abs(pixel.green - colour.green) <= tolerance &&
                std::abs(pixel.blue - colour.blue) <= tolerance) {
                ++matching;
            }
        }
    }
    return matching;
}

struct XSession::Impl {
    Display* display = nullptr;
    Window root = 0;

    // Passing False for only_if_exists creates the atom when it does not exist yet.
    Atom atom(const char* name) const { return XInternAtom(display, name, False); }

    // Returns an empty list when the property is missing or is not 32-bit.
    std::vector<Window> client_list(const char* property_name) const {
        std::vector<Window> windows;
        Property list;
        if (read_property(display, root, atom(property_name), XA_WINDOW, list) && list.format == 32) {
            for (unsigned long index = 0; index < list.count; ++index) {
                windows.push_back(static_cast<Window>(longs(list)[index]));
            }
        }
        return windows;
    }

    // Prefers the UTF-8 _NET_WM_NAME, falls back to the legacy name through XFetchName, and
    // returns an empty string when neither is set.
    std::string title(Window window) const {
        Property name;
        if (read_property(display, window, atom("_NET_WM_NAME"), atom("UTF8_STRING"), name) &&
            name.format == 8) {
            return std::string(reinterpret_cast<const char*>(name.data), name.count);
        }
        char* plain = nullptr;
        if (XFetchName(display, window, &plain) != 0 && plain != nullptr) {
            std::string text(plain);
            XFree(plain);
            return text;
        }
        return {};
    }

    // With a window manager, its list; without one, the titled top-level windows.
    std::vector<Window> clients() const {
        std::vector<Window> windows = client_list("_NET_CLIENT_LIST");
        if (!windows.empty()) return windows;
        Window root_return = 0;
        Window parent = 0;
        Window* children = nullptr;
        unsigned int count = 0;
        if (XQueryTree(display, root, &root_return, &parent, &children, &count) == 0) return windows;
        for (unsigned int index = 0; index < count; ++index) {
            XWindowAttributes attributes;
            if (XGetWindowAttributes(display, children[index], &attributes) == 0) continue;
            // Override-redirect windows, such as menus and tooltips, are skipped, as are windows
            // without a title.
            if (attributes.override_redirect) continue;
            if (!title(children[index]).empty()) windows.push_back(children[index]);
        }
        if (children != nullptr) XFree(children);
        return windows;
    }

    std::optional<XWindowInfo> describe(Window window) const {
        XWindowAttributes attributes;
        // Returns nothing when the window no longer exists, which is the usual result for a window
        // that has just closed.
        if (XGetWindowAttributes(display, window, &attributes) == 0) return std::nullopt;
        XWindowInfo info;
        info.id = window;
        info.title = title(window);
        info.viewable = attributes.map_state == IsViewable;
        info.override_redirect = attributes.override_redirect != 0;
        info.width = attributes.width;
        info.height = attributes.height;
        Window child = 0;
        // Translating the window's origin to the root gives its position on screen, including any
        // offset from a window-manager frame.
        XTranslateCoordinates(display, window, root, 0, 0, &info.x, &info.y, &child);
        Property pid;
        if (read_property(display, window, atom("_NET_WM_PID"), XA_CARDINAL, pid) && pid.format == 32) {
            info.pid = static_cast<pid_t>(longs(pid)[0]);
        }
        Property motif;
        const Atom motif_atom = atom("_MOTIF_WM_HINTS");
        if (read_property(display, window, motif_atom, motif_atom, motif) && motif.format == 32 &&
            motif.count >= 3) {
            constexpr long kDecorationsFlag = 1L << 1;
            // The first word holds the flags and the third holds the decorations. A window counts
            // as undecorated only when the decorations flag is set and the decorations word is 0.
            info.undecorated = (longs(motif)[0] & kDecorationsFlag) != 0 && longs(motif)[2] == 0;
        }
        Property extents;
        if (read_property(display, window, atom("_NET_FRAME_EXTENTS"), XA_CARDINAL, extents) &&
            extents.format == 32 && extents.count == 4) {
            // The four frame extents are kept in the property's own order.
            info.frame_extents = std::array<long, 4>{longs(extents)[0], longs(extents)[1], longs(extents)[2],
                                                     longs(extents)[3]};
        }
        Property state;
        if (read_property(display, window, atom("_NET_WM_STATE"), XA_ATOM, state) && state.format == 32) {
            for (unsigned long index = 0; index < state.count; ++index) {
                const Atom value = static_cast<Atom>(longs(state)[index]);
                if (value == atom("_NET_WM_STATE_ABOVE")) info.above = true;
                if (value == atom("_NET_WM_STATE_BELOW")) info.below = true;
                if (value == atom("_NET_WM_STATE_FULLSCREEN")) info.fullscreen = true;
                if (value == atom("_NET_WM_STATE_HIDDEN")) info.hidden = true;
                // Counts as maximized when maximized in either direction.
                if (value == atom("_NET_WM_STATE_MAXIMIZED_VERT") ||
                    value == atom("_NET_WM_STATE_MAXIMIZED_HORZ")) {
                    info.maximized = true;
                }
            }
        }
        return info;
    }

    // The client window that holds window (itself, or an ancestor).
    std::optional<Window> client_of(Window window) const {
        const std::vector<Window> known = clients();
        // Walks up the parent chain until it reaches a listed client, because focus can sit on a
        // child of a client or of a window-manager frame. It returns nothing on reaching root or
        // when a query fails.
        while (window != 0 && window != root) {
            if (std::find(known.begin(), known.end(), window) != known.end()) return window;
            Window root_return = 0;
            Window parent = 0;
            Window* children = nullptr;
            unsigned int count = 0;
            if (XQueryTree(display, window, &root_return, &parent, &children, &count) == 0)
                return std::nullopt;
            // Only the parent is needed; the list of children is freed straight away.
            if (children != nullptr) XFree(children);
            window = parent;
        }
        return std::nullopt;
    }
};

core::Result<std::unique_ptr<XSession>> XSession::open() {
    const char* name = std::getenv("DISPLAY");
    // An unset or empty DISPLAY is reported as an error before any connection is tried.
    if (name == nullptr || name[0] == '\0') return core::make_error("DISPLAY is not set");
    auto impl = std::make_unique<Impl>();
    impl->display = XOpenDisplay(name);
    if (impl->display == nullptr) return core::make_error(std::string("cannot open display ") + name);
    // The handler applies to every display this process opens, not only this one.
    XSetErrorHandler(ignore_x_errors);
    impl->root = DefaultRootWindow(impl->display);
    return std::unique_ptr<XSession>(new XSession(std::move(impl)));
}

XSession::XSession(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

XSession::~XSession() {
    XCloseDisplay(impl_->display);
}

int XSession::screen_width() const {
    return DisplayWidth(impl_->display, DefaultScreen(impl_->display));
}

int XSession::screen_height() const {
    return DisplayHeight(impl_->display, DefaultScreen(impl_->display));
}

std::vector<XWindowInfo> XSession::windows() {
    std::vector<XWindowInfo> result;
    for (Window window : impl_->clients()) {
        // Windows that vanish while being described, and windows with no title, are left out.
        if (auto info = impl_->describe(window); info && !info->title.empty())
            result.push_back(std::move(*info));
    }
    return result;
}

std::optional<XWindowInfo> XSession::find_by_title(std::string_view title) {
    for (XWindowInfo& info : windows()) {
        // The first exact match in client-list order wins.
        if (info.title == title) return std::move(info);
    }
    return std::nullopt;
}

std::vector<XWindowInfo> XSession::find_by_pid(pid_t pid) {
    std::vector<XWindowInfo> result;
    for (XWindowInfo& info : windows()) {
        if (info.pid == pid) result.push_back(std::move(info));
    }
    return result;
}

std::optional<XWindowInfo> XSession::info(XWindowId window) {
    return impl_->describe(window);
}

std::optional<XWindowInfo> XSession::wait_for_window(const std::function<bool(const XWindowInfo&)>& match,
                                                     std::chrono::milliseconds timeout) {
    const auto deadline = Clock::now() + timeout;
    // The windows are looked at before the deadline is checked, so a timeout of zero still gets
    // one look.
    for (;;) {
        for (XWindowInfo& info : windows()) {
            if (match(info)) return std::move(info);
        }
        if (Clock::now() >= deadline) return std::nullopt;
        std::this_thread::sleep_for(kPollInterval);
    }
}

bool XSession::wait_until(XWindowId window, const std::function<bool(const XWindowInfo&)>& condition,
                          std::chrono::milliseconds timeout) {
    const auto deadline = Clock::now() + timeout;
    for (;;) {
        if (auto current = info(window); current && condition(*current)) return true;
        if (Clock::now() >= deadline) return false;
        std::this_thread::sleep_for(kPollInterval);
    }
}

// Settled means the position and size stay the same for three polls in a row, 100 ms apart. The
// first read has nothing to compare with, so at least four reads are needed, about 400 ms. Returns
// nothing if the window disappears or the deadline passes first.
std::optional<XWindowInfo> XSession::wait_until_settled(XWindowId window, std::chrono::milliseconds timeout) {
    constexpr int kSteadyPolls = 3;
    constexpr std::chrono::milliseconds kSettleInterval{100};
    const auto deadline = Clock::now() + timeout;
    std::optional<XWindowInfo> last;
    for (int steady = 0; steady < kSteadyPolls;) {
        if (Clock::now() >= deadline) return std::nullopt;
        std::this_thread::sleep_for(kSettleInterval);
        auto now = info(window);
        if (!now) return std::nullopt;
        const bool same = last && now->x == last->x && now->y == last->y && now->width == last->width &&
                          now->height == last->height;
        steady = same ? steady + 1 : 0;
        last = std::move(now);
    }
    return last;
}

bool XSession::wait_until_gone(XWindowId window, std::chrono::milliseconds timeout) {
    const auto deadline = Clock::now() + timeout;
    for (;;) {
        const auto current = info(window);
        // A window that still exists but is no longer mapped counts as gone.
        if (!current || !current->viewable) return true;
        if (Clock::now() >= deadline) return false;
        std::this_thread::sleep_for(kPollInterval);
    }
}

// Lists override-redirect top-level windows that are mapped, larger than 1x1 and at least partly
// on screen.
std::vector<XWindowInfo> XSession::popups() {
    std::vector<XWindowInfo> result;
    Window root_return = 0;
    Window parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    if (XQueryTree(impl_->display, impl_->root, &root_return, &parent, &children, &count) == 0) return result;
    for (unsigned int index = 0; index < count; ++index) {
        auto info = impl_->describe(children[index]);
        // GTK keeps an unmapped helper window far off screen; only what shows counts.
        if (info && info->override_redirect && info->viewable && info->width > 1 && info->height > 1 &&
            info->x + info->width > 0 && info->y + info->height > 0 && info->x < screen_width() &&
            info->y < screen_height()) {
            result.push_back(std::move(*info));
        }
    }
    if (children != nullptr) XFree(children);
    return result;
}

// Clicks, then looks for any popup for up to 3 seconds, then clicks again if none has appeared,
// until the deadline. The first popup shown is returned, whichever click opened it.
std::optional<XWindowInfo> XSession::click_for_popup(int x, int y, std::chrono::milliseconds timeout) {
    constexpr std::chrono::milliseconds kClickAgainAfter{3000};
    const auto deadline = Clock::now() + timeout;
    while (Clock::now() < deadline) {
        if (!click(x, y).ok()) return std::nullopt;
        const auto again = std::min(deadline, Clock::now() + kClickAgainAfter);
        // The do-while checks at least once after every click, even when the deadline is very
        // close.
        do {
            if (auto shown = popups(); !shown.empty()) return std::move(shown.front());
            std::this_thread::sleep_for(kPollInterval);
        } while (Clock::now() < again);
    }
    return std::nullopt;
}

std::optional<Screenshot> XSession::wait_for_screen(const std::function<bool(const Screenshot&)>& accept,
                                                    std::chrono::milliseconds timeout) {
    const auto deadline = Clock::now() + timeout;
    for (;;) {
        auto shot = screenshot();
        // A screenshot that fails counts as not accepted, and the wait continues.
        if (shot.ok() && accept(shot.value())) return std::move(shot).value();
        if (Clock::now() >= deadline) return std::nullopt;
        std::this_thread::sleep_for(kPollInterval);
    }
}

// Uses the window manager's _NET_ACTIVE_WINDOW when it names a window. Otherwise it takes the
// input focus and maps it to its client window; PointerRoot or no focus means there is no active
// window.
std::optional<XWindowId> XSession::active_window() {
    Property active;
    if (read_property(impl_->display, impl_->root, impl_->atom("_NET_ACTIVE_WINDOW"), XA_WINDOW, active) &&
        active.format == 32 && longs(active)[0] != 0) {
        return static_cast<XWindowId>(longs(active)[0]);
    }
    Window focus = 0;
    int revert = 0;
    XGetInputFocus(impl_->display, &focus, &revert);
    if (focus == PointerRoot || focus == 0) return std::nullopt;
    return impl_->client_of(focus);
}

std::vector<XWindowId> XSession::stacking_order() {
    std::vector<XWindowId> order;
    // Listed in the window manager's stacking order; empty when there is no window manager.
    for (Window window : impl_->client_list("_NET_CLIENT_LIST_STACKING")) order.push_back(window);
    return order;
}

core::Result<Screenshot> XSession::screenshot() {
    return screenshot(0, 0, screen_width(), screen_height());
}

// Clips the rectangle to the screen. The right and bottom edges are computed before left and top
// are clamped to 0, so on a 1920-wide screen, left -10 with width 50 becomes left 0 with width 40.
core::Result<Screenshot> XSession::screenshot(int left, int top, int width, int height) {
    const int right = std::min(left + width, screen_width());
    const int bottom = std::min(top + height, screen_height());
    left = std::max(left, 0);
    top = std::max(top, 0);
    width = right - left;
    height = bottom - top;
    if (width <= 0 || height <= 0) return core::make_error("the rectangle is off the screen");
    XImage* image = XGetImage(impl_->display, impl_->root, left, top, static_cast<unsigned>(width),
                              static_cast<unsigned>(height), AllPlanes, ZPixmap);
    if (image == nullptr) return core::make_error("XGetImage failed");
    Screenshot shot;
    shot.width = width;
    shot.height = height;
    shot.left = left;
    shot.top = top;
    shot.pixels.reserve(static_cast<std::size_t>(width) * height);
    const int red_shift = shift_of(image->red_mask);
    const int green_shift = shift_of(image->green_mask);
    const int blue_shift = shift_of(image->blue_mask);
    // The usual 24-bit visual stores a pixel as four bytes in host order: read
    // them directly, since XGetPixel per pixel makes a full-screen shot take a
    // good part of a second on a loaded machine.
    const bool direct = image->bits_per_pixel == 32 && image->byte_order == LSBFirst &&
                        image->red_mask == 0xff0000 && image->green_mask == 0xff00 &&
                        image->blue_mask == 0xff;
    for (int y = 0; y < height; ++y) {
        const auto* row = reinterpret_cast<const std::uint8_t*>(image->data) +
                          static_cast<std::size_t>(y) * static_cast<std::size_t>(image->bytes_per_line);
        for (int x = 0; x < width; ++x) {
            if (direct) {
                const std::uint8_t* bytes = row + static_cast<std::size_t>(x) * 4;
                // In this layout the bytes in memory are blue, green, red, then one unused byte.
                shot.pixels.push_back(Rgb{bytes[2], bytes[1], bytes[0]});
                continue;
            }
            // The general path masks each channel, shifts it down to bit 0 and casts it to one
            // byte.
            const unsigned long pixel = XGetPixel(image, x, y);
            shot.pixels.push_back(Rgb{static_cast<std::uint8_t>((pixel & image->red_mask) >> red_shift),
                                      static_cast<std::uint8_t>((pixel & image->green_mask) >> green_shift),
                                      static_cast<std::uint8_t>((pixel & image->blue_mask) >> blue_shift)});
        }
    }
    // Frees both the image and its pixel data, after the pixels have been copied into shot.
    XDestroyImage(image);
    return shot;
}

core::Result<void> XSession::click(int x, int y) {
    Display* display = impl_->display;
    // Screen -1 means the pointer's current screen. The pointer moves first, then button 1 is
    // pressed and released at that spot.
    XTestFakeMotionEvent(display, -1, x, y, CurrentTime);
    XTestFakeButtonEvent(display, 1, True, CurrentTime);
    XTestFakeButtonEvent(display, 1, False, CurrentTime);
    // XSync flushes the fake events and waits until the server has processed them.
    XSync(display, False);
    return core::success();
}

// "ctrl+shift+t" becomes Control_L, Shift_L and t. Every name is resolved before any key is
// pressed, so an unknown name or an empty part, as in "a++", fails without sending anything.
core::Result<void> XSession::key(std::string_view chord) {
    Display* display = impl_->display;
    std::vector<KeyCode> codes;
    while (!chord.empty()) {
        const std::size_t plus = chord.find('+');
        std::string name(chord.substr(0, plus));
        chord = plus == std::string_view::npos ? std::string_view() : chord.substr(plus + 1);
        if (name == "ctrl") name = "Control_L";
        if (name == "shift") name = "Shift_L";
        if (name == "alt") name = "Alt_L";
        if (name == "super") name = "Super_L";
        const KeySym symbol = XStringToKeysym(name.c_str());
        const KeyCode code = symbol == NoSymbol ? 0 : XKeysymToKeycode(display, symbol);
        if (code == 0) return core::make_error("no key for \"" + name + "\"");
        codes.push_back(code);
    }
    // Keys are pressed in order and released in reverse order, so the modifiers are still held
    // when the last key goes down.
    for (KeyCode code : codes) XTestFakeKeyEvent(display, code, True, CurrentTime);
    for (auto code = codes.rbegin(); code != codes.rend(); ++code)
        XTestFakeKeyEvent(display, *code, False, CurrentTime);
    XSync(display, False);
    return core::success();
}

}  // namespace zp_test
