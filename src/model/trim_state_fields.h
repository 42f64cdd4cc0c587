// The field tables of a trim and of its cut segments as project.json stores them.
#pragma once

#include "model/field_table.h"
#include "model/trim_state.h"

inline constexpr auto kRangeFields =
    fieldTable(field("id", &TimeRange::id), field("start", &TimeRange::start), field("end", &TimeRange::end));

// An absent out point is left out of the file.
inline constexpr auto kTrimFields =
    fieldTable(field("inPoint", &TrimState::inPoint), field("outPoint", &TrimState::outPoint),
               field("cutSegments", &TrimState::cutSegments));
