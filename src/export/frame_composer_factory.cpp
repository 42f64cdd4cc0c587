#include "export/frame_composer_factory.h"

#include <cmath>
#include <optional>
#include <vector>

#include <QImage>

#include "export/drawing_scale.h"
#include "export/export_timeline.h"

ExportFrameComposer makeFrameComposer(const EditProject& original, const FrameComposerSetup& setup) {
    const bool scaled = std::isfinite(setup.drawingScale) && setup.drawingScale > 0 && setup.drawingScale != 1;
    const double drawingScale = scaled ? setup.drawingScale : 1;
    const EditProject scaledProject = scaled ? scaledForDrawing(original, drawingScale) : EditProject{};
    const EditProject& project = scaled ? scaledProject : original;
    std::vector<ZoomKeyframe> keyframes;
    if (setup.withKeyframes) {
        keyframes = setup.outputClock && isTrimmed(project.trimState)
                        ? remapKeyframes(project.keyframes, project.trimState, setup.sourceDuration)
                        : project.keyframes;
    }
    std::vector<CursorEvent> events = setup.outputClock && isTrimmed(project.trimState)
                                          ? remapEvents(project.cursorEvents, project.trimState, setup.sourceDuration)
                                          : project.cursorEvents;
    std::vector<QImage> cursorImages;
    cursorImages.reserve(project.cursorImages.size());
    for (const auto& image : project.cursorImages) {
        cursorImages.push_back(image ? *image : QImage());
    }
    const double videoHeight = project.videoHeight > 0 ? project.videoHeight : setup.sourceSize.height;
    ExportCompositionSetup composition{std::move(keyframes), setup.sourceSize.width, setup.sourceSize.height,
                                       setup.outputSize,
                                       project.cursorSettings.checkedKeystrokeDisplayDuration(), drawingScale};
    std::optional<CameraOverlayRenderer> camera;
    if (setup.hasCameraRecording && project.cameraSettings.enabled) {
        camera.emplace(project.cameraSettings, setup.outputSize, drawingScale);
    }
    CursorRenderer cursor(std::move(events), videoHeight, project.cursorSettings, std::move(cursorImages),
                          project.cursorImageInfos);
    cursor.setDrawingScale(drawingScale);
    return ExportFrameComposer(std::move(composition), BackgroundRenderer(project.appearanceSettings, setup.outputSize),
                               std::move(cursor), std::move(camera));
}
