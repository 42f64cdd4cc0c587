/*
 * Scales one rectangle of a BGRA image onto the whole of a target image through swscale, keeping
 * the context in context_ so that calls with a steady size and filter reuse it.
 */
#include "export/image_scaler.h"

extern "C" {
#include <libswscale/swscale.h>
}

#include "export/placed_image.h"

bool ImageScaler::scale(const QImage& source, QRect sourceRect, QImage& target, Filter filter) {
    // Clipping first shrinks a rectangle that overhangs the image; one wholly outside becomes
    // empty and fails below.
    sourceRect = sourceRect.intersected(source.rect());
    if (source.isNull() || target.isNull() || sourceRect.isEmpty() ||
        (source.format() != kCompositeFormat && source.format() != kOpaqueFrameFormat) ||
        target.format() != kCompositeFormat) {
        return false;
    }
    const int flags = (filter == Filter::lanczos ? SWS_LANCZOS : SWS_AREA) | SWS_ACCURATE_RND | SWS_FULL_CHR_H_INT;
    // The released context is handed to swscale, which returns it reused, a new one, or null;
    // reset keeps whatever came back.
    SwsContext* context =
        sws_getCachedContext(context_.release(), sourceRect.width(), sourceRect.height(), AV_PIX_FMT_BGRA,
                             target.width(), target.height(), AV_PIX_FMT_BGRA, flags, nullptr, nullptr, nullptr);
    context_.reset(context);
    if (!context) return false;
    // The plane starts at the rectangle's top-left pixel, four bytes per pixel.
    const uint8_t* srcData[4] = {source.constBits() + sourceRect.y() * source.bytesPerLine() + sourceRect.x() * 4,
                                 nullptr, nullptr, nullptr};
    const int srcStride[4] = {static_cast<int>(source.bytesPerLine()), 0, 0, 0};
    uint8_t* dstData[4] = {target.bits(), nullptr, nullptr, nullptr};
    const int dstStride[4] = {static_cast<int>(target.bytesPerLine()), 0, 0, 0};
    // Success only when every target row was written.
    return sws_scale(context, srcData, srcStride, 0, sourceRect.height(), dstData, dstStride) == target.height();
}
