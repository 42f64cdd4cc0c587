#include "model/camera_settings.h"

#include "model/camera_settings_fields.h"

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
