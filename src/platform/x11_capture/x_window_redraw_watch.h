// XWindowRedrawWatch: lets a one-off grab of a window wait for the window's own
// picture. Redirecting a window off screen (XComposite) gives it a fresh pixmap
// that holds only what the screen showed of it: the parts another window covered,
// or that lay beyond the screen's edge, stay black until the window's client has
// answered the exposure and drawn them, which some clients do only on their next
// timer tick. The watch is made before the redirection and sees that drawing
// through XDamage on a connection of its own. Used by one thread.
#pragma once

#include <memory>
#include <string>

#include "platform/x11/x_display.h"
#include "support/result.h"

class XErrorTrap;

class XWindowRedrawWatch {
public:
    struct Timing {
        double firstDrawingSeconds = 0.5;  // how long the client may take to start drawing
        double quietSeconds = 0.05;        // no drawing for this long: the client has drawn it all
        double limitSeconds = 1.0;         // never waits longer than this in all
    };

    // Starts watching `windowID`; call before the window is redirected. Fails when
    // the window is gone or the server has no Damage extension.
    static Result<std::unique_ptr<XWindowRedrawWatch>, std::string> start(const std::string& displayName,
                                                                          unsigned long windowID);
    ~XWindowRedrawWatch();

    XWindowRedrawWatch(const XWindowRedrawWatch&) = delete;
    XWindowRedrawWatch& operator=(const XWindowRedrawWatch&) = delete;

    // Whether, at the start, a window stacked above hid part of the window or part
    // of it lay off the screen: only then does a redirection leave parts to draw.
    bool isPartlyHidden() const { return isPartlyHidden_; }

    // Call once the window is redirected. Returns at once for a window that was
    // wholly visible; else when the client has drawn and then been quiet for
    // `quietSeconds`, or when no drawing began within `firstDrawingSeconds`, and
    // within `limitSeconds` in any case (a window that animates is never quiet).
    // Whether the client drew.
    bool waitUntilRedrawn(const Timing& timing);
    bool waitUntilRedrawn() { return waitUntilRedrawn(Timing{}); }

private:
    XWindowRedrawWatch() = default;
    int takeDamageEvents();
    void waitForEvents(double seconds);

    XDisplay display_;
    std::unique_ptr<XErrorTrap> trap_;
    unsigned long damage_ = 0;
    int damageEventBase_ = 0;
    bool isPartlyHidden_ = false;
};
