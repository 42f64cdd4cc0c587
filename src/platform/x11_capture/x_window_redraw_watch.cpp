#include "platform/x11_capture/x_window_redraw_watch.h"

#include <X11/Xlib.h>
#include <X11/extensions/Xdamage.h>
#include <poll.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <optional>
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

// The root window's children, bottom first, each with the area it covers (root
// pixels, borders included): none for one that is not viewable.
struct StackedWindow {
    Window window = None;
    Rect area;
};
std::vector<StackedWindow> viewableStack(Display* dpy) {
    Window parent = None;
    std::vector<StackedWindow> stack;
    for (Window window : childrenOf(dpy, DefaultRootWindow(dpy), parent)) {
        XWindowAttributes attributes{};
        const bool ok = XGetWindowAttributes(dpy, window, &attributes);
        const int border = 2 * attributes.border_width;
        // A window that vanished meanwhile hides nothing; neither do unmapped or InputOnly ones.
        stack.push_back(
            {window, ok && attributes.map_state == IsViewable && attributes.c_class == InputOutput
                         ? Rect{attributes.x, attributes.y, attributes.width + border, attributes.height + border}
                         : Rect{}});
    }
    return stack;
}

// Whether a viewable window of `stack` stacked above the window's top-level
// window overlaps `area` (root pixels), or `area` reaches beyond the screen.
bool hasHiddenPart(Display* dpy, const std::vector<StackedWindow>& stack, Window window, const Rect& area) {
    const int screen = DefaultScreen(dpy);
    const Rect screenArea{0, 0, DisplayWidth(dpy, screen), DisplayHeight(dpy, screen)};
    if (area.x < 0 || area.y < 0 || area.x + area.width > screenArea.width ||
        area.y + area.height > screenArea.height) {
        return true;
    }
    const Window top = topLevelOf(dpy, window, DefaultRootWindow(dpy));
    auto above = std::find_if(stack.begin(), stack.end(), [top](const StackedWindow& s) { return s.window == top; });
    if (above == stack.end()) return false;
    return std::any_of(above + 1, stack.end(), [&](const StackedWindow& s) { return area.intersects(s.area); });
}

}  // namespace

Result<std::unique_ptr<XWindowRedrawWatch>, std::string> XWindowRedrawWatch::start(
    const std::string& displayName, const std::vector<unsigned long>& windowIDs) {
    std::unique_ptr<XWindowRedrawWatch> watch(new XWindowRedrawWatch());
    watch->display_ = XDisplay(displayName);
    if (!watch->display_) return fail(std::string("Could not open the X display."));
    Display* dpy = watch->display_.get();
    watch->trap_ = std::make_unique<XErrorTrap>(dpy);
    int errorBase = 0;
    if (!XDamageQueryExtension(dpy, &watch->damageEventBase_, &errorBase)) {
        return fail(std::string("The X server offers no Damage extension."));
    }
    const std::vector<StackedWindow> stack = viewableStack(dpy);
    watch->trap_->syncAndTakeError();  // a window of the stack that vanished meanwhile hides nothing
    watch->watched_.resize(windowIDs.size());
    for (size_t i = 0; i < windowIDs.size(); ++i) {
        Watched& watched = watch->watched_[i];
        watched.window = windowIDs[i];
        XWindowAttributes attributes{};
        int rootX = 0;
        int rootY = 0;
        Window child = None;
        const bool found =
            XGetWindowAttributes(dpy, watched.window, &attributes) &&
            XTranslateCoordinates(dpy, watched.window, DefaultRootWindow(dpy), 0, 0, &rootX, &rootY, &child);
        if (watch->trap_->syncAndTakeError() != 0 || !found) continue;  // gone: nothing to wait for
        const bool hidden =
            hasHiddenPart(dpy, stack, watched.window, {rootX, rootY, attributes.width, attributes.height});
        watch->trap_->syncAndTakeError();  // gone meanwhile: the damage below fails too
        const Damage damage = XDamageCreate(dpy, watched.window, XDamageReportRawRectangles);
        if (watch->trap_->syncAndTakeError() != 0) continue;
        watched.damage = damage;
        watched.isPartlyHidden = hidden;
        watch->indexOfWindow_[watched.window] = i;
    }
    return watch;
}

