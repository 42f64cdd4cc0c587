// CountdownOverlayWindow: what the countdown service asks of the window that shows
// the seconds left over the area about to be recorded. The recording screens supply
// the window through a factory (the back end draws nothing itself); the service owns
// each one from its show to its dismissal. Rectangles are X root-window pixels.
// Main thread only.
#pragma once

#include <QRect>

#include <functional>
#include <memory>

enum class CountdownOverlayStyle {
    veil,   // translucent black at 0.35 over the whole area (needs a compositor)
    panel,  // a small opaque panel centred on the area, nothing around it
};

class CountdownOverlayWindow {
public:
    virtual ~CountdownOverlayWindow() = default;

    // Puts the window over `area` (the whole area for the veil, centred on it for
    // the panel); nothing when it is already there.
    virtual void placeOver(const QRect& area) = 0;
    virtual void showOverlay() = 0;
    virtual void closeOverlay() = 0;
    // Shows another number of seconds left.
    virtual void showValue(int value) = 0;
};

// Makes the window of one countdown, showing `value` in `style`.
using CountdownOverlayWindowFactory =
    std::function<std::unique_ptr<CountdownOverlayWindow>(int value, CountdownOverlayStyle style)>;
