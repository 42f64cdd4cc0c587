// The export's frame plan: which parts of the recording are kept, where each lands
// in the output, how many frames each gets and when. Pure functions, computed once
// per export before the first frame; any thread.
#pragma once

#include <cstdint>
#include <vector>

#include "model/trim_state.h"

// One keep range and its frames.
struct ExportRangePlan {
    TimeRange range;          // source seconds
    double outputOffset = 0;  // summed lengths of the ranges before it
    int64_t firstFrame = 0;   // output frame number of its first frame
    int64_t frameCount = 0;   // ceil(length x fps), without float dust
    double length() const { return range.end - range.start; }
    // Source time of frame k of the range.
    double sourceTime(int64_t k, int fps) const { return range.start + (1.0 / fps) * double(k); }
    // Output time of frame k on the edit's clock (what keyframes and events use).
    double outputTime(int64_t k, int fps) const { return outputOffset + (1.0 / fps) * double(k); }
};

struct ExportPlan {
    // The project's trim held to the video (trimHeldToMedia): what the ranges come
    // from, and what keyframes and events are moved to output time through.
    TrimState trim;
    bool trimmed = false;
    std::vector<ExportRangePlan> ranges;
    double outputDuration = 0;
    int64_t totalFrames = 0;  // the frames of all ranges together
};

// Keep ranges and frame counts of the trim held to the video's duration, so
// nothing is planned past the video's end. Every frame gets its own stored time: frame n of
// the whole output is presented at n / fps, so no two frames share a 1/600 tick
// and no range's rounded-up frame count can overlap the next range's first frame.
// Empty ranges when nothing is kept.
ExportPlan makeExportPlan(const TrimState& trim, double sourceDuration, int fps);

// How far the screen recording's pictures may stop short of a time the export
// needs before the export fails: about two frame intervals (the output's or the
// source's, whichever is longer), which the last picture shown covers.
double videoEndSlack(int fps, double sourceFrameRate);

// Presentation time in seconds of output frame n.
inline double framePresentationTime(int64_t n, int fps) { return double(n) / fps; }
