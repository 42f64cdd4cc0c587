#include "export/keystroke_overlay.h"

#include <algorithm>
#include <cmath>

#include <QFont>
#include <QFontMetricsF>
#include <QPainterPath>

#include "export/image_blur.h"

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

std::optional<PlacedImage> KeystrokeOverlay::render(const std::vector<Entry>& entries, double outputWidth,
                                                    double outputHeight, double displayDuration, KeystrokeSize size,
                                                    double drawingScale) {
    if (entries.empty() || !std::isfinite(outputWidth) || !std::isfinite(outputHeight) || outputWidth < 1 ||
        outputHeight < 1 || outputWidth > kMaxOverlayWidth || outputHeight > kMaxOverlayWidth) {
        return std::nullopt;
    }
    const double s = scale(outputWidth, size);
    const double k = std::isfinite(drawingScale) && drawingScale > 0 ? drawingScale : 1;
    const double f = keyFontSize(s, k);
    std::vector<ChipInfo> chips = layoutChips(entries, s, k);
    const size_t first = entries.size() - chips.size();
    for (size_t i = 0; i < chips.size(); ++i) chips[i].opacity = opacity(entries[first + i].age, displayDuration);

    // Layout, y up from the bitmap's bottom edge (the output's bottom edge).
    std::vector<double> widths;
    double pillW = 20 * s + 4 * s * (chips.size() - 1);
    for (const ChipInfo& chip : chips) {
        const double w = 16 * s + chip.modSize.width + chip.charSize.width + (chip.modSymbols.empty() ? 0 : 2 * s);
        widths.push_back(w);
        pillW += w;
    }
    const double capH = f + 8 * s;
    const double pillH = 12 * s + capH;
    const double bottomMargin = 0.04 * outputHeight;
    const int imageW = static_cast<int>(outputWidth);
    const int imageH = static_cast<int>(8 * s + bottomMargin + pillH);
    if (imageW < 1 || imageH < 1) return std::nullopt;
    QImage image(imageW, imageH, kCompositeFormat);
    if (image.isNull()) return std::nullopt;
    image.fill(Qt::transparent);

    const Rect pill((outputWidth - pillW) / 2, bottomMargin, pillW, pillH);
    const QRectF pillInImage = toImageRect(pill, imageH);
    const QPainterPath pillPath = roundedRect(pillInImage, pillH / 2);

    // The pill's shadow: its shape at the shadow's opacity times the fill's, 4s lower,
    // blurred by 12s (a shadow blur of b spreads like a Gaussian of b / 2).
    {
        // Only around the pill: the shadow reaches three blur radii beyond it.
        const double sigma = 6 * s;
        const QRectF shadowArea = pillInImage.translated(0, 4 * s)
                                      .adjusted(-3 * sigma - 1, -3 * sigma - 1, 3 * sigma + 1, 3 * sigma + 1)
                                      .intersected(QRectF(0, 0, imageW, imageH));
        const QRect area = shadowArea.toAlignedRect();
        if (!area.isEmpty()) {
            // The shadow depends only on the pill's shape and place, which stay while the
            // same caps show (fading changes only their opacity): kept per thread, for
            // the last shape.
            struct ShadowCache {
                QRect area;
                QRectF pill;
                double scale = 0;
                QImage shadow;
            };
            thread_local ShadowCache cache;
            if (cache.shadow.isNull() || cache.area != area || cache.pill != pillInImage || cache.scale != s) {
                QImage shape(area.size(), kCompositeFormat);
                shape.fill(Qt::transparent);
                QPainter p(&shape);
                p.setRenderHint(QPainter::Antialiasing);
                QColor black(Qt::black);
                black.setAlphaF(0.3f * 0.45f);
                p.translate(-area.topLeft());
                p.fillPath(pillPath.translated(0, 4 * s), black);
                p.end();
                // Kept per thread: fresh buffers every frame would cost their page faults.
                thread_local ImageBlur blur;
                const QRectF whole(0, 0, area.width(), area.height());
                cache = ShadowCache{area, pillInImage, s, blur.blurToImage(shape, whole, whole, sigma)};
            }
            QPainter painter(&image);
            painter.drawImage(area.topLeft(), cache.shadow);
        }
    }

    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    QColor black(Qt::black);
    black.setAlphaF(0.45f);
    painter.fillPath(pillPath, black);
    painter.strokePath(pillPath, QPen(white(0.1), 0.5 * k));

    const QFont kFont = keyFont(f);
    const QFont mFont = modifierFont(f);
    const QFontMetricsF keyMetrics(kFont, &image);
    const QFontMetricsF modMetrics(mFont, &image);
    double capX = pill.origin.x + 10 * s;
    const double capY = bottomMargin + 6 * s;
    for (size_t i = 0; i < chips.size(); ++i) {
        const ChipInfo& chip = chips[i];
        const double o = chip.opacity;
        const QRectF cap = toImageRect(Rect(capX, capY, widths[i], capH), imageH);
        const QPainterPath capPath = roundedRect(cap, 4.5 * s);
        painter.fillPath(capPath, white(0.1 * o));
        painter.save();
        painter.setClipPath(capPath);
        painter.fillRect(QRectF(cap.left(), cap.top(), cap.width(), cap.height() / 2), white(0.05 * o));
        painter.restore();
        painter.strokePath(capPath, QPen(white(0.12 * o), 0.5 * k));

        // Each text stands with the bottom of its line on the origin.
        QPointF origin = toImagePoint(Point{capX + 8 * s, capY + 4 * s}, imageH);
        if (!chip.modSymbols.empty()) {
            painter.setFont(mFont);
            painter.setPen(white(0.55 * o));
            painter.drawText(origin - QPointF(0, modMetrics.descent()), QString::fromStdString(chip.modSymbols));
            origin.rx() += chip.modSize.width + 2 * s;
        }
        painter.setFont(kFont);
        painter.setPen(white(0.92 * o));
        painter.drawText(origin - QPointF(0, keyMetrics.descent()), QString::fromStdString(chip.charLabel));
        capX += widths[i] + 4 * s;
    }
    painter.end();
    return PlacedImage{image, Point{0, 0}};
}
