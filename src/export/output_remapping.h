// The project's zoom keyframes and recorded events moved onto the export's output
// clock, for a trimmed project. Pure functions, computed once per export before
// the first frame; any thread.
#pragma once

#include <vector>

#include "model/cursor_event.h"
#include "model/trim_state.h"
#include "model/zoom_keyframe.h"

// Keyframes with their curve points and waypoints moved to output time, for a
// trimmed project. A keyframe keeps what of it is kept: a start or end in a cut,
// before the in point or past the out point moves to the kept time beside it; a
// keyframe that keeps no time at all is dropped, and so are curve points and
// waypoints that are not kept.
std::vector<ZoomKeyframe> remapKeyframes(const std::vector<ZoomKeyframe>& keyframes, const TrimState& trim,
                                         double sourceDuration);
// Events moved to output time; events outside every keep range are dropped.
std::vector<CursorEvent> remapEvents(const std::vector<CursorEvent>& events, const TrimState& trim,
                                     double sourceDuration);
