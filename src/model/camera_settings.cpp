#include "model/camera_settings.h"

#include "model/checked_number.h"

double CameraSettings::checkedSizeFraction() const {
    return checkedNumber(sizeFraction, 0, 1, CameraSettings{}.sizeFraction);
}

double CameraSettings::checkedMarginFraction() const {
    return checkedNumber(marginFraction, 0, 0.5, CameraSettings{}.marginFraction);
}

double CameraSettings::checkedBorderWidth() const {
    return checkedNumber(borderWidth, 0, kMaxPixels, CameraSettings{}.borderWidth);
}

double CameraSettings::checkedCornerRadius() const {
    return checkedNumber(cornerRadius, 0, kMaxPixels, CameraSettings{}.cornerRadius);
}

Json toJson(const CameraSettings& s) {
    return Json{{"enabled", s.enabled},
                {"position", storedString(s.position)},
                {"sizeFraction", s.sizeFraction},
                {"marginFraction", s.marginFraction},
                {"borderWidth", s.borderWidth},
                {"borderColor", toJson(s.borderColor)},
                {"shadowEnabled", s.shadowEnabled},
                {"cornerRadius", s.cornerRadius}};
}

CameraSettings cameraSettingsFromJson(const Json& json) {
    requireObject(json);
    CameraSettings s;
    s.enabled = read<bool>(json, "enabled");
    s.position = readEnum(json, "position", kCameraPositions);
    s.sizeFraction = read<double>(json, "sizeFraction");
    s.marginFraction = read<double>(json, "marginFraction");
    s.borderWidth = read<double>(json, "borderWidth");
    s.borderColor = read<CodableColor>(json, "borderColor");
    s.shadowEnabled = read<bool>(json, "shadowEnabled");
    s.cornerRadius = read<double>(json, "cornerRadius");
    return s;
}
