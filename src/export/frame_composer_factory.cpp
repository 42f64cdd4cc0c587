#include "export/frame_composer_factory.h"

#include <optional>
#include <vector>

#include <QImage>

#include "export/export_timeline.h"

ExportFrameComposer makeFrameComposer(const EditProject& project, const FrameComposerSetup& setup) {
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
                                       project.cursorSettings.checkedKeystrokeDisplayDuration()};
    std::optional<CameraOverlayRenderer> camera;
    if (setup.hasCameraRecording && project.cameraSettings.enabled) {
        camera.emplace(project.cameraSettings, setup.outputSize);
    }
    return ExportFrameComposer(std::move(composition), BackgroundRenderer(project.appearanceSettings, setup.outputSize),
                               CursorRenderer(std::move(events), videoHeight, project.cursorSettings,
                                              std::move(cursorImages), project.cursorImageInfos),
                               std::move(camera));
}
