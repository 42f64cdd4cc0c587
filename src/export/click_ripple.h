// The ripple a click leaves: a translucent white disc with a rim that grows from
// the base radius to 2.5 times it and fades out over its life. Drawn by the export
// once per frame; the editor's preview draws its own from the same numbers.
#pragma once

#include "export/placed_image.h"
#include "model/geometry.h"

// Seconds a ripple lives.
inline constexpr double kClickRippleDuration = 0.35;

// The ripple at `progress` (0 at the click, towards 1 at its end) around `centre`
// (output pixels, y up) for a base radius in output pixels. Empty when it would be
// under one pixel, or when an argument is not a finite number. `drawingScale`
// multiplies the fixed lengths (the inset and the rim's width) for a frame drawn
// at that scale of the output, held by checkedDrawingScale.
PlacedImage clickEffectImage(Point centre, double progress, double baseRadius, double drawingScale = 1);
