/*
 * Maps source times onto the trimmed output: the constructor lays the kept ranges end to end with
 * each one's output start, and lookups binary-search the range ending after a time.
 */
#include "export/output_clock.h"

#include <algorithm>

OutputClock::OutputClock(const TrimState& trim, double sourceDuration) : ranges_(keptRanges(trim, sourceDuration)) {
    offsets_.reserve(ranges_.size());
    for (const TimeRange& range : ranges_) {
        offsets_.push_back(total_);
        total_ += range.end - range.start;
    }
}

std::optional<double> OutputClock::outputTime(double t) const {
    const size_t i = rangeEndingAfter(t);
    // A range's end counts as outside it: with ranges 2-5 and 8-10, t=9 maps to 3 + 1 = 4, and t=5
    // maps to nothing.
    if (i == ranges_.size() || !(ranges_[i].start <= t)) {
        return std::nullopt;
    }
    return offsets_[i] + (t - ranges_[i].start);
}

double OutputClock::closedUpTime(double t) const {
    const size_t i = rangeEndingAfter(t);
    if (i == ranges_.size()) {
        return total_;
    }
    return offsets_[i] + std::max(0.0, t - ranges_[i].start);
}

size_t OutputClock::rangeEndingAfter(double t) const {
    const auto it = std::upper_bound(ranges_.begin(), ranges_.end(), t,
                                     [](double time, const TimeRange& range) { return time < range.end; });
    return static_cast<size_t>(it - ranges_.begin());
}
