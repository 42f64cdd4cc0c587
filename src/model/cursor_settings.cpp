#include "model/cursor_settings.h"

#include "model/field_table.h"

using C = CursorSettings;

// Every key may be absent: a file from before a key existed reads its default.
static constexpr auto kFields =
    fieldTable(field("showCursor", &C::showCursor).optional(),
               field("cursorSize", &C::cursorSize).optional().within(0, C::kMaxCursorSize),
               field("cursorStyle", &C::cursorStyle, kCursorStyles).optional(),
               field("showClickEffect", &C::showClickEffect).optional(),
               field("smoothingPreset", &C::smoothingPreset, kCursorSmoothingPresets).optional(),
               field("showKeystrokes", &C::showKeystrokes).optional(),
               field("keystrokeDisplayDuration", &C::keystrokeDisplayDuration)
                   .optional()
                   .within(0, C::kMaxKeystrokeDisplayDuration),
               field("keystrokeSize", &C::keystrokeSize, kKeystrokeSizes).optional());

double C::checkedCursorSize() const { return checkedField<kFields, &C::cursorSize>(*this); }
double C::checkedKeystrokeDisplayDuration() const { return checkedField<kFields, &C::keystrokeDisplayDuration>(*this); }

Json toJson(const CursorSettings& settings) { return kFields.write(settings); }

CursorSettings cursorSettingsFromJson(const Json& json) { return kFields.read(json); }