Result<std::unique_ptr<XWindowRedrawWatch>, std::string> XWindowRedrawWatch::start(const std::string& displayName,
                                                                                   unsigned long windowID) {
    auto watch = start(displayName, std::vector<unsigned long>{windowID});
    if (watch && watch.value()->watched_.front().damage == 0) return fail(std::string("The window no longer exists."));
    return watch;
}

XWindowRedrawWatch::~XWindowRedrawWatch() {
    bool destroyed = false;
    for (const Watched& watched : watched_) {
        if (watched.damage == 0) continue;
        XDamageDestroy(display_.get(), watched.damage);
        destroyed = true;
    }
    if (destroyed) trap_->syncAndTakeError();  // the windows, and their damage with them, may be gone already
}

bool XWindowRedrawWatch::isPartlyHidden(size_t index) const {
    return index < watched_.size() && watched_[index].isPartlyHidden;
}

namespace {

std::chrono::steady_clock::duration durationOf(double seconds) {
    return std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(seconds));
}

}  // namespace

void XWindowRedrawWatch::beginWaiting(size_t index, const Timing& timing) {
    if (index >= watched_.size()) return;
    Watched& watched = watched_[index];
    const Clock::time_point now = Clock::now();
    watched.isWaiting = true;
    watched.drew = false;
    watched.quietSeconds = timing.quietSeconds;
    if (!watched.isPartlyHidden) {
        watched.deadline = watched.limit = now;  // nothing to draw
        return;
    }
    // What the server drew while it redirected the window (the copy of what the
    // screen showed, the background of what it did not) arrived before this
    // round trip's answer and is taken before the window counts as waiting; the
    // client's drawing comes after it.
    watched.isWaiting = false;
    XSync(display_.get(), False);
    takeDamageEvents();
    watched.isWaiting = true;
    watched.deadline = now + durationOf(timing.firstDrawingSeconds);
    watched.limit = now + durationOf(timing.limitSeconds);
}

void XWindowRedrawWatch::waitUntilRedrawn(const std::function<void(size_t index, bool drew)>& ended) {
    for (;;) {
        takeDamageEvents();
        const Clock::time_point now = Clock::now();
        std::optional<Clock::time_point> next;
        for (size_t i = 0; i < watched_.size(); ++i) {
            Watched& watched = watched_[i];
            if (!watched.isWaiting) continue;
            const Clock::time_point until = std::min(watched.deadline, watched.limit);
            if (now >= until) {
                watched.isWaiting = false;
                ended(i, watched.drew);
            } else if (!next || until < *next) {
                next = until;
            }
        }
        if (!next) return;
        waitForEvents(std::chrono::duration<double>(*next - Clock::now()).count());
    }
}

bool XWindowRedrawWatch::waitUntilRedrawn(const Timing& timing) {
    beginWaiting(0, timing);
    bool drew = false;
    waitUntilRedrawn([&drew](size_t, bool windowDrew) { drew = windowDrew; });
    return drew;
}

void XWindowRedrawWatch::takeDamageEvents() {
    Display* dpy = display_.get();
    const Clock::time_point now = Clock::now();
    while (XPending(dpy) > 0) {
        XEvent event{};
        XNextEvent(dpy, &event);
        if (event.type != damageEventBase_ + XDamageNotify) continue;
        const auto found = indexOfWindow_.find(reinterpret_cast<const XDamageNotifyEvent&>(event).drawable);
        if (found == indexOfWindow_.end()) continue;
        Watched& watched = watched_[found->second];
        if (!watched.isWaiting) continue;  // drawing before the redirection, or after the wait
        watched.drew = true;
        watched.deadline = now + durationOf(watched.quietSeconds);
    }
}

void XWindowRedrawWatch::waitForEvents(double seconds) {
    pollfd connection{ConnectionNumber(display_.get()), POLLIN, 0};
    const int timeoutMs = std::max(1, static_cast<int>(std::ceil(seconds * 1000)));
    // A failed poll (a signal) only ends this wait early: the caller's loop waits again.
    poll(&connection, 1, timeoutMs);
}
