#include "export/drawing_scale.h"

#include <cmath>

EditProject scaledForDrawing(EditProject project, double scale) {
    if (!(scale > 0) || !std::isfinite(scale) || scale == 1) return project;
    AppearanceSettings& appearance = project.appearanceSettings;
    appearance.cornerRadius *= scale;
    appearance.shadowRadius *= scale;
    appearance.blurRadius *= scale;
    project.cursorSettings.cursorSize *= scale;
    project.cameraSettings.borderWidth *= scale;
    project.cameraSettings.cornerRadius *= scale;
    return project;
}
