// Smoothing of the recorded cursor track: a damped spring chases the recorded
// positions once forwards and once backwards in time, and the two runs are
// averaged. Used once per export and by the editor's cursor overlay; the result
// becomes a CursorRenderer's smoothed track.
#pragma once

#include <optional>
#include <vector>

#include "model/cursor_event.h"
#include "model/cursor_settings.h"

// One point of the smoothed track: the time of its event and the position in video
// pixels with the origin at the bottom-left corner.
struct SmoothedCursorSample {
    double timestamp = 0;
    double x = 0;
    double y = 0;
    bool operator==(const SmoothedCursorSample&) const = default;
};

// Mass, damping and stiffness of a preset's spring.
struct CursorSpring {
    double mass = 1;
    double damping = 0;
    double stiffness = 0;
};

// The spring of a preset; none for CursorSmoothingPreset::none.
std::optional<CursorSpring> cursorSpring(CursorSmoothingPreset preset);

// How long the spring takes to come to rest on a target that stays put: four times
// the time constant of its slowest decay (under 2 % of the distance is left).
double settleSeconds(const CursorSpring& spring);

// True for the events the spring snaps to: clicks, and a left button going down
// (the recorder writes a left click as leftMouseDown).
bool isClickEvent(CursorEventType type);

// One sample per event, in the same order and with the same times. Events are
// expected in time order; an interval of 1 s or more, or of none, restarts the
// spring at the later event. Positions are turned to the bottom-left origin:
// (x, videoHeight - y).
std::vector<SmoothedCursorSample> smoothCursorEvents(const std::vector<CursorEvent>& events,
                                                     CursorSmoothingPreset preset, double videoHeight);
