// The field table of the camera settings group, as the settings file and project.json store it.
#pragma once

#include "model/camera_settings.h"
#include "model/field_table.h"

inline constexpr auto kCameraSettingsFields = fieldTable(
    field("enabled", &CameraSettings::enabled), field("position", &CameraSettings::position, kCameraPositions),
    field("sizeFraction", &CameraSettings::sizeFraction).within(0, 1),
    field("marginFraction", &CameraSettings::marginFraction).within(0, 0.5),
    field("borderWidth", &CameraSettings::borderWidth).within(0, CameraSettings::kMaxPixels),
    field("borderColor", &CameraSettings::borderColor), field("shadowEnabled", &CameraSettings::shadowEnabled),
    field("cornerRadius", &CameraSettings::cornerRadius).within(0, CameraSettings::kMaxPixels));
