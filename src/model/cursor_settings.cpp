#include "model/cursor_settings.h"

#include "model/cursor_settings_fields.h"

double CursorSettings::checkedCursorSize() const {
    return checkedField<kCursorSettingsFields, &CursorSettings::cursorSize>(*this);
}
double CursorSettings::checkedKeystrokeDisplayDuration() const {
    return checkedField<kCursorSettingsFields, &CursorSettings::keystrokeDisplayDuration>(*this);
}

Json toJson(const CursorSettings& settings) { return kCursorSettingsFields.write(settings); }

CursorSettings cursorSettingsFromJson(const Json& json) { return kCursorSettingsFields.read(json); }
