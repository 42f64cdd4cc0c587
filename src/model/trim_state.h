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

// The output's length: the summed lengths of the keep ranges.
double keptDuration(const TrimState& trim, double duration);

Json toJson(const TimeRange& range);
TimeRange timeRangeFromJson(const Json& json);  // throws DecodingError
Json toJson(const TrimState& trim);
TrimState trimStateFromJson(const Json& json);  // throws DecodingError
