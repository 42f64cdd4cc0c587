#include "export/export_timeline.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>

namespace {

// ceil() of a product that should be whole but carries float dust
// ((0.3 - 0.1) x 30 = 6.000000000000001 must give 6 frames, not 7).
int64_t ceilFrames(double length, int fps) {
    const double frames = length * fps;
    if (!(frames > 0)) {
        return 0;
    }
    return static_cast<int64_t>(std::ceil(frames - 1e-6));
}

// The kept ranges of a trim with the output time each starts at, made once, so that
// mapping many times (every cursor event, keyframe and curve point) neither sorts the
// cuts again nor makes ranges each time. Same answers as outputTime().
class OutputClock {
public:
    OutputClock(const TrimState& trim, double sourceDuration) : ranges_(keptRanges(trim, sourceDuration)) {
        offsets_.reserve(ranges_.size());
        for (const TimeRange& range : ranges_) {
            offsets_.push_back(total_);
            total_ += range.end - range.start;
        }
    }

    std::optional<double> outputTime(double t) const {
        const size_t i = rangeEndingAfter(t);
        if (i == ranges_.size() || !(ranges_[i].start <= t)) {
            return std::nullopt;
        }
        return offsets_[i] + (t - ranges_[i].start);
    }

    // Where t lands once the time around it is taken out: a kept time at its output
    // time; a time in a cut (or at a range's end) where the cut closed up; before
    // the first range at 0; after the last at the output's end.
    double closedUpTime(double t) const {
        const size_t i = rangeEndingAfter(t);
        if (i == ranges_.size()) {
            return total_;
        }
        return offsets_[i] + std::max(0.0, t - ranges_[i].start);
    }

    // The items (curve points, waypoints: anything with a `time`) that lie in a
    // kept range, moved to their output time; the others are left out.
    template <typename Timed>
    std::vector<Timed> outputTimed(const std::vector<Timed>& items) const {
        std::vector<Timed> kept;
        for (const Timed& item : items) {
            if (const auto t = outputTime(item.time)) {
                kept.push_back(item);
                kept.back().time = *t;
            }
        }
        return kept;
    }

private:
    // The first range ending after t (the ranges are ascending and disjoint), or the count.
    size_t rangeEndingAfter(double t) const {
        const auto it = std::upper_bound(ranges_.begin(), ranges_.end(), t,
                                         [](double time, const TimeRange& range) { return time < range.end; });
        return static_cast<size_t>(it - ranges_.begin());
    }

    std::vector<TimeRange> ranges_;
    std::vector<double> offsets_;
    double total_ = 0;  // the output's length
};

}  // namespace

ExportPlan makeExportPlan(const TrimState& projectTrim, double sourceDuration, int fps) {
    ExportPlan plan;
    plan.trim = trimHeldToMedia(projectTrim, sourceDuration, fps);
    const TrimState& trim = plan.trim;
    plan.trimmed = isTrimmed(trim);
    std::vector<TimeRange> ranges;
    if (!plan.trimmed) {
        ranges.push_back(TimeRange{Uuid::generate(), 0, sourceDuration});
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
        offset += range.end - range.start;
        frame += r.frameCount;
        plan.ranges.push_back(r);
    }
    plan.outputDuration = offset;
    plan.totalFrames = frame;
    return plan;
}

std::vector<ZoomKeyframe> remapKeyframes(const std::vector<ZoomKeyframe>& keyframes, const TrimState& trim,
                                         double sourceDuration) {
    const OutputClock clock(trim, sourceDuration);
    std::vector<ZoomKeyframe> result;
    for (const ZoomKeyframe& keyframe : keyframes) {
        // The part of the keyframe that is kept: an end in a cut, before the in point
        // or past the out point closes up to the kept time beside it, as the editor
        // plays it. A keyframe with no kept time at all goes.
        const double start = clock.closedUpTime(keyframe.timestamp);
        const double end = clock.closedUpTime(keyframe.endTime);
        if (!(end > start) && !clock.outputTime(keyframe.timestamp)) {
            continue;
        }
        ZoomKeyframe mapped = keyframe;
        mapped.timestamp = start;
        mapped.endTime = end;
        mapped.zoomCurve = clock.outputTimed(keyframe.zoomCurve);
        mapped.waypoints = clock.outputTimed(keyframe.waypoints);
        result.push_back(std::move(mapped));
    }
    return result;
}

std::vector<CursorEvent> remapEvents(const std::vector<CursorEvent>& events, const TrimState& trim,
                                     double sourceDuration) {
    const OutputClock clock(trim, sourceDuration);
    std::vector<CursorEvent> result;
    result.reserve(events.size());
    for (const CursorEvent& event : events) {
        if (const auto t = clock.outputTime(event.timestamp)) {
            CursorEvent e = event;
            e.timestamp = *t;
            result.push_back(std::move(e));
        }
    }
    return result;
}

int64_t exportBitRate(double width, double height) {
    const double pixels = height * width;
    if (pixels < 3'686'400) {
        return 10'000'000;
    }
    if (pixels < 8'294'400) {
        return 20'000'000;
    }
    return 40'000'000;
}

std::string logNumber(double value) {
    char text[64];
    const auto [end, ec] = std::to_chars(text, text + sizeof text, value);
    if (ec != std::errc()) {
        return "nan";
    }
    std::string s(text, end);
    if (std::isfinite(value) && s.find_first_of(".e") == std::string::npos) {
        s += ".0";
    }
    return s;
}

std::string logFixed2(double value) {
    char text[64];
    std::snprintf(text, sizeof text, "%.2f", value);
    return text;
}

double videoEndSlack(int fps, double sourceFrameRate) {
    double interval = 1.0 / std::max(1, fps);
    if (sourceFrameRate > 0 && std::isfinite(sourceFrameRate)) {
        interval = std::max(interval, 1.0 / sourceFrameRate);
    }
    return 2 * interval;
}
