// The camera bubble drawn over the output: whether it shows, its corner, size,
// margin, border, shadow and rounding. A plain value held by the settings file and
// by every edit project.
#pragma once

#include "model/codable_color.h"
#include "model/json_coding.h"

// The stored strings are also the labels the camera panel shows.
enum class CameraPosition { bottomRight, bottomLeft, topRight, topLeft };
inline constexpr EnumTable<CameraPosition, 4> kCameraPositions{{
    {CameraPosition::bottomRight, "Bottom Right"},
    {CameraPosition::bottomLeft, "Bottom Left"},
    {CameraPosition::topRight, "Top Right"},
    {CameraPosition::topLeft, "Top Left"},
}};
inline std::string_view storedString(CameraPosition v) { return enumString(v, kCameraPositions); }

struct CameraSettings {
    bool enabled = false;
    CameraPosition position = CameraPosition::bottomRight;
    double sizeFraction = 0.2;
    double marginFraction = 0.03;
    double borderWidth = 3;
    CodableColor borderColor{1, 1, 1, 0.9};
    bool shadowEnabled = true;
    double cornerRadius = 1000;

    static constexpr double kMaxPixels = 10000;

    // sizeFraction limited to 0…1 of the output width.
    double checkedSizeFraction() const;
    // marginFraction limited to 0…0.5 of the output width.
    double checkedMarginFraction() const;
    // borderWidth limited to 0…kMaxPixels.
    double checkedBorderWidth() const;
    // cornerRadius limited to 0…kMaxPixels (the compositor further limits it to half the side).
    double checkedCornerRadius() const;

    bool operator==(const CameraSettings&) const = default;
};

Json toJson(const CameraSettings& settings);
// All eight keys are required.
CameraSettings cameraSettingsFromJson(const Json& json);

template <>
inline CameraSettings decodeValue<CameraSettings>(const Json& v) {
    return cameraSettingsFromJson(v);
}
