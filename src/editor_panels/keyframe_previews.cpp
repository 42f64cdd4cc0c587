/*
 * Paints the keyframe editor's two previews through static draw functions that take a painter and
 * a canvas size, so each widget's paintEvent only passes its current state through. Both previews
 * go through framed, which clips to a rounded frame, fills the dark background inside it, and
 * strokes the outline last so the outline lies over the content. ZoomRectPreview maps a y-up rect
 * into the y-down canvas using one scale, the canvas width over the video width. It also reports a
 * height for its width so the layout keeps the video's aspect. EasingPreview samples the easing
 * function at fixed steps into a polyline inside a small inset.
 */
#include "editor_panels/keyframe_previews.h"

#include <cmath>

#include <QPainter>

#include "ui/theme.h"

namespace {

// A function-local static, so the colour is built once on first use and then shared by both
// previews' background fills.
const QColor& previewBackground() {
    static const QColor colour = QColor::fromRgbF(0.08f, 0.08f, 0.09f);
    return colour;
}

// Only sizes whose sides are both finite and positive count. Without this check, a zero height
// would divide to infinity in aspectRatio and a zero width would do the same in canvasRect.
bool usable(Size video) {
    return std::isfinite(video.width) && std::isfinite(video.height) && video.width > 0 && video.height > 0;
}

// Clips to the 3-px rounded frame, runs `paint`, then outlines the frame.
template <typename Paint>
void framed(QPainter& painter, QSizeF size, Paint paint) {
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath frame;
    frame.addRoundedRect(QRectF(QPointF(0, 0), size), 3, 3);
    // The save/restore pair limits the clip to the content, so the outline stroked afterwards is
    // not cut by it and pen or brush changes made inside paint do not carry over.
    painter.save();
    painter.setClipPath(frame);
    paint();
    painter.restore();
    QPainterPath outline;
    // The outline is inset by half a pixel so the 1-px stroke covers whole pixels inside the
    // widget instead of being half cut off at the edges. The radius shrinks by the same 0.5 so the
    // curves stay concentric with the clip.
    outline.addRoundedRect(QRectF(QPointF(0, 0), size).adjusted(0.5, 0.5, -0.5, -0.5), 2.5, 2.5);
    painter.strokePath(outline, QPen(Theme::border(), 1));
}

}  // namespace

// The path visits the top, right, bottom and left edge midpoints in that order. For a 10×10 rect
// at the origin the points are (5,0), (10,5), (5,10) and (0,5).
QPainterPath diamondPath(const QRectF& r) {
    QPainterPath path;
    path.moveTo(r.center().x(), r.top());
    path.lineTo(r.right(), r.center().y());
    path.lineTo(r.center().x(), r.bottom());
    path.lineTo(r.left(), r.center().y());
    path.closeSubpath();
    return path;
}

// --- ZoomRectPreview ---

ZoomRectPreview::ZoomRectPreview(QWidget* parent) : QWidget(parent) {
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // Height-for-width lets the layout derive the preview's height from the width it gives, so the
    // video's aspect holds as the sidebar is resized.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void ZoomRectPreview::setValues(Size videoSize, const Rect& rect) {
    // Only a new video size can change the aspect and therefore the height. In that case
    // updateGeometry makes the layout ask heightForWidth again; a new rect alone needs just a
    // repaint.
    const bool reshape = !(videoSize == videoSize_);
    videoSize_ = videoSize;
    rect_ = rect;
    if (reshape) updateGeometry();
    update();
}

double ZoomRectPreview::aspectRatio(Size videoSize) {
    return usable(videoSize) ? videoSize.width / videoSize.height : 16.0 / 9.0;
}

// Example: width 268 with a 1920×1080 video gives 268 / 1.777… = 150.75, which rounds to 151.
int ZoomRectPreview::heightForWidth(int width) const { return int(std::lround(width / aspectRatio(videoSize_))); }

QSize ZoomRectPreview::sizeHint() const { return QSize(268, heightForWidth(268)); }

