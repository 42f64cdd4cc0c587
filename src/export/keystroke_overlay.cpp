#include "export/keystroke_overlay.h"

#include <algorithm>
#include <cmath>

#include <QFont>
#include <QFontMetricsF>
#include <QPainterPath>

#include "export/drawing_scale.h"

namespace {

// The interface font; fontconfig supplies the key glyphs it lacks (⎋ from DejaVu).
const char* const kFontFamily = "Inter";
// Key caps are never drawn on an output wider than this.
constexpr double kMaxOverlayWidth = 16384;

}  // namespace

QFont KeystrokeOverlay::keyFont(double size) {
    QFont font(kFontFamily);
    font.setPointSizeF(size);  // a QImage paints at 72 dpi: points are pixels
    font.setWeight(QFont::DemiBold);
    return font;
}

QFont KeystrokeOverlay::modifierFont(double size) {
    QFont font(kFontFamily);
    font.setPointSizeF(0.85 * size);
    font.setWeight(QFont::Medium);
    return font;
}

namespace {

QColor white(double alpha) {
    QColor c(Qt::white);
    c.setAlphaF(static_cast<float>(std::clamp(alpha, 0.0, 1.0)));
    return c;
}

QPainterPath roundedRect(const QRectF& rect, double radius) {
    QPainterPath path;
    path.addRoundedRect(rect, radius, radius);
    return path;
}

// A QImage of the default resolution, 72 dpi, on which the fonts are measured.
const QImage& measuringDevice() {
    static const QImage device(1, 1, kCompositeFormat);
    return device;
}

}  // namespace

double KeystrokeOverlay::sizeFactor(KeystrokeSize size) {
    switch (size) {
    case KeystrokeSize::small: return 0.825;
    case KeystrokeSize::medium: return 1.1;
    case KeystrokeSize::large: return 1.485;
    }
    return 1.1;
}

double KeystrokeOverlay::scale(double outputWidth, KeystrokeSize size) { return outputWidth / 1920 * sizeFactor(size); }

double KeystrokeOverlay::keyFontSize(double scale, double drawingScale) {
    return std::max(14 * scale, 9.0 * drawingScale);
}

double KeystrokeOverlay::opacity(double age, double duration) {
    if (!(duration > 0)) return 0;
    if (age < 0.75 * duration) return 1;
    const double f = (age - 0.75 * duration) / (0.25 * duration);
    return std::max(0.0, 1 - f * f);
}

std::vector<KeystrokeOverlay::ChipInfo> KeystrokeOverlay::layoutChips(const std::vector<Entry>& entries, double scale,
                                                                      double drawingScale) {
    const double f = keyFontSize(scale, drawingScale);
    const QFontMetricsF keyMetrics(keyFont(f), &measuringDevice());
    const QFontMetricsF modMetrics(modifierFont(f), &measuringDevice());
    std::vector<ChipInfo> chips;
    const size_t first = entries.size() > static_cast<size_t>(kMaxChips) ? entries.size() - kMaxChips : 0;
    for (size_t i = first; i < entries.size(); ++i) {
        const Entry& e = entries[i];
        ChipInfo chip{e.modSymbols, e.charLabel, {}, {}, 1};
        if (!e.modSymbols.empty()) {
            chip.modSize = {modMetrics.horizontalAdvance(QString::fromStdString(e.modSymbols)), modMetrics.height()};
        }
        chip.charSize = {keyMetrics.horizontalAdvance(QString::fromStdString(e.charLabel)), keyMetrics.height()};
        chips.push_back(chip);
    }
    return chips;
}

