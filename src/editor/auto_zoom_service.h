// AutoZoomService: one automatic zoom analysis over copies of a recording's input
// events, run away from the main thread. It sorts the events, works out the scale
// and the crop of the output's aspect, runs the UnifiedAutoZoom steps and reports
// its progress through a callback. Holds no state between runs.
#pragma once

#include <atomic>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

#include "model/cursor_event.h"
#include "model/geometry.h"
#include "model/zoom_keyframe.h"

class AutoZoomService {
public:
    enum class AnalysisPhase { detectingActivity, simulatingCamera, emittingKeyframes, complete };

    // The phase's text, also the caption the progress view shows.
    static std::string_view text(AnalysisPhase phase);
    // The phase whose text is exactly `text`; anything else gives none.
    static std::optional<AnalysisPhase> phaseFromText(std::string_view text);

    struct Progress {
        AnalysisPhase phase = AnalysisPhase::detectingActivity;
        double phaseProgress = 0;    // 0…1 within the phase
        double overallProgress = 0;  // 0…1 of the whole run

        bool operator==(const Progress&) const = default;
    };

    // Called from the analysing thread: (phase, phase progress, overall progress).
    using ProgressCallback = std::function<void(AnalysisPhase, double, double)>;

    // Everything a run reads, copied on the main thread before it starts.
    struct Input {
        std::vector<CursorEvent> events;
        Size videoSize{1920, 1080};
        double recordedScreenHeight = 0;  // captured height in points; 0 when unknown
        Size outputSize{1920, 1080};
        double duration = 0;
        double aggressiveness = 0.5;

        bool operator==(const Input&) const = default;
    };

    // The keyframes for the input. Safe on any thread; never fails. When `stop` is
    // set while it runs, it returns early with no keyframes and reports nothing more.
    std::vector<ZoomKeyframe> analyze(const Input& input, const ProgressCallback& progress,
                                      const std::atomic<bool>* stop = nullptr) const;

    // The largest rectangle of the output's aspect that fits in the video.
    static Size cropSize(Size videoSize, Size outputSize);
};
