/*
 * Builds export or preview composers from an EditProject. Cursor events are first put on the
 * setup's clock and built into a cursor track. composerOverTrack builds one composer over that
 * track, scaling a settings-only copy when the drawing scale is not 1 and remapping keyframes
 * through the trim on the output clock. makeFrameComposers builds the track once and shares it
 * among all composers it makes.
 */
#include "export/frame_composer_factory.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include <QImage>

#include "export/drawing_scale.h"
#include "export/output_remapping.h"

namespace {

double trackVideoHeight(const EditProject& project, const FrameComposerSetup& setup) {
    // A zero or unset project video height falls back to the source frame height.
    return project.videoHeight > 0 ? project.videoHeight : setup.sourceSize.height;
}

// The project's events on the setup's clock.
std::vector<CursorEvent> eventsOnClock(std::vector<CursorEvent> events, const EditProject& project,
                                       const FrameComposerSetup& setup) {
    // Untrimmed, the plan's single range starts at output 0, so output time equals source time and
    // the events stay as they are.
    if (setup.outputClock && isTrimmed(project.trimState)) {
        return remapEvents(events, project.trimState, setup.sourceDuration);
    }
    return events;
}

ExportFrameComposer composerOverTrack(const EditProject& project, const FrameComposerSetup& setup,
                                      std::shared_ptr<const CursorRenderer::Track> track) {
    const double drawingScale = checkedDrawingScale(setup.drawingScale);
    const bool scaled = drawingScale != 1;
    // Only the settings groups carry lengths to scale; the scaled copy takes just
    // them, not a long recording's events.
    EditProject scaledSettings;
    // Only the three settings groups are copied into an otherwise default project before scaling.
    if (scaled) {
        scaledSettings.appearanceSettings = project.appearanceSettings;
        scaledSettings.cursorSettings = project.cursorSettings;
        scaledSettings.cameraSettings = project.cameraSettings;
        scaledSettings = scaledForDrawing(std::move(scaledSettings), drawingScale);
    }
    const EditProject& settings = scaled ? scaledSettings : project;
    std::vector<ZoomKeyframe> keyframes;
    if (setup.withKeyframes) {
        // With withKeyframes false the list stays empty, so the crop is never zoomed.
        keyframes = setup.outputClock && isTrimmed(project.trimState)
                        ? remapKeyframes(project.keyframes, project.trimState, setup.sourceDuration)
                        : project.keyframes;
    }
    std::vector<QImage> cursorImages;
    cursorImages.reserve(project.cursorImages.size());
    for (const auto& image : project.cursorImages) {
        // A missing image becomes a null QImage, keeping one entry per project image so positions
        // line up with cursorImageInfos.
        cursorImages.push_back(image ? *image : QImage());
    }
    ExportCompositionSetup composition{std::move(keyframes),
                                       setup.sourceSize.width,
                                       setup.sourceSize.height,
                                       setup.outputSize,
                                       settings.cursorSettings.checkedKeystrokeDisplayDuration(),
                                       drawingScale};
    std::optional<CameraOverlayRenderer> camera;
    // The bubble needs both an existing camera recording and the (scaled) camera settings enabling
    // it.
    if (setup.hasCameraRecording && settings.cameraSettings.enabled) {
        camera.emplace(settings.cameraSettings, setup.outputSize, drawingScale);
    }
    CursorRenderer cursor =
        CursorRenderer::overTrack(std::move(track), trackVideoHeight(project, setup), settings.cursorSettings,
                                  std::move(cursorImages), project.cursorImageInfos);
    cursor.setDrawingScale(drawingScale);
    return ExportFrameComposer(std::move(composition),
                               BackgroundRenderer(settings.appearanceSettings, setup.outputSize), std::move(cursor),
                               std::move(camera));
}

}  // namespace

ExportFrameComposer makeFrameComposer(const EditProject& project, const FrameComposerSetup& setup) {
    auto track = CursorRenderer::makeTrack(eventsOnClock(project.cursorEvents, project, setup),
                                           trackVideoHeight(project, setup), project.cursorSettings.smoothingPreset);
    return composerOverTrack(project, setup, std::move(track));
}

std::vector<ExportFrameComposer> makeFrameComposers(EditProject project, const FrameComposerSetup& setup, int count) {
    // The events are moved out rather than copied, since composerOverTrack never reads them.
    auto track = CursorRenderer::makeTrack(eventsOnClock(std::exchange(project.cursorEvents, {}), project, setup),
                                           trackVideoHeight(project, setup), project.cursorSettings.smoothingPreset);
    std::vector<ExportFrameComposer> composers;
    // A negative count reserves nothing and makes no composers.
    composers.reserve(static_cast<size_t>(std::max(0, count)));
    for (int i = 0; i < count; ++i) {
        // Each composer takes a copy of the shared pointer, so all of them draw from one track.
        composers.push_back(composerOverTrack(project, setup, track));
    }
    return composers;
}
