#include "platform/x11/x_display.h"

#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>
#include <X11/extensions/XShm.h>
#include <X11/extensions/Xcomposite.h>
#include <X11/extensions/Xdamage.h>
#include <X11/extensions/Xfixes.h>
#include <X11/extensions/Xge.h>
#include <X11/extensions/Xrandr.h>
#include <fcntl.h>

#include <atomic>
#include <mutex>
#include <utility>

namespace {

void setCloseOnExec(Display* display) {
    // Xlib opens its socket without FD_CLOEXEC; a spawned child must not hold it.
    const int fd = ConnectionNumber(display);
    const int flags = fcntl(fd, F_GETFD);
    if (flags >= 0) fcntl(fd, F_SETFD, flags | FD_CLOEXEC);
}

// The extension libraries keep one record per extension for the whole process,
// listing the connections that use it. libXext's record of the Generic Event
// Extension (which MIT-SHM, XRandR and XInput 2 all use) and libXi's record of
// XInput are made by the first connection that uses them and freed, with no lock,
// by the close of the last connection they list: two threads that each open a
// display, query one of those extensions and close it again race on the record,
// and the loser writes into freed memory. Xlib's own locking (on by default) does
// not cover it.
//
// So before the program's first connection is handed out, one more connection is
// opened, made to set up the record of every extension the program uses, and
// never closed: each record then always lists a display and is never freed. The
// lists themselves are changed under Xlib's global lock.
std::mutex keeperMutex;
std::atomic<bool> hasKeeper{false};
Display* keeper = nullptr;  // never closed

void keepExtensionRecordsAlive(const char* name) {
    if (hasKeeper.load(std::memory_order_acquire)) return;
    std::lock_guard lock(keeperMutex);
    if (hasKeeper.load(std::memory_order_relaxed)) return;
    Display* display = XOpenDisplay(name);
    if (!display) return;  // the caller's own open fails too; the next open tries again
    setCloseOnExec(display);
    // Whether the server has an extension does not matter: each query makes its record.
    int major = 1;
    int minor = 0;
    XGEQueryVersion(display, &major, &minor);
    major = 2;
    minor = 2;
    XIQueryVersion(display, &major, &minor);
    XShmQueryExtension(display);
    int eventBase = 0;
    int errorBase = 0;
    XRRQueryExtension(display, &eventBase, &errorBase);
    XFixesQueryExtension(display, &eventBase, &errorBase);
    XCompositeQueryExtension(display, &eventBase, &errorBase);
    XDamageQueryExtension(display, &eventBase, &errorBase);
    keeper = display;
    hasKeeper.store(true, std::memory_order_release);
}

}  // namespace

XDisplay::XDisplay(const std::string& name) {
    const char* displayName = name.empty() ? nullptr : name.c_str();
    keepExtensionRecordsAlive(displayName);
    display_ = XOpenDisplay(displayName);
    if (display_) setCloseOnExec(display_);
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
