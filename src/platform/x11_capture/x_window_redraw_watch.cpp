#include "platform/x11_capture/x_window_redraw_watch.h"

#include <X11/Xlib.h>
#include <X11/extensions/Xdamage.h>
#include <poll.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <vector>

#include "platform/x11_capture/x_error_trap.h"

namespace {

struct Rect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;

    bool intersects(const Rect& other) const {
        return x < other.x + other.width && other.x < x + width && y < other.y + other.height && other.y < y + height;
    }
};

// The children of `window`, bottom first; empty when it is gone.
std::vector<Window> childrenOf(Display* dpy, Window window, Window& parent) {
    Window root = None;
    Window* children = nullptr;
    unsigned int count = 0;
    parent = None;
    if (!XQueryTree(dpy, window, &root, &parent, &children, &count)) return {};
    std::vector<Window> list(children, children + count);
    if (children) XFree(children);
    return list;
}

// The child of the root window that holds `window`: the window itself, or the
// frame a window manager put around it.
Window topLevelOf(Display* dpy, Window window, Window root) {
    Window current = window;
    for (;;) {
        Window parent = None;
        childrenOf(dpy, current, parent);
        if (parent == None || parent == root) return current;
        current = parent;
    }
}

// Whether a viewable window stacked above the window's top-level window overlaps
// `area` (root pixels), or `area` reaches beyond the screen.
bool hasHiddenPart(Display* dpy, Window window, const Rect& area) {
    const int screen = DefaultScreen(dpy);
    const Rect screenArea{0, 0, DisplayWidth(dpy, screen), DisplayHeight(dpy, screen)};
    if (area.x < 0 || area.y < 0 || area.x + area.width > screenArea.width ||
        area.y + area.height > screenArea.height) {
        return true;
    }
    const Window root = DefaultRootWindow(dpy);
    const Window top = topLevelOf(dpy, window, root);
    Window parent = None;
    const std::vector<Window> stack = childrenOf(dpy, root, parent);
    auto above = std::find(stack.begin(), stack.end(), top);
    if (above == stack.end()) return false;
    for (++above; above != stack.end(); ++above) {
        XWindowAttributes attributes{};
        if (!XGetWindowAttributes(dpy, *above, &attributes)) continue;  // gone meanwhile
        if (attributes.map_state != IsViewable || attributes.c_class != InputOutput) continue;
        const int border = 2 * attributes.border_width;
        if (area.intersects({attributes.x, attributes.y, attributes.width + border, attributes.height + border})) {
            return true;
        }
    }
    return false;
}

}  // namespace

Result<std::unique_ptr<XWindowRedrawWatch>, std::string> XWindowRedrawWatch::start(const std::string& displayName,
                                                                                   unsigned long windowID) {
    std::unique_ptr<XWindowRedrawWatch> watch(new XWindowRedrawWatch());
    watch->display_ = XDisplay(displayName);
    if (!watch->display_) return fail(std::string("Could not open the X display."));
    Display* dpy = watch->display_.get();
    watch->trap_ = std::make_unique<XErrorTrap>(dpy);
    int errorBase = 0;
    if (!XDamageQueryExtension(dpy, &watch->damageEventBase_, &errorBase)) {
        return fail(std::string("The X server offers no Damage extension."));
    }
    XWindowAttributes attributes{};
    int rootX = 0;
    int rootY = 0;
    Window child = None;
    const bool found = XGetWindowAttributes(dpy, windowID, &attributes) &&
                       XTranslateCoordinates(dpy, windowID, DefaultRootWindow(dpy), 0, 0, &rootX, &rootY, &child);
    if (watch->trap_->syncAndTakeError() != 0 || !found) return fail(std::string("The window no longer exists."));
    watch->isPartlyHidden_ = hasHiddenPart(dpy, windowID, {rootX, rootY, attributes.width, attributes.height});
    watch->trap_->syncAndTakeError();  // a window above that vanished meanwhile hides nothing
    watch->damage_ = XDamageCreate(dpy, windowID, XDamageReportRawRectangles);
    if (watch->trap_->syncAndTakeError() != 0) {
        watch->damage_ = 0;
        return fail(std::string("The window no longer exists."));
    }
    return watch;
}

XWindowRedrawWatch::~XWindowRedrawWatch() {
    if (damage_ != 0) {
        XDamageDestroy(display_.get(), damage_);
        trap_->syncAndTakeError();  // the window, and its damage with it, may be gone already
    }
}

bool XWindowRedrawWatch::waitUntilRedrawn(const Timing& timing) {
    if (!isPartlyHidden_) return false;
    // What the server drew while it redirected the window (the copy of what the
    // screen showed, the background of what it did not) arrived before this
    // round trip's answer; the client's drawing comes after it.
    XSync(display_.get(), False);
    takeDamageEvents();
    using Clock = std::chrono::steady_clock;
    const auto seconds = [](double s) {
        return std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(s));
    };
    const Clock::time_point limit = Clock::now() + seconds(timing.limitSeconds);
    Clock::time_point deadline = Clock::now() + seconds(timing.firstDrawingSeconds);
    bool drew = false;
    for (;;) {
        if (takeDamageEvents() > 0) {
            drew = true;
            deadline = Clock::now() + seconds(timing.quietSeconds);
        }
        const Clock::time_point until = std::min(deadline, limit);
        const Clock::time_point now = Clock::now();
        if (now >= until) return drew;
        waitForEvents(std::chrono::duration<double>(until - now).count());
    }
}

int XWindowRedrawWatch::takeDamageEvents() {
    Display* dpy = display_.get();
    int count = 0;
    while (XPending(dpy) > 0) {
        XEvent event{};
        XNextEvent(dpy, &event);
        if (event.type == damageEventBase_ + XDamageNotify) ++count;
    }
    return count;
}

void XWindowRedrawWatch::waitForEvents(double seconds) {
    pollfd connection{ConnectionNumber(display_.get()), POLLIN, 0};
    const int timeoutMs = std::max(1, static_cast<int>(std::ceil(seconds * 1000)));
    // A failed poll (a signal) only ends this wait early: the caller's loop waits again.
    poll(&connection, 1, timeoutMs);
}
