// Windows for the capture tests: a plain X window at a given place whose colour
// changes every few milliseconds from a thread of its own, so a capture of it
// (or of the screen under it) sees moving content; one that its client draws
// only when exposed (and can be held from drawing); one the server paints in a
// solid colour. Also the waits on what the X server shows: a window viewable, a
// pixel drawn (read back with XGetImage), one window stacked above another.
#pragma once

// Qt's headers (through qt_test_app.h) must precede Xlib's macros.
#include "../ui/qt_test_app.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <optional>
#include <string>
#include <thread>

#include "platform/x11/x_display.h"
#include "platform/x11_capture/x_capture_sources.h"

namespace capture_test {

// The test display's first monitor; an empty one when none is listed.
inline XMonitor firstMonitor() {
    XDisplay display{std::string()};
    auto monitors = listXMonitors(display.get());
    return monitors && !monitors->empty() ? monitors->front() : XMonitor{};
}

// Whether the server has `window` mapped and viewable now.
inline bool isViewable(Display* d, unsigned long window) {
    XWindowAttributes attributes{};
    return XGetWindowAttributes(d, window, &attributes) != 0 && attributes.map_state == IsViewable;
}

// Waits until the server shows `window` (without running Qt's event loop).
inline bool waitUntilViewable(Display* d, unsigned long window) {
    return pollUntil([&] {
        XSync(d, False);
        return isViewable(d, window);
    });
}

// The pixel the server holds at (x, y) of `window`; none while it is not viewable.
inline std::optional<unsigned long> pixelAt(Display* d, unsigned long window, int x, int y) {
    XSync(d, False);
    if (!isViewable(d, window)) return std::nullopt;
    XImage* image = XGetImage(d, window, x, y, 1, 1, AllPlanes, ZPixmap);
    if (!image) return std::nullopt;
    const unsigned long pixel = XGetPixel(image, 0, 0);
    XDestroyImage(image);
    return pixel;
}

// Whether `upper` lies above `lower` among the root window's children (both
// top-level windows, no window manager's frames in between).
inline bool isStackedAbove(Display* d, unsigned long upper, unsigned long lower) {
    Window root = 0;
    Window parent = 0;
    Window* children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(d, DefaultRootWindow(d), &root, &parent, &children, &count)) return false;
    // Bottom first.
    const Window* begin = children;
    const Window* end = children + count;
    const Window* upperAt = std::find(begin, end, Window(upper));
    const Window* lowerAt = std::find(begin, end, Window(lower));
    const bool above = upperAt != end && lowerAt != end && upperAt > lowerAt;
    if (children) XFree(children);
    return above;
}

class TestWindow {
public:
    TestWindow(int x, int y, int width, int height, const std::string& title = "Capture test window")
        : display_(std::string()), width_(width), height_(height) {
        if (!display_) return;
        Display* d = display_.get();
        const int screen = DefaultScreen(d);
        window_ = XCreateSimpleWindow(d, RootWindow(d, screen), x, y, static_cast<unsigned>(width),
                                      static_cast<unsigned>(height), 0, BlackPixel(d, screen), BlackPixel(d, screen));
        XStoreName(d, window_, title.c_str());
        XSizeHints hints{};
        hints.flags = PPosition | USPosition;
        hints.x = x;
        hints.y = y;
        XSetWMNormalHints(d, window_, &hints);
        XMapRaised(d, window_);
        gc_ = XCreateGC(d, window_, 0, nullptr);
        XSync(d, False);
        if (!waitUntilViewable(d, window_)) return;
        painter_ = std::thread([this] { paint(); });
        // Open once the server holds the first picture: the left half is never black.
        // Read on a connection of its own, the painter's being busy on its thread.
        XDisplay probe{std::string()};
        shown_ = probe && pollUntil([&] {
                     const auto pixel = pixelAt(probe.get(), window_, 1, 1);
                     return pixel && *pixel != BlackPixel(probe.get(), DefaultScreen(probe.get()));
                 });
    }

    ~TestWindow() {
        stop_ = true;
        if (painter_.joinable()) painter_.join();
        if (display_) {
            XFreeGC(display_.get(), gc_);
            XDestroyWindow(display_.get(), window_);
            XSync(display_.get(), False);
        }
    }

    // Mapped and showing its first picture.
    bool isOpen() const { return window_ != 0 && shown_; }
    unsigned long id() const { return window_; }

private:
    void paint() {
        Display* d = display_.get();
        for (unsigned frame = 0; !stop_; ++frame) {
            // Left half changes brightness; a bright square travels across the right half.
            const unsigned level = 64 + (frame * 7) % 128;
            XSetForeground(d, gc_, (level << 16) | (level << 8) | level);
            XFillRectangle(d, window_, gc_, 0, 0, static_cast<unsigned>(width_ / 2), static_cast<unsigned>(height_));
            XSetForeground(d, gc_, 0x000000);
            XFillRectangle(d, window_, gc_, width_ / 2, 0, static_cast<unsigned>(width_ - width_ / 2),
                           static_cast<unsigned>(height_));
            XSetForeground(d, gc_, 0xffffff);
            const int square = height_ / 4;
            const int x =
                width_ / 2 + static_cast<int>((frame * 5) % static_cast<unsigned>(std::max(1, width_ / 2 - square)));
            XFillRectangle(d, window_, gc_, x, height_ / 2 - square / 2, static_cast<unsigned>(square),
                           static_cast<unsigned>(square));
            XFlush(d);
            std::this_thread::sleep_for(std::chrono::milliseconds(8));
        }
    }

