/*
 * Implements X11Pointer on its own XDisplay. The constructor checks for XFixes once, and
 * position() queries the pointer against the default root window. The cursor readers copy XFixes
 * or Xcursor images into CursorImage and free the library's image before returning. Position and
 * the current cursor return none when the display did not open.
 */
#include "platform/x11_input/x11_pointer.h"

#include <X11/Xcursor/Xcursor.h>
#include <X11/Xlib.h>
#include <X11/extensions/Xfixes.h>

X11Pointer::X11Pointer(const std::string& displayName) : display_(displayName) {
    // A failed open leaves hasXFixes_ false, so the XFixes cursor readers return none.
    if (!display_) return;
    int eventBase = 0, errorBase = 0;
    if (XFixesQueryExtension(display_.get(), &eventBase, &errorBase)) {
        int major = 4, minor = 0;
        // The server answers with its own version; only a major version of 1 or more enables
        // cursor reads.
        hasXFixes_ = XFixesQueryVersion(display_.get(), &major, &minor) && major >= 1;
    }
}

std::optional<PointerPosition> X11Pointer::position() const {
    if (!display_) return std::nullopt;
    Display* display = display_.get();
    Window root = 0, child = 0;
    int rootX = 0, rootY = 0, winX = 0, winY = 0;
    unsigned int mask = 0;
    if (!XQueryPointer(display, DefaultRootWindow(display), &root, &child, &rootX, &rootY, &winX, &winY, &mask))
        return std::nullopt;  // the pointer is on another screen
    return PointerPosition{static_cast<double>(rootX), static_cast<double>(rootY)};
}

// A known serial of 0 always takes the copying branch below, so pixels are copied whatever the
// cursor's serial.
std::optional<CursorImage> X11Pointer::currentCursor() const { return currentCursorUnlessSerial(0); }

std::optional<CursorImage> X11Pointer::currentCursorUnlessSerial(unsigned long knownSerial) const {
    if (!display_ || !hasXFixes_) return std::nullopt;
    XFixesCursorImage* image = XFixesGetCursorImage(display_.get());
    if (!image) return std::nullopt;
    CursorImage result;
    result.serial = image->cursor_serial;
    // Example: knownSerial 7 and a shown cursor with serial 7 give a result with serial 7, zero
    // size and no pixels.
    if (knownSerial == 0 || image->cursor_serial != knownSerial) {
        result.width = image->width;
        result.height = image->height;
        result.hotspotX = image->xhot;
        result.hotspotY = image->yhot;
        // Xlib hands the 32-bit ARGB pixels over as unsigned long, 8 bytes each here.
        const std::size_t count = static_cast<std::size_t>(image->width) * image->height;
        result.pixels.resize(count);
        // Each value is narrowed to its low 32 bits, the ARGB pixel.
        for (std::size_t i = 0; i < count; ++i) result.pixels[i] = static_cast<std::uint32_t>(image->pixels[i]);
    }
    // The copy is complete here; XFree releases the whole image, including its pixels.
    XFree(image);
    return result;
}

std::optional<CursorImage> X11Pointer::themeArrowCursor() const {
    // 24 is used without a display, or when the display reports no preferred size.
    int size = 24;
    const char* displayTheme = nullptr;
    if (display_) {
        displayTheme = XcursorGetTheme(display_.get());
        if (const int preferred = XcursorGetDefaultSize(display_.get()); preferred > 0) size = preferred;
    }
    // A null display theme is skipped; the first theme that has the arrow wins.
    for (const char* theme : {displayTheme, "default", "Adwaita"}) {
        if (!theme) continue;
        XcursorImage* image = XcursorLibraryLoadImage("left_ptr", theme, size);
        if (!image) continue;
        CursorImage result;
        result.width = static_cast<int>(image->width);
        result.height = static_cast<int>(image->height);
        result.hotspotX = static_cast<int>(image->xhot);
        result.hotspotY = static_cast<int>(image->yhot);
        result.pixels.assign(image->pixels, image->pixels + static_cast<std::size_t>(image->width) * image->height);
        XcursorImageDestroy(image);
        return result;
    }
    return std::nullopt;
}
