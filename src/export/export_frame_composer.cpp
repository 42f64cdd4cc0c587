/*
 * Draws one finished output frame into either a BGRA QImage (through QPainter) or a yuv420p
 * canvas. Each compose first computes the zoom crop for the output time, which also records
 * lastCrop_ and lastZoom_. The background renderer then places the cropped frame, and overlays()
 * fills the reused layers_ vector, which is laid over bottom to top. overlays() reads lastZoom_,
 * so cropFor must run first within each compose. The overload that takes a camera picture makes
 * the bubble and forwards to the one that takes a placed bubble.
 */
#include "export/export_frame_composer.h"

#include <cmath>

#include <QPainter>

#include "export/click_ripple.h"
#include "export/placed_image.h"
#include "export/yuv_canvas.h"
#include "model/zoom_evaluation.h"

ExportFrameComposer::ExportFrameComposer(ExportCompositionSetup setup, BackgroundRenderer background,
                                         CursorRenderer cursor, std::optional<CameraOverlayRenderer> camera)
    : setup_(std::move(setup)), background_(std::move(background)), cursor_(std::move(cursor)),
      camera_(std::move(camera)) {}

void ExportFrameComposer::compose(QImage& target, const QImage& frame, double out, const QImage& camera) {
    compose(target, frame, out, cameraBubble(camera));
}

std::optional<PlacedImage> ExportFrameComposer::cameraBubble(const QImage& camera) const {
    if (!camera_ || camera.isNull()) return std::nullopt;
    return camera_->render(camera);
}

Rect ExportFrameComposer::cropFor(double out) {
    const double outW = setup_.outputSize.width;
    const double outH = setup_.outputSize.height;
    // The crop keeps the output's aspect: a 1920x1080 output asks for 16/9, and a zero output
    // height falls back to 1 rather than dividing by zero.
    lastCrop_ = cropRect(setup_.keyframes, out, setup_.sourceWidth, setup_.sourceHeight, outH > 0 ? outW / outH : 1);
    // Zoom is source width over crop width: a 3840-wide source cropped to 1920 gives 2, and a
    // zero-width crop keeps 1.
    lastZoom_ = lastCrop_.width() > 0 ? setup_.sourceWidth / lastCrop_.width() : 1;
    return lastCrop_;
}

void ExportFrameComposer::overlays(double out, const Rect& crop, const std::optional<PlacedImage>& bubble,
                                   std::vector<PlacedImage>& layers) {
    layers.clear();
    const double scale = background_.contentScale();
    const Point offset = background_.contentOffset();
    const double zoom = lastZoom_;
    // Maps a source point into output pixels with the background's content scale and offset. With
    // scale 0.5, offset.x 100 and crop minX 200, p.x 400 lands at 100 + 0.5 x 200 = 200.
    const auto map = [&](Point p) {
        return Point{offset.x + scale * (p.x - crop.minX()), offset.y + scale * (p.y - crop.minY())};
    };
    // Half-open on both axes: a point exactly on the crop's max edge counts as outside and gets no
    // cursor.
    const auto inside = [&](Point p) {
        return crop.minX() <= p.x && p.x < crop.maxX() && crop.minY() <= p.y && p.y < crop.maxY();
    };
    const CursorSettings& settings = cursor_.settings();

    if (settings.showCursor) {
        const std::optional<Point> p = cursor_.position(out);
        if (p && inside(*p)) {
            const Point anchor = map(*p);
            // The setting's size is divided by the current zoom, so at zoom 2 a size of 40 asks
            // for a 20-pixel image.
            const double size = settings.checkedCursorSize() / zoom;
            PlacedImage layer;
            switch (settings.cursorStyle) {
            case CursorStyle::pointer:
                layer.image = cursor_.arrowCursorImage(size);
                // The arrow's top-left corner on the position, no hotspot.
                layer.origin = Point{anchor.x, anchor.y - layer.image.height()};
                break;
            case CursorStyle::circle:
                layer.image = cursor_.circleCursorImage(size);
                layer.origin = Point{anchor.x - layer.image.width() / 2.0, anchor.y - layer.image.height() / 2.0};
                break;
            case CursorStyle::system: {
                const int id = cursor_.cursorImageId(out);
                layer.image = cursor_.scaledCursorImage(id, size);
                const Point f = cursor_.hotspotFraction(id);  // from the image's top-left
                // The hotspot fraction is measured down from the top, so in y-up pixels the bottom
                // sits (1 - f.y) x height below the anchor. With a 32-pixel image and f = (0.25,
                // 0.25), the origin is (anchor.x - 8, anchor.y - 24).
                layer.origin = Point{anchor.x - layer.image.width() * f.x, anchor.y - (1 - f.y) * layer.image.height()};
                break;
            }
            }
            layers.push_back(std::move(layer));
        }
    }

    if (settings.showClickEffect) {
        if (const auto ripple = cursor_.frameRipple(out, crop)) {
            // The ripple is 1.5 times the cursor size and shrinks with zoom the same way.
            const double size = 1.5 * settings.checkedCursorSize() / zoom;
            layers.push_back(clickEffectImage(map(ripple->position), ripple->progress, size, setup_.drawingScale));
        }
    }

    // Key caps are placed from the output size alone, not mapped through the crop, so they stay
    // fixed while the content zooms.
    if (auto keys = cursor_.keystrokeOverlayImage(out, setup_.outputSize.width, setup_.outputSize.height,
                                                  setup_.keystrokeDisplayDuration)) {
        layers.push_back(std::move(*keys));
    }

    // The bubble is pushed last, so it is drawn over every other layer.
    if (bubble) layers.push_back(*bubble);
}

