// The field table of the cursor settings group, as the settings file and project.json store it.
#pragma once

#include "model/cursor_settings.h"
#include "model/field_table.h"

// Every key may be absent: a file from before a key existed reads its default.
inline constexpr auto kCursorSettingsFields =
    fieldTable(field("showCursor", &CursorSettings::showCursor).optional(),
               field("cursorSize", &CursorSettings::cursorSize).optional().within(0, CursorSettings::kMaxCursorSize),
               field("cursorStyle", &CursorSettings::cursorStyle, kCursorStyles).optional(),
               field("showClickEffect", &CursorSettings::showClickEffect).optional(),
               field("smoothingPreset", &CursorSettings::smoothingPreset, kCursorSmoothingPresets).optional(),
               field("showKeystrokes", &CursorSettings::showKeystrokes).optional(),
               field("keystrokeDisplayDuration", &CursorSettings::keystrokeDisplayDuration)
                   .optional()
                   .within(0, CursorSettings::kMaxKeystrokeDisplayDuration),
               field("keystrokeSize", &CursorSettings::keystrokeSize, kKeystrokeSizes).optional());
