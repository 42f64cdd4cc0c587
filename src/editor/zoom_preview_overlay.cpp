/*
 * Maps the crop that the keyframes pick at the playhead from video pixels into the aspect-fit
 * view, then paints a dimmed surround and an outline for it.
 */
#include "editor/zoom_preview_overlay.h"

#include <QPainter>
#include <QPainterPath>

#include "model/zoom_evaluation.h"

QRectF videoRectToViewRect(const Rect& rect, double videoWidth, double videoHeight, double viewWidth,
                           double viewHeight) {
    // A zero, negative or NaN size gives an empty rectangle instead of a division by zero.
    if (!(videoWidth > 0) || !(videoHeight > 0) || !(viewWidth > 0) || !(viewHeight > 0)) return {};
    const double a = videoWidth / videoHeight;
    const double b = viewWidth / viewHeight;
    double dw, dh, ox, oy;
    // Video relatively narrower than the view fills the height with bars left and right: a
    // 1920×1080 video (a≈1.78) in a 1000×400 view (b=2.5) gives dw≈711 and ox≈144.
    if (a < b) {
        dw = a * viewHeight;
        dh = viewHeight;
        ox = (viewWidth - dw) / 2;
        oy = 0;
    } else {
        dw = viewWidth;
        dh = viewWidth / a;
        ox = 0;
        oy = (viewHeight - dh) / 2;
    }
    const double sx = dw / videoWidth;
    const double sy = dh / videoHeight;
    // The y axis flips: the rect's top edge in video space is origin.y + height, so its top in the
    // view is videoHeight minus that, scaled.
    return QRectF(ox + rect.origin.x * sx, oy + (videoHeight - rect.origin.y - rect.height()) * sy, rect.width() * sx,
                  rect.height() * sy);
}

void paintZoomPreviewOverlay(QPainter& painter, const QRectF& frame, const std::vector<ZoomKeyframe>& keyframes,
                             Size videoSize, double currentTime, double outputAspectRatio) {
    const Rect crop = cropRect(keyframes, currentTime, videoSize.width, videoSize.height, outputAspectRatio);
    const QRectF r = videoRectToViewRect(crop, videoSize.width, videoSize.height, frame.width(), frame.height())
                         .translated(frame.topLeft());
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath dim;
    // Under the odd-even rule the frame and crop rectangles cancel inside the crop, so only the
    // area between them is darkened.
    dim.setFillRule(Qt::OddEvenFill);
    dim.addRect(frame);
    dim.addRect(r);
    painter.fillPath(dim, QColor(0, 0, 0, 102));
    constexpr double kLine = 1.5;
    QPen pen(QColor(255, 255, 255, 153), kLine, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
    pen.setMiterLimit(10);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(r.adjusted(kLine / 2, kLine / 2, -kLine / 2, -kLine / 2));
    painter.restore();
}