void ExportFrameComposer::compose(QImage& target, const QImage& frame, double out,
                                  const std::optional<PlacedImage>& bubble) {
    const Rect crop = cropFor(out);
    // A set wallpaper time replaces the output time for the wallpaper only; the crop and overlays
    // still use `out`.
    background_.composeInto(target, frame, crop, wallpaperTime_.value_or(out));
    overlays(out, crop, bubble, layers_);
    QPainter painter(&target);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    for (const PlacedImage& layer : layers_) {
        // Off the canvas, or at no place at all (a layer's place comes from recorded numbers).
        if (meetsCanvas(layer, target.width(), target.height())) compositeOver(painter, target.height(), layer);
    }
}

void ExportFrameComposer::compose(YuvCanvas& target, const VideoFrame& frame, double out,
                                  const std::optional<PlacedImage>& bubble) {
    const Rect crop = cropFor(out);
    background_.composeInto(target, frame, crop, wallpaperTime_.value_or(out));
    overlays(out, crop, bubble, layers_);
    for (const PlacedImage& layer : layers_) {
        // As above; past this, the corner converts to int without overflow.
        if (!meetsCanvas(layer, target.width(), target.height())) continue;
        // Layer rects are y-up, so they are flipped into image coordinates before the corner is
        // taken. A corner on whole pixels is blended directly with no resampling.
        const QPointF topLeft = toImageRect(layer.rect(), target.height()).topLeft();
        const QPoint whole(static_cast<int>(std::floor(topLeft.x())), static_cast<int>(std::floor(topLeft.y())));
        if (QPointF(whole) == topLeft) {
            target.blendOver(layer.image, whole);
            continue;
        }
        // Drawn first as the BGRA frame draws it, at the same fraction of a pixel from
        // a whole one, so it is resampled alike.
        const QSize size = layer.image.size() + QSize(1, 1);
        // The scratch only grows, to the largest layer size seen, and is reused for later frames.
        if (layerScratch_.width() < size.width() || layerScratch_.height() < size.height()) {
            layerScratch_ = QImage(size.expandedTo(layerScratch_.size()), kCompositeFormat);
            // If the allocation fails, only that layer is left out.
            if (layerScratch_.isNull()) continue;
        }
        // Wraps the scratch's memory using its own stride and uses just the top-left region of the
        // needed size.
        QImage placed(layerScratch_.bits(), size.width(), size.height(), layerScratch_.bytesPerLine(),
                      kCompositeFormat);
        placed.fill(Qt::transparent);
        {
            QPainter painter(&placed);
            painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
            painter.drawImage(topLeft - QPointF(whole), layer.image);
        }
        target.blendOver(placed, whole);
    }
}
