// How the recorded cursor and the recorded key presses are drawn in the preview and
// the export. A plain value held by the settings file and by every edit project.
#pragma once

#include "model/json_coding.h"

enum class CursorStyle { pointer, circle, system };
inline constexpr EnumTable<CursorStyle, 3> kCursorStyles{{
    {CursorStyle::pointer, "Pointer"},
    {CursorStyle::circle, "Circle"},
    {CursorStyle::system, "System"},
}};

enum class CursorSmoothingPreset { none, slow, medium, fast, rapid };
inline constexpr EnumTable<CursorSmoothingPreset, 5> kCursorSmoothingPresets{{
    {CursorSmoothingPreset::none, "None"},
    {CursorSmoothingPreset::slow, "Slow"},
    {CursorSmoothingPreset::medium, "Medium"},
    {CursorSmoothingPreset::fast, "Fast"},
    {CursorSmoothingPreset::rapid, "Rapid"},
}};

enum class KeystrokeSize { small, medium, large };
inline constexpr EnumTable<KeystrokeSize, 3> kKeystrokeSizes{{
    {KeystrokeSize::small, "S"},
    {KeystrokeSize::medium, "M"},
    {KeystrokeSize::large, "L"},
}};

// The stored strings (the tables above list the cases in display order).
inline std::string_view storedString(CursorStyle v) { return enumString(v, kCursorStyles); }
inline std::string_view storedString(CursorSmoothingPreset v) { return enumString(v, kCursorSmoothingPresets); }
inline std::string_view storedString(KeystrokeSize v) { return enumString(v, kKeystrokeSizes); }

struct CursorSettings {
    bool showCursor = true;
    double cursorSize = 24;
    CursorStyle cursorStyle = CursorStyle::pointer;
    bool showClickEffect = false;
    CursorSmoothingPreset smoothingPreset = CursorSmoothingPreset::medium;
    bool showKeystrokes = false;
    double keystrokeDisplayDuration = 2.5;
    KeystrokeSize keystrokeSize = KeystrokeSize::medium;

    static constexpr double kMaxCursorSize = 1024;
    static constexpr double kMaxKeystrokeDisplayDuration = 3600;

    // cursorSize limited to 0…kMaxCursorSize (not a number gives the default 24).
    double checkedCursorSize() const;
    // keystrokeDisplayDuration limited to 0…kMaxKeystrokeDisplayDuration seconds.
    double checkedKeystrokeDisplayDuration() const;

    bool operator==(const CursorSettings&) const = default;
};

Json toJson(const CursorSettings& settings);
// Every key may be absent or null (its default); a present value of the wrong type or
// an unknown style string still fails.
CursorSettings cursorSettingsFromJson(const Json& json);

template <>
inline CursorSettings decodeValue<CursorSettings>(const Json& v) {
    return cursorSettingsFromJson(v);
}
