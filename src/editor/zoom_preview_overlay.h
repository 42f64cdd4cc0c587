// The raw canvas mode's zoom marker: over the unzoomed video, everything outside
// the crop the keyframes select at the playhead is darkened and the crop is
// outlined. A painter routine and the pure mapping it uses; it keeps no state and
// takes no clicks.
#pragma once

#include <vector>

#include <QRectF>

#include "model/geometry.h"
#include "model/zoom_keyframe.h"

class QPainter;

// Maps `rect` (video pixels, origin bottom-left) into a view of `viewWidth` ×
// `viewHeight` in which the video is shown aspect-fit and centred; the result has
// its origin at the view's top-left. Not clipped: a crop taller than the video
// reaches past the shown picture.
QRectF videoRectToViewRect(const Rect& rect, double videoWidth, double videoHeight, double viewWidth,
                           double viewHeight);

// Draws the marker into `frame` (the view the video is fitted in, painter
// coordinates): black at 40 % outside the crop (even-odd), a 1.5 px white line at
// 60 % along the inside of the crop's edge.
void paintZoomPreviewOverlay(QPainter& painter, const QRectF& frame, const std::vector<ZoomKeyframe>& keyframes,
                             Size videoSize, double currentTime, double outputAspectRatio);
