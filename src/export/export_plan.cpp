/*
 * Builds the export plan: the trim held to the video, then the kept ranges (the whole recording
 * when untrimmed). Each range gets its output offset, first frame and frame count in order;
 * videoEndSlack sizes how far the pictures may fall short.
 */
#include "export/export_plan.h"

#include <algorithm>
#include <cmath>

namespace {

// ceil() of a product that should be whole but carries float dust
// ((0.3 - 0.1) x 30 = 6.000000000000001 must give 6 frames, not 7).
int64_t ceilFrames(double length, int fps) {
    const double frames = length * fps;
    // Also catches NaN and negative lengths, which plan no frames.
    if (!(frames > 0)) {
        return 0;
    }
    // Any excess under a millionth of a frame is dropped: 6.0000005 gives 6, while 6.5 still gives
    // 7.
    return static_cast<int64_t>(std::ceil(frames - 1e-6));
}

}  // namespace

ExportPlan makeExportPlan(const TrimState& projectTrim, double sourceDuration, int fps) {
    ExportPlan plan;
    plan.trim = trimHeldToMedia(projectTrim, sourceDuration, fps);
    const TrimState& trim = plan.trim;
    plan.trimmed = isTrimmed(trim);
    std::vector<TimeRange> ranges;
    if (!plan.trimmed) {
        ranges.push_back(TimeRange{Uuid::generate(), 0, sourceDuration});
        // A zero, negative or NaN duration leaves no ranges, so totalFrames is 0.
        if (!(sourceDuration > 0)) {
            ranges.clear();
        }
    } else {
        ranges = keptRanges(trim, sourceDuration);
    }
    double offset = 0;
    int64_t frame = 0;
    for (const TimeRange& range : ranges) {
        ExportRangePlan r;
        r.range = range;
        r.outputOffset = offset;
        r.firstFrame = frame;
        // A range shorter than a frame still shows one frame.
        r.frameCount = std::max<int64_t>(1, ceilFrames(range.end - range.start, fps));
        // Offsets sum exact lengths, not rounded-up frame counts, so a range's outputOffset can
        // sit below firstFrame / fps.
        offset += range.end - range.start;
        frame += r.frameCount;
        plan.ranges.push_back(r);
    }
    plan.outputDuration = offset;
    plan.totalFrames = frame;
    return plan;
}

double videoEndSlack(int fps, double sourceFrameRate) {
    // A zero or negative fps is treated as 1.
    double interval = 1.0 / std::max(1, fps);
    // A zero, negative or non-finite source rate is ignored. At 30 fps with a 24 fps source, the
    // interval is 1/24 s and the slack 1/12 s.
    if (sourceFrameRate > 0 && std::isfinite(sourceFrameRate)) {
        interval = std::max(interval, 1.0 / sourceFrameRate);
    }
    return 2 * interval;
}
