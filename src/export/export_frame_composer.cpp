#include "export/export_frame_composer.h"

#include <QPainter>

#include "export/click_ripple.h"
#include "export/placed_image.h"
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

void ExportFrameComposer::compose(QImage& target, const QImage& frame, double out,
                                  const std::optional<PlacedImage>& bubble) {
    const double W = setup_.sourceWidth;
    const double H = setup_.sourceHeight;
    const double outW = setup_.outputSize.width;
    const double outH = setup_.outputSize.height;
    const Rect crop = cropRect(setup_.keyframes, out, W, H, outH > 0 ? outW / outH : 1);
    lastCrop_ = crop;

    background_.composeInto(target, frame, crop, wallpaperTime_.value_or(out));
    const double scale = background_.contentScale();
    const Point offset = background_.contentOffset();
    const double zoom = crop.width() > 0 ? W / crop.width() : 1;
    lastZoom_ = zoom;
    const auto map = [&](Point p) {
        return Point{offset.x + scale * (p.x - crop.minX()), offset.y + scale * (p.y - crop.minY())};
    };
    const auto inside = [&](Point p) {
        return crop.minX() <= p.x && p.x < crop.maxX() && crop.minY() <= p.y && p.y < crop.maxY();
    };

    QPainter painter(&target);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    const double canvasHeight = target.height();
    const CursorSettings& settings = cursor_.settings();

    if (settings.showCursor) {
        const std::optional<Point> p = cursor_.position(out);
        if (p && inside(*p)) {
            const Point anchor = map(*p);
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
                layer.origin = Point{anchor.x - layer.image.width() * f.x, anchor.y - (1 - f.y) * layer.image.height()};
                break;
            }
            }
            compositeOver(painter, canvasHeight, layer);
        }
    }

    if (settings.showClickEffect) {
        if (const auto ripple = cursor_.frameRipple(out, crop)) {
            const double size = 1.5 * settings.checkedCursorSize() / zoom;
            compositeOver(painter, canvasHeight,
                          clickEffectImage(map(ripple->position), ripple->progress, size, setup_.drawingScale));
        }
    }

    if (const auto keys = cursor_.keystrokeOverlayImage(out, outW, outH, setup_.keystrokeDisplayDuration)) {
        compositeOver(painter, canvasHeight, *keys);
    }

    if (bubble) {
        compositeOver(painter, canvasHeight, *bubble);
    }
}
