// The key-cap pill at the bottom of an exported frame: a dark rounded pill holding
// one key cap per recent key press (modifier glyphs and the key's glyph), the
// oldest at the left, each fading out at the end of the display duration.
// CursorRenderer selects the key presses and owns the ShadowCache; this draws
// them. Text needs a QGuiApplication (fonts); the image is drawn on the calling
// thread.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include <QFont>
#include <QImage>
#include <QRect>
#include <QRectF>

#include "export/image_blur.h"

#include "export/placed_image.h"
#include "model/cursor_settings.h"
#include "model/geometry.h"

class KeystrokeOverlay {
public:
    // One key press to show: its glyphs and its age in seconds at the frame's time.
    struct Entry {
        std::string modSymbols;
        std::string charLabel;
        double age = 0;
    };

    // One cap as laid out: glyphs, their measured sizes (pixels) and its opacity.
    struct ChipInfo {
        std::string modSymbols;
        std::string charLabel;
        Size modSize;
        Size charSize;
        double opacity = 1;
    };

    // What render keeps from one call to the next, for one caller on one thread.
    // The pill's blurred shadow depends only on the pill's place and size and on the
    // scale, which stay while the same caps show (a fading cap changes only its
    // opacity): the last shadow is drawn again until the pill's rectangle, the area
    // the shadow covers or the scale differs, and then made anew. The blur keeps its
    // buffers, so that a new shadow does not fault in fresh pages.
    struct ShadowCache {
        QRect area;          // the shadow's rectangle in the image
        QRectF pillInImage;  // the pill's rectangle in the image it was made for
        double scale = 0;
        QImage shadow;  // null until the first pill
        ImageBlur blur;
    };

    // Most caps shown at once; older key presses give way.
    static constexpr int kMaxChips = 20;

    // Size factor of a size class: small 0.825, medium 1.1, large 1.485.
    static double sizeFactor(KeystrokeSize size);
    // Scale of the caps for an output width: width / 1920 x the size factor.
    static double scale(double outputWidth, KeystrokeSize size);
    // Key font size in pixels for a scale: 14 x scale, at least 9 (x drawingScale for
    // a frame drawn at that scale of the output).
    static double keyFontSize(double scale, double drawingScale = 1);
    // The key font (semibold) and the modifier font (medium, 0.85 of the size) at a key
    // font size in pixels, as drawn on a kCompositeFormat image.
    static QFont keyFont(double size);
    static QFont modifierFont(double size);
    // Opacity of a cap of a given age for display duration D: 1 until 3/4 D, then
    // falling to 0 at D along 1 - ((age - 3/4 D) / (D / 4))^2.
    static double opacity(double age, double duration);

    // The caps of `entries` (the last kMaxChips of them) laid out for a scale.
    static std::vector<ChipInfo> layoutChips(const std::vector<Entry>& entries, double scale, double drawingScale = 1);

    // The pill image for an output of W x H pixels: W wide and at most H high, its
    // bottom edge on the output's bottom edge. None without entries, or when the image would be empty.
    // For a frame drawn at `drawingScale` x the output's size, outputWidth and
    // outputHeight are the drawn size and the fixed lengths (minimum font, outline
    // widths) are multiplied by drawingScale (held by checkedDrawingScale). `cache` keeps the shadow between calls.
    static std::optional<PlacedImage> render(const std::vector<Entry>& entries, double outputWidth, double outputHeight,
                                             double displayDuration, KeystrokeSize size, double drawingScale,
                                             ShadowCache& cache);
};
