#include "export/drawing_scale.h"

#include <algorithm>
#include <cmath>

double checkedDrawingScale(double scale) {
    if (!(scale > 0) || !std::isfinite(scale)) return 1;
    return std::clamp(scale, kMinDrawingScale, kMaxDrawingScale);
}

double drawingScaleFor(double drawnWidth, double exportWidth) {
    if (!(exportWidth > 0)) return 1;
    return checkedDrawingScale(drawnWidth / exportWidth);
}

EditProject scaledForDrawing(EditProject project, double scale) {
    scale = checkedDrawingScale(scale);
    if (scale == 1) return project;
    // The stored lengths as the renderers read them, then scaled: a length past its
    // bound is drawn as the export draws it, at the scale.
    AppearanceSettings& appearance = project.appearanceSettings;
    appearance.cornerRadius = appearance.checkedCornerRadius() * scale;
    appearance.shadowRadius = appearance.checkedShadowRadius() * scale;
    appearance.blurRadius = appearance.checkedBlurRadius() * scale;
    project.cursorSettings.cursorSize = project.cursorSettings.checkedCursorSize() * scale;
    project.cameraSettings.borderWidth = project.cameraSettings.checkedBorderWidth() * scale;
    project.cameraSettings.cornerRadius = project.cameraSettings.checkedCornerRadius() * scale;
    return project;
}