    XDisplay display_;
    int width_;
    int height_;
    Window window_ = 0;
    GC gc_{};
    bool shown_ = false;
    std::atomic<bool> stop_{false};
    std::thread painter_;
};

// A window whose client draws it, one solid colour, only in answer to an
// exposure and only `delay` after it, as clients that redraw on a timer tick do;
// its background is None, so the server paints nothing of it by itself.
class ExposeDrawnWindow {
public:
    ExposeDrawnWindow(int x, int y, int width, int height, unsigned long colour, std::chrono::milliseconds delay,
                      const std::string& title = "Exposure window")
        : display_(std::string()), colour_(colour), delay_(delay), width_(width), height_(height) {
        if (!display_) return;
        Display* d = display_.get();
        XSetWindowAttributes attributes{};
        attributes.background_pixmap = None;
        attributes.event_mask = ExposureMask;
        window_ =
            XCreateWindow(d, DefaultRootWindow(d), x, y, static_cast<unsigned>(width), static_cast<unsigned>(height), 0,
                          CopyFromParent, InputOutput, CopyFromParent, CWBackPixmap | CWEventMask, &attributes);
        XStoreName(d, window_, title.c_str());
        gc_ = XCreateGC(d, window_, 0, nullptr);
        XMapRaised(d, window_);
        XSync(d, False);
        if (!waitUntilViewable(d, window_)) return;
        client_ = std::thread([this] { answerExposures(); });
        XDisplay probe{std::string()};
        shown_ = probe && pollUntil([&] {
                     const auto pixel = pixelAt(probe.get(), window_, width_ / 2, height_ / 2);
                     return pixel && (*pixel & 0xffffff) == colour_;
                 });
    }

    ~ExposeDrawnWindow() {
        stop_ = true;
        if (client_.joinable()) client_.join();
        if (display_) {
            XFreeGC(display_.get(), gc_);
            XDestroyWindow(display_.get(), window_);
            XSync(display_.get(), False);
        }
    }

    // Mapped and drawn once.
    bool isOpen() const { return window_ != 0 && shown_; }
    unsigned long id() const { return window_; }
    // While held, the client notes exposures but draws only once let go (and
    // `delay` after the exposure at the soonest), as a busy client does.
    void holdDrawing(bool held) { held_ = held; }

private:
    void answerExposures() {
        using Clock = std::chrono::steady_clock;
        Display* d = display_.get();
        std::optional<Clock::time_point> drawAt;
        while (!stop_) {
            while (XPending(d) > 0) {
                XEvent event{};
                XNextEvent(d, &event);
                if (event.type == Expose && !drawAt) drawAt = Clock::now() + delay_;
            }
            if (drawAt && !held_ && Clock::now() >= *drawAt) {
                XSetForeground(d, gc_, colour_);
                XFillRectangle(d, window_, gc_, 0, 0, static_cast<unsigned>(width_), static_cast<unsigned>(height_));
                XFlush(d);
                drawAt.reset();
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }

    XDisplay display_;
    unsigned long colour_;
    std::chrono::milliseconds delay_;
    int width_;
    int height_;
    Window window_ = 0;
    GC gc_{};
    bool shown_ = false;
    std::atomic<bool> held_{false};
    std::atomic<bool> stop_{false};
    std::thread client_;
};

// A plain window of one colour that the server paints (its background pixel).
class SolidWindow {
public:
    SolidWindow(int x, int y, int width, int height, unsigned long colour) : display_(std::string()) {
        if (!display_) return;
        Display* d = display_.get();
        window_ = XCreateSimpleWindow(d, DefaultRootWindow(d), x, y, static_cast<unsigned>(width),
                                      static_cast<unsigned>(height), 0, colour, colour);
        XStoreName(d, window_, "Solid window");
        XMapRaised(d, window_);
        XSync(d, False);
        shown_ = waitUntilViewable(d, window_);
    }
    ~SolidWindow() {
        if (display_) {
            XDestroyWindow(display_.get(), window_);
            XSync(display_.get(), False);
        }
    }

    bool isOpen() const { return window_ != 0 && shown_; }
    unsigned long id() const { return window_; }

private:
    XDisplay display_;
    Window window_ = 0;
    bool shown_ = false;
};

}  // namespace capture_test
