// XDisplay: owns one connection to an X server. Opened by name or from $DISPLAY,
// closed when the owner goes; movable, not copyable. The connection's descriptor
// is close-on-exec, so child processes never inherit it. Any thread may open and
// close its own XDisplay: every connection of the program goes through here, so
// that libXext's process-wide records outlive them all (see x_display.cpp).
#pragma once

#include <string>

typedef struct _XDisplay Display;

class XDisplay {
public:
    XDisplay() = default;
    // Opens the display named `name`, or $DISPLAY when `name` is empty. Check
    // `isOpen()` (or `get()`) for success.
    explicit XDisplay(const std::string& name);
    ~XDisplay();

    XDisplay(XDisplay&& other) noexcept;
    XDisplay& operator=(XDisplay&& other) noexcept;
    XDisplay(const XDisplay&) = delete;
    XDisplay& operator=(const XDisplay&) = delete;

    Display* get() const { return display_; }
    bool isOpen() const { return display_ != nullptr; }
    explicit operator bool() const { return isOpen(); }

    void close();

private:
    Display* display_ = nullptr;
};
