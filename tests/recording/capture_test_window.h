// A window for the capture tests: a plain X window at a given place whose colour
// changes every few milliseconds from a thread of its own, so a capture of it
// (or of the screen under it) sees moving content.
#pragma once

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "platform/x11/x_display.h"

namespace capture_test {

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
        painter_ = std::thread([this] { paint(); });
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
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

    bool isOpen() const { return window_ != 0; }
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
    std::atomic<bool> stop_{false};
    std::thread painter_;
};

}  // namespace capture_test
