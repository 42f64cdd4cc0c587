#include "model/camera_settings.h"

#include "model/field_table.h"

static constexpr auto kCameraSettingsFields = fieldTable(
    field("enabled", &CameraSettings::enabled), field("position", &CameraSettings::position, kCameraPositions),
    field("sizeFraction", &CameraSettings::sizeFraction).within(0, 1),
    field("marginFraction", &CameraSettings::marginFraction).within(0, 0.5),
    field("borderWidth", &CameraSettings::borderWidth).within(0, CameraSettings::kMaxPixels),
    field("borderColor", &CameraSettings::borderColor), field("shadowEnabled", &CameraSettings::shadowEnabled),
    field("cornerRadius", &CameraSettings::cornerRadius).within(0, CameraSettings::kMaxPixels));

double CameraSettings::checkedSizeFraction() const {
    return checkedField<kCameraSettingsFields, &CameraSettings::sizeFraction>(*this);
}
double CameraSettings::checkedMarginFraction() const {
    return checkedField<kCameraSettingsFields, &CameraSettings::marginFraction>(*this);
}
double CameraSettings::checkedBorderWidth() const {
    return checkedField<kCameraSettingsFields, &CameraSettings::borderWidth>(*this);
}
double CameraSettings::checkedCornerRadius() const {
    return checkedField<kCameraSettingsFields, &CameraSettings::cornerRadius>(*this);
}

Json toJson(const CameraSettings& settings) { return kCameraSettingsFields.write(settings); }

CameraSettings cameraSettingsFromJson(const Json& json) { return kCameraSettingsFields.read(json); }
