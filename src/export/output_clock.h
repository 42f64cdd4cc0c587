// OutputClock: the kept ranges of a trim with the output time each starts at, made
// once, so that mapping many times (every cursor event, keyframe and curve point)
// neither sorts the cuts again nor makes ranges each time. Same answers as the
// model's outputTime(). A value its caller owns; any thread.
#pragma once

#include <cstddef>
#include <optional>
#include <vector>

#include "model/trim_state.h"

class OutputClock {
public:
    OutputClock(const TrimState& trim, double sourceDuration);

    // The output time of a kept time; nothing for a time that is not kept.
    std::optional<double> outputTime(double t) const;

    // Where t lands once the time around it is taken out: a kept time at its output
    // time; a time in a cut (or at a range's end) where the cut closed up; before
    // the first range at 0; after the last at the output's end.
    double closedUpTime(double t) const;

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
    size_t rangeEndingAfter(double t) const;

    std::vector<TimeRange> ranges_;
    std::vector<double> offsets_;
    double total_ = 0;  // the output's length
};
