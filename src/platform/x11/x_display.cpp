#include "platform/x11/x_display.h"

#include <X11/Xlib.h>
#include <fcntl.h>

#include <utility>

XDisplay::XDisplay(const std::string& name) : display_(XOpenDisplay(name.empty() ? nullptr : name.c_str())) {
    if (display_) {
        // Xlib opens its socket without FD_CLOEXEC; a spawned child must not hold it.
        const int fd = ConnectionNumber(display_);
        const int flags = fcntl(fd, F_GETFD);
        if (flags >= 0) fcntl(fd, F_SETFD, flags | FD_CLOEXEC);
    }
}

XDisplay::~XDisplay() { close(); }

XDisplay::XDisplay(XDisplay&& other) noexcept : display_(std::exchange(other.display_, nullptr)) {}

XDisplay& XDisplay::operator=(XDisplay&& other) noexcept {
    if (this != &other) {
        close();
        display_ = std::exchange(other.display_, nullptr);
    }
    return *this;
}

void XDisplay::close() {
    if (display_) XCloseDisplay(std::exchange(display_, nullptr));
}
