/*
 * Turns a trim into the sorted, disjoint source ranges that are kept, and measures time against
 * them. outputTime and keptDuration rebuild those ranges through keptRanges on every call, so the
 * three agree. trimHeldToMedia fits a stored trim to a known duration and frame rate, and uses
 * mergeCutSegments to join overlapping cuts.
 */
#include "model/trim_state.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "model/trim_state_fields.h"

namespace {

// A length or a sum of lengths of stored times held to the largest double, which
// the times' difference passes where they lie near the ends of the doubles.
double heldLength(double length) { return std::min(length, std::numeric_limits<double>::max()); }

}  // namespace

bool isTrimmed(const TrimState& trim) {
    return trim.inPoint > 0 || trim.outPoint.has_value() || !trim.cutSegments.empty();
}

std::vector<TimeRange> keptRanges(const TrimState& trim, double duration) {
    // An out point past the duration is not clamped here. trimHeldToMedia is where it gets held to
    // the media.
    const double end = trim.outPoint ? *trim.outPoint : duration;

    std::vector<const TimeRange*> cuts;
    cuts.reserve(trim.cutSegments.size());
    for (const TimeRange& cut : trim.cutSegments) cuts.push_back(&cut);
    // Ascending by start, NaN last so the ordering stays consistent; a NaN cut is skipped below.
    std::stable_sort(cuts.begin(), cuts.end(), [](const TimeRange* a, const TimeRange* b) {
        return !std::isnan(a->start) && (std::isnan(b->start) || a->start < b->start);
    });

    std::vector<TimeRange> ranges;
    double cursor = trim.inPoint;
    for (const TimeRange* cut : cuts) {
        // Each cut is clipped to the in point and the end. A NaN start fails the comparison and
        // gives a NaN s, which the test below skips. Example: with in point 2, duration 10 and
        // cuts [3,5] and [4,6], the first cut keeps [2,3] and moves the cursor to 5. The second
        // cut keeps nothing and only moves the cursor to 6, and the tail [6,10] follows.
        const double s = cut->start <= trim.inPoint ? trim.inPoint : cut->start;
        const double e = end < cut->end ? end : cut->end;
        if (!(s < e)) continue;  // outside [in point, end], empty or inverted
        if (cursor < s) ranges.push_back(TimeRange{Uuid::generate(), cursor, s});
        // A cut that lies wholly inside an earlier one must not pull the cursor back, or a stretch
        // that was already cut would be kept again.
        if (cursor <= e) cursor = e;
    }
    if (cursor < end) ranges.push_back(TimeRange{Uuid::generate(), cursor, end});
    return ranges;
}

std::optional<double> outputTime(const TrimState& trim, double t, double duration) {
    double offset = 0;
    for (const TimeRange& range : keptRanges(trim, duration)) {
        // With the ranges [2,3] and [6,10], t = 7 lies 1 into the second range after 1 second of
        // the first, so it maps to 2. t = 3 lies in no range and gives none.
        if (range.start <= t && t < range.end) return heldLength(offset + heldLength(t - range.start));
        offset = heldLength(offset + heldLength(range.end - range.start));
    }
    return std::nullopt;
}

double keptDuration(const TrimState& trim, double duration) {
    double total = 0;
    for (const TimeRange& range : keptRanges(trim, duration))
        total = heldLength(total + heldLength(range.end - range.start));
    return total;
}

std::vector<TimeRange> mergeCutSegments(const std::vector<TimeRange>& segments) {
    std::vector<TimeRange> sorted;
    sorted.reserve(segments.size());
    for (const TimeRange& r : segments)
        if (!std::isnan(r.start) && !std::isnan(r.end)) sorted.push_back(r);
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const TimeRange& a, const TimeRange& b) { return a.start < b.start; });
    std::vector<TimeRange> result;
    for (const TimeRange& r : sorted) {
        // The <= also merges touching ranges: [1,2] and [2,3] become [1,3] with the first one's
        // id. The stable sort makes the earlier-listed of two equal starts the one whose id
        // survives.
        if (!result.empty() && r.start <= result.back().end) {
            result.back().end = std::max(result.back().end, r.end);
        } else {
            result.push_back(r);
        }
    }
    return result;
}

TrimState trimHeldToMedia(const TrimState& trim, double duration, int fps) {
    const double limit = std::isfinite(duration) && duration > 0 ? duration : 0;
    const auto held = [limit](double t) { return std::clamp(t, 0.0, limit); };
    TrimState result;
    result.inPoint = std::isnan(trim.inPoint) ? 0 : held(trim.inPoint);
    if (trim.outPoint && !std::isnan(*trim.outPoint)) result.outPoint = held(*trim.outPoint);

    std::vector<TimeRange> clipped;
    clipped.reserve(trim.cutSegments.size());
    for (const TimeRange& cut : trim.cutSegments) {
        if (std::isnan(cut.start) || std::isnan(cut.end)) continue;
        TimeRange c = cut;
        c.start = held(c.start);
        c.end = held(c.end);
        if (c.start < c.end) clipped.push_back(c);
    }
    // A cut of exactly one frame stays, whatever rounding its two ends carry.
    const double shortest = fps > 0 ? 1.0 / fps - 1e-9 : 0;
    // Merging comes before the one-frame test, so the test sees the combined length. At 30 fps,
    // two touching cuts of 0.02 s merge into 0.04 s and stay, though each alone would be dropped.
    // With no positive fps every non-empty cut stays.
    for (const TimeRange& cut : mergeCutSegments(clipped))
        if (cut.end - cut.start >= shortest) result.cutSegments.push_back(cut);
    return result;
}

Json toJson(const TimeRange& range) { return kRangeFields.write(range); }

TimeRange timeRangeFromJson(const Json& json) { return kRangeFields.read(json); }

Json toJson(const TrimState& trim) { return kTrimFields.write(trim); }

TrimState trimStateFromJson(const Json& json) { return kTrimFields.read(json); }
