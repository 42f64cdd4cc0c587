// What the recording benches put on the screen while they record: a window over
// the whole monitor, repainted 120 times a second. By default a still pattern of
// bars with a block of a ninth of the screen moving over it along a circle and
// changing colour every frame, as a desktop in use looks; in full motion every
// pixel changes every frame (the encoder's worst case, a video played full screen).
#pragma once

#include <atomic>
#include <chrono>
#include <cmath>
#include <string>
#include <thread>

#include "platform/x11_capture/x_capture_sources.h"
// Xlib's macros must follow the Qt headers the benches include before this one.
#include <X11/Xlib.h>

#include "platform/x11/x_display.h"

class MovingContent {
public:
    enum class Motion { movingBlock, fullMotion };

    explicit MovingContent(const XMonitor& monitor, Motion motion = Motion::movingBlock)
        : display_(std::string()), fullMotion_(motion == Motion::fullMotion) {
        if (!display_) return;
        Display* d = display_.get();
        XSetWindowAttributes attributes{};
        attributes.override_redirect = True;
        attributes.background_pixel = BlackPixel(d, DefaultScreen(d));
        window_ = XCreateWindow(d, DefaultRootWindow(d), monitor.x, monitor.y, static_cast<unsigned>(monitor.width),
                                static_cast<unsigned>(monitor.height), 0, CopyFromParent, InputOutput, CopyFromParent,
                                CWOverrideRedirect | CWBackPixel, &attributes);
        XMapRaised(d, window_);
        gc_ = XCreateGC(d, window_, 0, nullptr);
        XSync(d, False);
        width_ = monitor.width;
        height_ = monitor.height;
        thread_ = std::thread([this] { run(); });
    }
    ~MovingContent() {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
        if (display_ && window_) {
            XFreeGC(display_.get(), gc_);
            XDestroyWindow(display_.get(), window_);
            XSync(display_.get(), False);
        }
    }
    MovingContent(const MovingContent&) = delete;
    MovingContent& operator=(const MovingContent&) = delete;

private:
    void drawBars(unsigned frame, int x0, int y0, int w, int h) {
        Display* d = display_.get();
        const int bars = 48;
        for (int i = 0; i < bars; ++i) {
            const unsigned shade = (static_cast<unsigned>(i) * 37 + frame * 11) % 256;
            XSetForeground(d, gc_, (shade << 16) | (((shade * 3) % 256) << 8) | ((255 - shade) & 0xff));
            const int x = (i * w / bars + static_cast<int>(frame) * 6) % w;
            XFillRectangle(d, window_, gc_, x0 + x, y0, static_cast<unsigned>(w / bars + 1), static_cast<unsigned>(h));
        }
    }

    void run() {
        Display* d = display_.get();
        const int blockWidth = width_ / 3;
        const int blockHeight = height_ / 3;
        int lastX = -1;
        int lastY = -1;
        if (!fullMotion_) drawBars(0, 0, 0, width_, height_);
        for (unsigned frame = 0; !stop_; ++frame) {
            if (fullMotion_) {
                drawBars(frame, 0, 0, width_, height_);
            } else {
                const double angle = frame * 0.02;
                const int x = static_cast<int>((width_ - blockWidth) * (0.5 + 0.5 * std::cos(angle)));
                const int y = static_cast<int>((height_ - blockHeight) * (0.5 + 0.5 * std::sin(angle)));
                if (lastX >= 0) {
                    XSetForeground(d, gc_, 0x202830);
                    XFillRectangle(d, window_, gc_, lastX, lastY, static_cast<unsigned>(blockWidth),
                                   static_cast<unsigned>(blockHeight));
                }
                drawBars(frame, x, y, blockWidth, blockHeight);
                lastX = x;
                lastY = y;
            }
            XSync(d, False);
            std::this_thread::sleep_for(std::chrono::microseconds(8333));
        }
    }

    XDisplay display_;
    bool fullMotion_;
    Window window_ = 0;
    GC gc_{};
    int width_ = 0;
    int height_ = 0;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};
