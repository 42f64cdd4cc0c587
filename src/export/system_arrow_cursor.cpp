#include "export/system_arrow_cursor.h"

#include <algorithm>
#include <cstdlib>

#include "export/placed_image.h"

// After Qt: Xlib defines Bool and other macros that clash with Qt's headers.
#include <X11/Xcursor/Xcursor.h>

namespace {

// Larger than any theme ships: Xcursor then picks the theme's largest arrow, which
// scales down cleanly to any cursor size.
constexpr int kRequestedSize = 256;

QImage loadArrow() {
    // The theme the user chose for X clients, else the "default" theme (which
    // inherits the distribution's cursor theme).
    const char* theme = std::getenv("XCURSOR_THEME");
    XcursorImage* cursor = XcursorLibraryLoadImage("left_ptr", theme, kRequestedSize);
    if (!cursor) return {};
    QImage image;
    if (cursor->width > 0 && cursor->height > 0 && cursor->width <= 1024 && cursor->height <= 1024) {
        // Xcursor pixels are premultiplied ARGB words, as kCompositeFormat holds them.
        QImage wrapped(reinterpret_cast<const uchar*>(cursor->pixels), static_cast<int>(cursor->width),
                       static_cast<int>(cursor->height), static_cast<qsizetype>(cursor->width) * 4, kCompositeFormat);
        // Trim the empty rows and columns above and left of the arrow, keeping one pixel,
        // so its tip lies near the top-left corner like the drawn arrow's.
        int left = wrapped.width();
        int top = wrapped.height();
        for (int y = 0; y < wrapped.height(); ++y) {
            const auto* line = reinterpret_cast<const QRgb*>(wrapped.constScanLine(y));
            for (int x = 0; x < wrapped.width(); ++x) {
                if (qAlpha(line[x]) > 0) {
                    left = std::min(left, x);
                    top = std::min(top, y);
                }
            }
        }
        if (left < wrapped.width()) {
            left = std::max(0, left - 1);
            top = std::max(0, top - 1);
            image = wrapped.copy(left, top, wrapped.width() - left, wrapped.height() - top);
        }
    }
    XcursorImageDestroy(cursor);
    return image;
}

}  // namespace

const QImage& systemArrowCursor() {
    static const QImage arrow = loadArrow();
    return arrow;
}
