// XScreenGrabber: grabs one area of an X display (through XShm) or one window
// (through XComposite's off-screen copy of it, read with XShm) into BGRA images.
// It owns its own X connection, used only by the thread that calls grab(); the
// images it hands out come from a small pool of shared-memory segments and go
// back to the pool when their last holder releases them, on any thread.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "support/result.h"

// One grabbed frame: 32-bit BGRA rows (the fourth byte is not alpha for a
// display; for a window with an alpha visual it is premultiplied alpha).
struct CapturedImage {
    const uint8_t* data = nullptr;
    int width = 0;
    int height = 0;
    int bytesPerRow = 0;
};

class XScreenGrabber {
public:
    struct Pool;

    // A display area: root-window pixels (x, y) with the given size.
    static Result<std::unique_ptr<XScreenGrabber>, std::string> forArea(const std::string& displayName, int x, int y,
                                                                        int width, int height, int poolSize = 3);
    // One window at the given size: its top-left part when it has grown since,
    // black where it has shrunk.
    static Result<std::unique_ptr<XScreenGrabber>, std::string> forWindow(const std::string& displayName,
                                                                          unsigned long windowID, int width, int height,
                                                                          int poolSize = 3);
    ~XScreenGrabber();

    XScreenGrabber(const XScreenGrabber&) = delete;
    XScreenGrabber& operator=(const XScreenGrabber&) = delete;

    int width() const;
    int height() const;

    // Grabs the current content into a free pool image. Null when every pool
    // image is still held (the consumer is behind) or the window is not
    // viewable at the moment; an error when the grab itself failed.
    Result<std::shared_ptr<const CapturedImage>, std::string> grab();
    // Whether the last grab found every pool image still held.
    bool lastGrabFoundNoFreeImage() const { return lastGrabFoundNoFreeImage_; }
    // Where the grabbed area's top-left corner lies in root-window pixels: a
    // display area's own origin; a window's place as the last grab that found it
    // viewable read it (so a window that moves is followed), else as at the start.
    int originX() const { return areaX_; }
    int originY() const { return areaY_; }

private:
    XScreenGrabber() = default;
    Result<std::shared_ptr<const CapturedImage>, std::string> grabWindowSmallerThanImage(int slot, int w, int h);
    bool refreshWindowPixmap(int& currentWidth, int& currentHeight, bool& viewable);
    void readWindowOrigin();

    std::shared_ptr<Pool> pool_;
    unsigned long window_ = 0;  // 0 for a display area
    unsigned long pixmap_ = 0;  // the window's composite pixmap
    int pixmapWidth_ = 0;
    int pixmapHeight_ = 0;
    int areaX_ = 0;  // a display area's origin; a window's place on the root window
    int areaY_ = 0;
    bool lastGrabFoundNoFreeImage_ = false;
};

// Whether screen capture works here: the X display opens and a one-pixel grab
// succeeds. The error says why not (e.g. no X display in a Wayland-only session).
Result<void, std::string> checkXScreenCapture(const std::string& displayName);
