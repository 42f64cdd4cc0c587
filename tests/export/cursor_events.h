// Cursor events as the tests write them: a time, a position, what happened there
// and, for the renderer, which cursor image was showing.
#pragma once

#include "model/cursor_event.h"

inline CursorEvent event(double t, double x, double y, CursorEventType type = CursorEventType::move, int image = 0) {
    CursorEvent e;
    e.timestamp = t;
    e.x = x;
    e.y = y;
    e.eventType = type;
    e.cursorImageId = image;
    return e;
}
