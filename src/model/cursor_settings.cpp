#include "model/cursor_settings.h"

#include "model/checked_number.h"

double CursorSettings::checkedCursorSize() const {
    return checkedNumber(cursorSize, 0, kMaxCursorSize, CursorSettings{}.cursorSize);
}

double CursorSettings::checkedKeystrokeDisplayDuration() const {
    return checkedNumber(keystrokeDisplayDuration, 0, kMaxKeystrokeDisplayDuration,
                         CursorSettings{}.keystrokeDisplayDuration);
}

Json toJson(const CursorSettings& s) {
    return Json{{"showCursor", s.showCursor},
                {"cursorSize", s.cursorSize},
                {"cursorStyle", storedString(s.cursorStyle)},
                {"showClickEffect", s.showClickEffect},
                {"smoothingPreset", storedString(s.smoothingPreset)},
                {"showKeystrokes", s.showKeystrokes},
                {"keystrokeDisplayDuration", s.keystrokeDisplayDuration},
                {"keystrokeSize", storedString(s.keystrokeSize)}};
}

CursorSettings cursorSettingsFromJson(const Json& json) {
    requireObject(json);
    const CursorSettings d;
    CursorSettings s;
    s.showCursor = readOr<bool>(json, "showCursor", d.showCursor);
    s.cursorSize = readOr<double>(json, "cursorSize", d.cursorSize);
    s.cursorStyle = readOptionalEnum(json, "cursorStyle", kCursorStyles).value_or(d.cursorStyle);
    s.showClickEffect = readOr<bool>(json, "showClickEffect", d.showClickEffect);
    s.smoothingPreset = readOptionalEnum(json, "smoothingPreset", kCursorSmoothingPresets).value_or(d.smoothingPreset);
    s.showKeystrokes = readOr<bool>(json, "showKeystrokes", d.showKeystrokes);
    s.keystrokeDisplayDuration = readOr<double>(json, "keystrokeDisplayDuration", d.keystrokeDisplayDuration);
    s.keystrokeSize = readOptionalEnum(json, "keystrokeSize", kKeystrokeSizes).value_or(d.keystrokeSize);
    return s;
}
