// The keyframe editor's two small pictures and their drawing: the zoom-rect
// preview (the video frame with everything outside the keyframe's rectangle
// darkened, y turned over) and the easing preview (the ramp's curve drawn with
// the zoom evaluation's own easing functions), plus the Diamond shape.
#pragma once

#include <QPainterPath>
#include <QWidget>

#include "model/geometry.h"
#include "model/zoom_keyframe.h"

// The path through the midpoints of `rect`'s four edges.
QPainterPath diamondPath(const QRectF& rect);

class ZoomRectPreview : public QWidget {
    Q_OBJECT

public:
    explicit ZoomRectPreview(QWidget* parent = nullptr);

    void setValues(Size videoSize, const Rect& rect);
    Size videoSize() const { return videoSize_; }
    const Rect& zoomRect() const { return rect_; }

    // Width ÷ height of the picture: the video's, or 16:9 when the video size is
    // zero or not finite.
    static double aspectRatio(Size videoSize);
    // Draws the preview into a canvas of `size` (y down): the dark frame, and for a
    // usable video size the darkening around `rect` and its amber outline.
    static void draw(QPainter& painter, QSizeF size, Size videoSize, const Rect& rect);
    // `rect` on a canvas of `size` (y down); empty for an unusable video size.
    static QRectF canvasRect(QSizeF size, Size videoSize, const Rect& rect);

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Size videoSize_{1920, 1080};
    Rect rect_;
};

class EasingPreview : public QWidget {
    Q_OBJECT

public:
    static constexpr int kHeight = 40;
    static constexpr double kInset = 4;
    static constexpr int kSamples = 60;

    explicit EasingPreview(QWidget* parent = nullptr);

    void setEasingType(EasingType type);
    EasingType easingType() const { return type_; }

    // The curve on a canvas of `size` (y down), from the bottom-left inset corner.
    static QPainterPath curvePath(QSizeF size, EasingType type);
    static void draw(QPainter& painter, QSizeF size, EasingType type);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    EasingType type_ = EasingType::linear;
};