namespace {

// Where the pill and its caps stand, in output pixels with y up from the image's
// bottom edge (the output's bottom edge), and the image that holds them.
struct PillLayout {
    double scale = 1;         // the caps' scale (output width / 1920 x size factor)
    double drawingScale = 1;  // multiplies the fixed lengths: outlines
    double fontSize = 0;      // the key font's size in pixels
    std::vector<double> capWidths;
    double capHeight = 0;
    Rect pill;
    double firstCapLeft = 0;
    double capBottom = 0;
    int imageWidth = 0;
    int imageHeight = 0;
};

// The pill around `caps`: as wide as the caps and the gaps between them, centred on
// the output, its bottom 4 % of the output's height above the output's bottom edge.
PillLayout layOutPill(const std::vector<KeystrokeOverlay::ChipInfo>& caps, double scale, double drawingScale,
                      double fontSize, double outputWidth, double outputHeight) {
    const double s = scale;
    PillLayout layout;
    layout.scale = s;
    layout.drawingScale = drawingScale;
    layout.fontSize = fontSize;
    double pillWidth = 20 * s + 4 * s * (caps.size() - 1);
    for (const KeystrokeOverlay::ChipInfo& cap : caps) {
        const double capWidth = 16 * s + cap.modSize.width + cap.charSize.width + (cap.modSymbols.empty() ? 0 : 2 * s);
        layout.capWidths.push_back(capWidth);
        pillWidth += capWidth;
    }
    layout.capHeight = fontSize + 8 * s;
    const double pillHeight = 12 * s + layout.capHeight;
    const double bottomMargin = 0.04 * outputHeight;
    layout.imageWidth = static_cast<int>(outputWidth);
    // No taller than the output: the image stands on the output's bottom edge, and
    // what would reach above its top edge is never seen (caps whose smallest font
    // outgrows a tiny output would otherwise make an image, and a shadow, of any height).
    layout.imageHeight = static_cast<int>(std::min(8 * s + bottomMargin + pillHeight, std::ceil(outputHeight)));
    layout.pill = Rect((outputWidth - pillWidth) / 2, bottomMargin, pillWidth, pillHeight);
    layout.firstCapLeft = layout.pill.origin.x + 10 * s;
    layout.capBottom = bottomMargin + 6 * s;
    return layout;
}

// The pill's shadow: its shape at the shadow's opacity times the fill's, 4s lower,
// blurred by 12s (a shadow blur of b spreads like a Gaussian of b / 2). Drawn only
// around the pill, as far as the shadow reaches (three blur radii beyond it).
void drawPillShadow(QImage& image, const QRectF& pillInImage, const QPainterPath& pillPath, double scale,
                    KeystrokeOverlay::ShadowCache& cache) {
    const double s = scale;
    const double sigma = 6 * s;
    const QRectF reach = pillInImage.translated(0, 4 * s)
                             .adjusted(-3 * sigma - 1, -3 * sigma - 1, 3 * sigma + 1, 3 * sigma + 1)
                             .intersected(QRectF(0, 0, image.width(), image.height()));
    const QRect area = reach.toAlignedRect();
    if (area.isEmpty()) return;
    if (cache.shadow.isNull() || cache.area != area || cache.pillInImage != pillInImage || cache.scale != s) {
        QImage shape(area.size(), kCompositeFormat);
        shape.fill(Qt::transparent);
        QPainter painter(&shape);
        painter.setRenderHint(QPainter::Antialiasing);
        QColor black(Qt::black);
        black.setAlphaF(0.3f * 0.45f);
        painter.translate(-area.topLeft());
        painter.fillPath(pillPath.translated(0, 4 * s), black);
        painter.end();
        const QRectF whole(0, 0, area.width(), area.height());
        cache.area = area;
        cache.pillInImage = pillInImage;
        cache.scale = s;
        cache.shadow = cache.blur.blurToImage(shape, whole, whole, sigma);
    }
    QPainter painter(&image);
    painter.drawImage(area.topLeft(), cache.shadow);
}

// The fonts of the caps and their metrics on the image they are drawn on.
struct CapFonts {
    QFont key;
    QFont modifier;
    QFontMetricsF keyMetrics;
    QFontMetricsF modifierMetrics;
};

// One cap at `capRect` (y up): a faint rounded fill, lighter in its upper half, an
// outline, then its modifier glyphs and its key glyph, all at the cap's opacity.
void drawCap(QPainter& painter, const KeystrokeOverlay::ChipInfo& cap, const Rect& capRect, const PillLayout& layout,
             const CapFonts& fonts) {
    const double s = layout.scale;
    const double fade = cap.opacity;
    const QRectF capInImage = toImageRect(capRect, layout.imageHeight);
    const QPainterPath capPath = roundedRect(capInImage, 4.5 * s);
    painter.fillPath(capPath, white(0.1 * fade));
    painter.save();
    painter.setClipPath(capPath);
    painter.fillRect(QRectF(capInImage.left(), capInImage.top(), capInImage.width(), capInImage.height() / 2),
                     white(0.05 * fade));
    painter.restore();
    painter.strokePath(capPath, QPen(white(0.12 * fade), 0.5 * layout.drawingScale));

    // Each text stands with the bottom of its line on the origin.
    QPointF origin = toImagePoint(Point{capRect.origin.x + 8 * s, capRect.origin.y + 4 * s}, layout.imageHeight);
    if (!cap.modSymbols.empty()) {
        painter.setFont(fonts.modifier);
        painter.setPen(white(0.55 * fade));
        painter.drawText(origin - QPointF(0, fonts.modifierMetrics.descent()), QString::fromStdString(cap.modSymbols));
        origin.rx() += cap.modSize.width + 2 * s;
    }
    painter.setFont(fonts.key);
    painter.setPen(white(0.92 * fade));
    painter.drawText(origin - QPointF(0, fonts.keyMetrics.descent()), QString::fromStdString(cap.charLabel));
}

bool isDrawableOutput(double outputWidth, double outputHeight) {
    return std::isfinite(outputWidth) && std::isfinite(outputHeight) && outputWidth >= 1 && outputHeight >= 1 &&
           outputWidth <= kMaxOverlayWidth && outputHeight <= kMaxOverlayWidth;
}

}  // namespace

