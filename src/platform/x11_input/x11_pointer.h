// X11Pointer: where the pointer is and what the cursor looks like, read from the X
// server on a connection of its own (one thread at a time). Positions are root
// window coordinates: pixels from the top-left corner of the X screen, y downwards.
#pragma once

#include "platform/x11/x_display.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct PointerPosition {
    double x = 0;
    double y = 0;
};

// One cursor image: premultiplied ARGB, one 32-bit value per pixel, rows top to
// bottom; the hotspot is measured from the top-left corner.
struct CursorImage {
    int width = 0;
    int height = 0;
    int hotspotX = 0;
    int hotspotY = 0;
    unsigned long serial = 0;  // the server's number of the cursor (XFixes); 0 for theme images
    std::vector<std::uint32_t> pixels;
};

class X11Pointer {
public:
    // Opens $DISPLAY (or `displayName`); check isOpen().
    explicit X11Pointer(const std::string& displayName = {});

    bool isOpen() const { return display_.isOpen(); }

    std::optional<PointerPosition> position() const;

    // The cursor shown now (XFixes), or none without XFixes or a cursor.
    std::optional<CursorImage> currentCursor() const;

    // The serial number of the cursor shown now, without its pixels being copied
    // when it equals `knownSerial`: then only `serial` is set in the result.
    std::optional<CursorImage> currentCursorUnlessSerial(unsigned long knownSerial) const;

    // The cursor theme's arrow ("left_ptr") at the theme's default size: the
    // display's theme first, then "default" and "Adwaita"; none when no theme has it.
    std::optional<CursorImage> themeArrowCursor() const;

private:
    XDisplay display_;
    bool hasXFixes_ = false;
};
