/*
 * Installs one process-wide Xlib error handler the first time a trap is built. It records the
 * first error code per trapped connection in a map that a mutex guards, and it passes errors on
 * every other connection to the handler it replaced.
 */
#include "platform/x11_capture/x_error_trap.h"

#include <X11/Xlib.h>

#include <map>
#include <mutex>

namespace {

std::mutex trapMutex;
std::map<Display*, int>* trappedErrors = nullptr;  // display → first error code since last take
XErrorHandler previousHandler = nullptr;

int recordError(Display* display, XErrorEvent* event) {
    {
        std::lock_guard lock(trapMutex);
        if (trappedErrors) {
            auto it = trappedErrors->find(display);
            if (it != trappedErrors->end()) {
                // Only the first code is kept. It stays until syncAndTakeError resets the slot to
                // 0, so later errors in the same batch cannot overwrite it.
                if (it->second == 0) it->second = event->error_code;
                return 0;
            }
        }
    }
    return previousHandler ? previousHandler(display, event) : 0;
}

}  // namespace

XErrorTrap::XErrorTrap(Display* display) : display_(display) {
    static std::once_flag installed;
    std::call_once(installed, [] {
        std::lock_guard lock(trapMutex);
        trappedErrors = new std::map<Display*, int>();  // lives for the process; the handler may run at exit
        previousHandler = XSetErrorHandler(recordError);
    });
    std::lock_guard lock(trapMutex);
    (*trappedErrors)[display_] = 0;
}

XErrorTrap::~XErrorTrap() {
    std::lock_guard lock(trapMutex);
    trappedErrors->erase(display_);
}

int XErrorTrap::syncAndTakeError() {
    XSync(display_, False);
    std::lock_guard lock(trapMutex);
    int& slot = (*trappedErrors)[display_];
    const int code = slot;
    slot = 0;
    return code;
}
