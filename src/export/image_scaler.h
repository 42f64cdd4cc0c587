// Scales a rectangle of a kCompositeFormat image into a whole kCompositeFormat
// image with swscale (Lanczos or area filtering), keeping its scaler between calls
// so a steady size reuses it. One per user; not thread-safe.
#pragma once

#include <QImage>
#include <QRect>

#include "platform/media/av_handles.h"

class ImageScaler {
public:
    enum class Filter { lanczos, area };

    // Scales source's `sourceRect` (clipped to the image) over all of `target`;
    // false when either is empty or swscale refuses.
    bool scale(const QImage& source, QRect sourceRect, QImage& target, Filter filter);

private:
    SwsContextPtr context_;
};
