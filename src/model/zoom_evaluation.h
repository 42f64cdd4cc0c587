// Which rectangle of the screen video is shown at a time: the one evaluation of
// the zoom keyframes shared by the editor preview, its overlay and the export, so
// both frame the recording identically. Pure functions; geometry in video pixels
// with a bottom-left origin.
#pragma once

#include <vector>

#include "model/geometry.h"
#include "model/zoom_keyframe.h"

// The crop rectangle at time t for a video of videoWidth x videoHeight pixels and
// an output aspect ratio (output width / output height). The full frame when no
// keyframe covers t. Never fails; the result always has a positive, finite size
// for a video of positive size.
Rect cropRect(const std::vector<ZoomKeyframe>& keyframes, double t, double videoWidth, double videoHeight,
              double outputAspect);

// The zoom factor of one keyframe at time t (from its curve, or from its rectangle's
// width); finite for a keyframe of finite numbers, however far apart they lie.
double zoomLevel(const ZoomKeyframe& keyframe, double t, double videoWidth);

// The zoom factor that shows a rectangle `rectWidth` wide of the video: 1 for a
// width that is not positive. A rectangle narrower than a pixel zooms only as far
// as one pixel, the narrowest crop cropRect shows, so a stored width however small
// never asks for an endless zoom.
double zoomLevelForWidth(double rectWidth, double videoWidth);

// The centre of one keyframe at time t (its rectangle's centre, or panned along its
// waypoints); finite for a keyframe of finite numbers, however far apart they lie.
Point center(const ZoomKeyframe& keyframe, double t);
