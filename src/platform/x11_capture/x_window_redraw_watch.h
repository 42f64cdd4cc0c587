// XWindowRedrawWatch: lets one-off grabs of windows wait for the windows' own
// pictures. Redirecting a window off screen (XComposite) gives it a fresh pixmap
// that holds only what the screen showed of it: the parts another window covered,
// or that lay beyond the screen's edge, stay black until the window's client has
// answered the exposure and drawn them, which some clients do only on their next
// timer tick. The watch is made before the redirections and sees that drawing
// through XDamage on one connection of its own, for any number of windows at once,
// so their waits overlap. Used by one thread.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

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

    // Starts watching each of `windowIDs` (by index); call before they are
    // redirected. Fails when the display cannot be opened or has no Damage
    // extension; a window that is already gone is left out (never partly hidden).
    static Result<std::unique_ptr<XWindowRedrawWatch>, std::string> start(const std::string& displayName,
                                                                          const std::vector<unsigned long>& windowIDs);
    // One window, index 0; fails also when the window is gone.
    static Result<std::unique_ptr<XWindowRedrawWatch>, std::string> start(const std::string& displayName,
                                                                          unsigned long windowID);
    ~XWindowRedrawWatch();

    XWindowRedrawWatch(const XWindowRedrawWatch&) = delete;
    XWindowRedrawWatch& operator=(const XWindowRedrawWatch&) = delete;

    // Whether, at the start, a window stacked above hid part of the window or part
    // of it lay off the screen: only then does a redirection leave parts to draw.
    bool isPartlyHidden(size_t index = 0) const;

    // Call once window `index` is redirected: its wait starts now. It ends at once
    // for a window that was wholly visible; else when the client has drawn and then
    // been quiet for `quietSeconds`, or when no drawing began within
    // `firstDrawingSeconds`, and within `limitSeconds` in any case (a window that
    // animates is never quiet).
    void beginWaiting(size_t index, const Timing& timing);
    // Waits until the wait of every window begun has ended, calling
    // `ended(index, drew)` for each as soon as its own wait ends (`drew`: whether
    // its client drew meanwhile).
    void waitUntilRedrawn(const std::function<void(size_t index, bool drew)>& ended);

    // The one window's (index 0) wait, begun and waited for; whether the client drew.
    bool waitUntilRedrawn(const Timing& timing);
    bool waitUntilRedrawn() { return waitUntilRedrawn(Timing{}); }

private:
    using Clock = std::chrono::steady_clock;
    struct Watched {
        unsigned long window = 0;
        unsigned long damage = 0;  // 0: the window was gone at the start
        bool isPartlyHidden = false;
        bool isWaiting = false;
        bool drew = false;
        double quietSeconds = 0;
        Clock::time_point deadline;  // of the first drawing, then of the quiet
        Clock::time_point limit;
    };

    XWindowRedrawWatch() = default;
    void takeDamageEvents();
    void waitForEvents(double seconds);

    XDisplay display_;
    std::unique_ptr<XErrorTrap> trap_;
    int damageEventBase_ = 0;
    std::vector<Watched> watched_;
    std::unordered_map<unsigned long, size_t> indexOfWindow_;
};
