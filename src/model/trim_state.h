// The trim of a project: an in point, an optional out point and cut segments,
// stored in project.json. keptRanges turns it into the parts of the recording
// that remain; outputTime maps a source time to the trimmed output's clock.
#pragma once

#include <optional>
#include <vector>

#include "model/json_coding.h"
#include "model/uuid.h"

// The times t with start <= t < end, in seconds of the source recording.
struct TimeRange {
    Uuid id = Uuid::generate();
    double start = 0;
    double end = 0;

    bool operator==(const TimeRange&) const = default;
};

struct TrimState {
    double inPoint = 0;                  // 0 for an untrimmed start
    std::optional<double> outPoint;      // absent: the end of the recording
    std::vector<TimeRange> cutSegments;  // any order, possibly overlapping

    bool operator==(const TrimState&) const = default;
};

// True when the in point is after 0, an out point is set, or anything is cut.
bool isTrimmed(const TrimState& trim);

// The keep ranges in time order, disjoint, each with a new id on every call.
std::vector<TimeRange> keptRanges(const TrimState& trim, double duration);

// The output time of source time t, or none when t is not kept (a range's end
// maps to none).
std::optional<double> outputTime(const TrimState& trim, double t, double duration);

// The output's length: the summed lengths of the keep ranges. A length past the
// largest double (of times near the ends of the doubles) is held to it, here and in
// outputTime.
double keptDuration(const TrimState& trim, double duration);

// Sorted by start; overlapping or touching ranges merged into one that keeps the
// id of its earliest-starting member. Ranges whose start or end is not a number
// are left out.
std::vector<TimeRange> mergeCutSegments(const std::vector<TimeRange>& segments);

// The trim held to a video of `duration` seconds exported at `fps` frames a
// second: the in and out points within [0, duration] (an in point that is not a
// number is 0, such an out point none), the cuts clipped to [0, duration] and
// merged, and a cut shorter than one frame dropped. An in..out span that is
// inverted or empty stays so: it keeps no video. A duration that is not a
// positive number holds everything at 0.
TrimState trimHeldToMedia(const TrimState& trim, double duration, int fps);

Json toJson(const TimeRange& range);
TimeRange timeRangeFromJson(const Json& json);  // throws DecodingError
template <>
inline TimeRange decodeValue<TimeRange>(const Json& v) {
    return timeRangeFromJson(v);
}
Json toJson(const TrimState& trim);
TrimState trimStateFromJson(const Json& json);  // throws DecodingError
template <>
inline TrimState decodeValue<TrimState>(const Json& v) {
    return trimStateFromJson(v);
}