std::optional<PlacedImage> KeystrokeOverlay::render(const std::vector<Entry>& entries, double outputWidth,
                                                    double outputHeight, double displayDuration, KeystrokeSize size,
                                                    double drawingScale, ShadowCache& cache) {
    if (entries.empty() || !isDrawableOutput(outputWidth, outputHeight)) return std::nullopt;
    const double capScale = scale(outputWidth, size);
    const double fixedScale = checkedDrawingScale(drawingScale);
    const double fontSize = keyFontSize(capScale, fixedScale);

    // The caps shown (the newest kMaxChips) and how far each has faded.
    std::vector<ChipInfo> caps = layoutChips(entries, capScale, fixedScale);
    const size_t firstShown = entries.size() - caps.size();
    for (size_t i = 0; i < caps.size(); ++i) caps[i].opacity = opacity(entries[firstShown + i].age, displayDuration);

    const PillLayout layout = layOutPill(caps, capScale, fixedScale, fontSize, outputWidth, outputHeight);
    if (layout.imageWidth < 1 || layout.imageHeight < 1) return std::nullopt;
    QImage image(layout.imageWidth, layout.imageHeight, kCompositeFormat);
    if (image.isNull()) return std::nullopt;
    image.fill(Qt::transparent);

    const QRectF pillInImage = toImageRect(layout.pill, layout.imageHeight);
    const QPainterPath pillPath = roundedRect(pillInImage, layout.pill.size.height / 2);
    drawPillShadow(image, pillInImage, pillPath, capScale, cache);

    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    QColor pillFill(Qt::black);
    pillFill.setAlphaF(0.45f);
    painter.fillPath(pillPath, pillFill);
    painter.strokePath(pillPath, QPen(white(0.1), 0.5 * fixedScale));

    const QFont keyFontAtSize = keyFont(fontSize);
    const QFont modifierFontAtSize = modifierFont(fontSize);
    const CapFonts fonts{keyFontAtSize, modifierFontAtSize, QFontMetricsF(keyFontAtSize, &image),
                         QFontMetricsF(modifierFontAtSize, &image)};
    double capLeft = layout.firstCapLeft;
    for (size_t i = 0; i < caps.size(); ++i) {
        drawCap(painter, caps[i], Rect(capLeft, layout.capBottom, layout.capWidths[i], layout.capHeight), layout,
                fonts);
        capLeft += layout.capWidths[i] + 4 * capScale;
    }
    painter.end();
    return PlacedImage{image, Point{0, 0}};
}
