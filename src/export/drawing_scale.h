// Drawing a project's frame at another size than its output: the lengths the
// settings give in output pixels (corner radius, shadow and blur radius, cursor
// size, camera border and corner) multiplied by a scale, so that a frame composed
// at scale × the output size looks like the export's frame scaled down. Fractions
// (padding, bubble size and margin) need nothing. At scale 1 the project is unchanged.
#pragma once

#include "model/edit_project.h"

// The scales a frame is drawn at. Below: one drawn pixel for the export's widest
// frame. Above: the renderers' fixed lengths (the key caps' smallest font, shadow
// reaches, outlines) and the settings' lengths grow at most this much, so a frame
// drawn far larger than a tiny export (a canvas over 64 times its width) shows them
// as at this scale rather than growing without end.
inline constexpr double kMinDrawingScale = 1.0 / 8192;
inline constexpr double kMaxDrawingScale = 64;

// `scale` held to kMinDrawingScale…kMaxDrawingScale; 1 for one that is not a
// positive number (no scaling).
double checkedDrawingScale(double scale);

// The scale of a frame drawn `drawnWidth` pixels wide for an export `exportWidth`
// pixels wide, held as checkedDrawingScale holds it.
double drawingScaleFor(double drawnWidth, double exportWidth);

// The project with its lengths in output pixels, each held to its bounds first,
// multiplied by checkedDrawingScale(scale).
EditProject scaledForDrawing(EditProject project, double scale);
