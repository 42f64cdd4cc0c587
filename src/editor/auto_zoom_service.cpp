/*
 * Pairs the analysis phases with their captions in one table and runs the analysis. The run
 * filters and sorts the events, derives the scale, crop and viewport width, then calls
 * UnifiedAutoZoom's detect, merge and emit steps in order. Progress is reported at the start and
 * at completion. The stop flag is checked between steps; when set, the run returns an empty list
 * without the completion report.
 */
#include "editor/auto_zoom_service.h"

#include <algorithm>

#include "editor/unified_auto_zoom.h"

namespace {

// Both text and phaseFromText search this table in order, which keeps each phase paired with its
// caption. analyze reports only detectingActivity and complete.
constexpr std::pair<AutoZoomService::AnalysisPhase, std::string_view> kPhaseTexts[] = {
    {AutoZoomService::AnalysisPhase::detectingActivity, "Detecting activity regions..."},
    {AutoZoomService::AnalysisPhase::simulatingCamera, "Simulating camera movements..."},
    {AutoZoomService::AnalysisPhase::emittingKeyframes, "Generating keyframes..."},
    {AutoZoomService::AnalysisPhase::complete, "Complete"},
};

// A null flag means the run is never stopped.
bool stopped(const std::atomic<bool>* stop) { return stop && stop->load(std::memory_order_relaxed); }

}  // namespace

std::string_view AutoZoomService::text(AnalysisPhase phase) {
    for (const auto& [p, text] : kPhaseTexts)
        if (p == phase) return text;
    return {};
}

std::optional<AutoZoomService::AnalysisPhase> AutoZoomService::phaseFromText(std::string_view text) {
    for (const auto& [p, t] : kPhaseTexts)
        if (t == text) return p;
    return std::nullopt;
}

Size AutoZoomService::cropSize(Size video, Size output) {
    if (output.height > 0) {
        // Example: a 1920x1080 video with a 1080x1920 output gives an aspect of 0.5625, narrower
        // than 1.78, so the crop is 607.5x1080. A wider output keeps the full width instead.
        const double aspect = output.width / output.height;
        if (aspect < video.width / video.height) return {video.height * aspect, video.height};
        return {video.width, video.width / aspect};
    }
    // With no output height the crop is the whole video, because the expression reduces to
    // video.height.
    return {video.width, video.width / (video.width / video.height)};
}

std::vector<ZoomKeyframe> AutoZoomService::analyze(const Input& input, const ProgressCallback& progress,
                                                   const std::atomic<bool>* stop) const {
    auto report = [&](AnalysisPhase phase, double phaseProgress, double overall) {
        if (progress) progress(phase, phaseProgress, overall);
    };
    // With no events the run returns at once and reports no progress at all.
    if (input.events.empty()) return {};
    report(AnalysisPhase::detectingActivity, 0.0, 0.1);

    std::vector<ZoomKeyframe> keyframes;
    if (input.duration > 0) {
        const double a = input.aggressiveness;
        const double videoWidth = input.videoSize.width;
        const double videoHeight = input.videoSize.height;
        // Converts recorded screen points to video pixels: 1080 px over a 900-point screen gives
        // 1.2. An unknown height keeps the scale at 1.
        const double scale = input.recordedScreenHeight > 0 ? videoHeight / input.recordedScreenHeight : 1;
        const Size crop = cropSize(input.videoSize, input.outputSize);

        // Only what happened while the video runs: an event past its end (or at a
        // time that is not a number) would zoom where there is no picture.
        std::vector<CursorEvent> events;
        events.reserve(input.events.size());
        for (const CursorEvent& event : input.events)
            if (event.timestamp >= 0 && event.timestamp <= input.duration) events.push_back(event);
        std::stable_sort(events.begin(), events.end(),
                         [](const CursorEvent& x, const CursorEvent& y) { return x.timestamp < y.timestamp; });
        if (stopped(stop)) return {};
        const auto segments = UnifiedAutoZoom::detectActivitySegments(events, scale, videoHeight, a);
        if (stopped(stop)) return {};
        if (!segments.empty()) {
            // Higher aggressiveness narrows the viewport. At 0.5 the divisor is 2.15, so a 1920 px
            // crop gives about 893 px.
            const double viewportWidth = crop.width / (1.7 * a + 1.3);
            const auto regions = UnifiedAutoZoom::mergeIntoRegions(segments, viewportWidth, a);
            const UnifiedAutoZoom::KeyframeCanvas canvas{.scale = scale,
                                                         .videoWidth = videoWidth,
                                                         .videoHeight = videoHeight,
                                                         .cropWidth = crop.width,
                                                         .cropHeight = crop.height,
                                                         .duration = input.duration};
            keyframes = UnifiedAutoZoom::emitKeyframes(regions, events, canvas, a);
        }
        if (stopped(stop)) return {};
    }
    report(AnalysisPhase::complete, 1.0, 1.0);
    return keyframes;
}