QRectF ZoomRectPreview::canvasRect(QSizeF size, Size video, const Rect& r) {
    if (!usable(video)) return {};
    // A single scale serves both axes, which relies on the canvas having the video's aspect. The
    // rect is y-up with its origin at the bottom edge, so its canvas top is the video height minus
    // origin y minus height. Example: video 1920×1080, canvas width 268 (s ≈ 0.1396), rect at
    // (0,0) of size 960×540 becomes (0, 75.4, 134, 75.4).
    const double s = size.width() / video.width;
    return QRectF(s * r.origin.x, s * (video.height - r.origin.y - r.size.height), s * r.size.width, s * r.size.height);
}

void ZoomRectPreview::draw(QPainter& painter, QSizeF size, Size video, const Rect& r) {
    framed(painter, size, [&] {
        const QRectF canvas(QPointF(0, 0), size);
        painter.fillRect(canvas, previewBackground());
        if (!usable(video)) return;
        const QRectF zoom = canvasRect(size, video, r);
        // A rect holding non-finite numbers leaves just the dark background instead of reaching
        // the path and the painter.
        if (!std::isfinite(zoom.x()) || !std::isfinite(zoom.y()) || !std::isfinite(zoom.width()) ||
            !std::isfinite(zoom.height()))
            return;
        QPainterPath shade;
        // Odd-even filling of the whole canvas plus the zoom rect darkens only the area outside
        // the rect, so the zoomed region stays at full brightness.
        shade.setFillRule(Qt::OddEvenFill);
        shade.addRect(canvas);
        shade.addRect(zoom);
        painter.fillPath(shade, QColor::fromRgbF(0, 0, 0, 0.45f));
        QPen pen(Theme::accent(), 1.5);
        // Miter joins and flat caps keep the outline's corners square, matching the rect's shape.
        pen.setJoinStyle(Qt::MiterJoin);
        pen.setCapStyle(Qt::FlatCap);
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(zoom);
    });
}

void ZoomRectPreview::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    draw(painter, QSizeF(size()), videoSize_, rect_);
}

// --- EasingPreview ---

EasingPreview::EasingPreview(QWidget* parent) : QWidget(parent) {
    setFixedHeight(kHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void EasingPreview::setEasingType(EasingType type) {
    // Setting the same type again skips the repaint.
    if (type == type_) return;
    type_ = type;
    update();
}

QPainterPath EasingPreview::curvePath(QSizeF size, EasingType type) {
    // The plot area is the canvas less kInset on every side. Since y grows downward, progress 0
    // sits at kInset + h (the bottom) and 1 at kInset (the top).
    const double w = size.width() - 2 * kInset;
    const double h = size.height() - 2 * kInset;
    QPainterPath path;
    path.moveTo(kInset, kInset + h);
    // There are kSamples straight segments, for t = 1/kSamples up to 1. The start at t = 0 is
    // placed by moveTo rather than evaluated, so the curve always begins at the bottom-left. With
    // the 40-px height and 4-px inset, h is 32, so a value of 0.5 lands at y = 4 + 32·0.5 = 20.
    for (int i = 1; i <= kSamples; ++i) {
        const double t = double(i) / kSamples;
        path.lineTo(kInset + w * t, kInset + h * (1 - apply(type, t)));
    }
    return path;
}

void EasingPreview::draw(QPainter& painter, QSizeF size, EasingType type) {
    framed(painter, size, [&] {
        painter.fillRect(QRectF(QPointF(0, 0), size), previewBackground());
        const double w = size.width() - 2 * kInset;
        const double h = size.height() - 2 * kInset;
        painter.setPen(QPen(QColor::fromRgbF(1, 1, 1, 0.04f), 1));
        // Three faint guide lines mark a quarter, half and three quarters of the plot height.
        for (int k = 1; k <= 3; ++k)
            painter.drawLine(QPointF(kInset, kInset + h * k / 4), QPointF(kInset + w, kInset + h * k / 4));
        QPen pen(Theme::accent(), 1.5);
        pen.setCapStyle(Qt::FlatCap);
        pen.setJoinStyle(Qt::MiterJoin);
        painter.strokePath(curvePath(size, type), pen);
    });
}

void EasingPreview::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    draw(painter, QSizeF(size()), type_);
}
