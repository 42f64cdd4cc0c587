/*
 * Asks whether the screen's compositing selection has an owner; the string overload opens a
 * connection just for the query.
 */
#include "platform/x11/x_compositor.h"

#include <X11/Xlib.h>

#include "platform/x11/x_display.h"

bool hasCompositingManager(Display* display) {
    if (!display) return false;
    // Screen 0 gives _NET_WM_CM_S0.
    const std::string name = "_NET_WM_CM_S" + std::to_string(DefaultScreen(display));
    const Atom selection = XInternAtom(display, name.c_str(), False);
    return selection != None && XGetSelectionOwner(display, selection) != None;
}

bool hasCompositingManager(const std::string& displayName) {
    XDisplay display(displayName);
    return hasCompositingManager(display.get());
}
