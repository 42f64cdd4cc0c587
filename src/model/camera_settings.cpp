#include "model/camera_settings.h"

#include "model/field_table.h"

using C = CameraSettings;

static constexpr auto kFields = fieldTable(
    field("enabled", &C::enabled), field("position", &C::position, kCameraPositions),
    field("sizeFraction", &C::sizeFraction).within(0, 1), field("marginFraction", &C::marginFraction).within(0, 0.5),
    field("borderWidth", &C::borderWidth).within(0, C::kMaxPixels), field("borderColor", &C::borderColor),
    field("shadowEnabled", &C::shadowEnabled), field("cornerRadius", &C::cornerRadius).within(0, C::kMaxPixels));

double C::checkedSizeFraction() const { return checkedField<kFields, &C::sizeFraction>(*this); }
double C::checkedMarginFraction() const { return checkedField<kFields, &C::marginFraction>(*this); }
double C::checkedBorderWidth() const { return checkedField<kFields, &C::borderWidth>(*this); }
double C::checkedCornerRadius() const { return checkedField<kFields, &C::cornerRadius>(*this); }

Json toJson(const CameraSettings& settings) { return kFields.write(settings); }

CameraSettings cameraSettingsFromJson(const Json& json) { return kFields.read(json); }
