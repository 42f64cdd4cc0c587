// Builds the frame composer of a project: the renderers an export's compose
// thread, or the editor's preview canvas, draws one frame with. One composer per
// drawing thread (its renderers keep caches and per-frame state).
#pragma once

#include <vector>

#include "export/export_frame_composer.h"
#include "model/edit_project.h"
#include "model/geometry.h"

struct FrameComposerSetup {
    Size sourceSize;  // the screen recording's frame size (W x H)
    Size outputSize;  // what is drawn: the export's size, or a canvas's pixel size
    // Clock of the times passed to compose(). true: the export's output clock, the
    // keyframes and cursor events moved through the project's trim (sourceDuration
    // is the recording's length); false: the recording's own clock, as they are.
    bool outputClock = false;
    double sourceDuration = 0;
    bool withKeyframes = true;  // false: the whole frame, never zoomed
    // Whether a camera recording exists to show; the bubble shows only when the
    // project's camera settings enable it too.
    bool hasCameraRecording = false;
    // outputSize ÷ the export's output size, for a frame drawn at another size than the
    // export's (the preview canvas): every length given in output pixels, the
    // settings' and the renderers' fixed ones, is multiplied by it, held to
    // checkedDrawingScale's bounds. At 1 the frame is the export's, pixel for pixel.
    double drawingScale = 1;
};

ExportFrameComposer makeFrameComposer(const EditProject& project, const FrameComposerSetup& setup);

// `count` composers of one project that share its cursor track (see
// CursorRenderer::Track), for an export's compose threads. The project's events are
// moved into that track, so a long recording's events are held once however many
// threads draw.
std::vector<ExportFrameComposer> makeFrameComposers(EditProject project, const FrameComposerSetup& setup, int count);
