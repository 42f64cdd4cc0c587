#include "model/appearance_settings.h"

#include "model/field_table.h"

using A = AppearanceSettings;

static constexpr auto kAppearanceSettingsFields = fieldTable(
    field("backgroundStyle", &A::backgroundStyle, kBackgroundStyles), field("solidColor", &A::solidColor),
    field("gradientPresetIndex", &A::gradientPresetIndex), field("blurRadius", &A::blurRadius).within(0, A::kMaxRadius),
    field("wallpaperPreset", &A::wallpaperPreset, kWallpaperPresets), field("animateBackground", &A::animateBackground),
    field("padding", &A::padding).within(0, A::kMaxPadding),
    field("cornerRadius", &A::cornerRadius).within(0, A::kMaxRadius), field("shadowEnabled", &A::shadowEnabled),
    field("shadowRadius", &A::shadowRadius).within(0, A::kMaxRadius),
    field("shadowOpacity", &A::shadowOpacity).within(0, 1));

double A::checkedPadding() const { return checkedField<kAppearanceSettingsFields, &A::padding>(*this); }
double A::checkedBlurRadius() const { return checkedField<kAppearanceSettingsFields, &A::blurRadius>(*this); }
double A::checkedCornerRadius() const { return checkedField<kAppearanceSettingsFields, &A::cornerRadius>(*this); }
double A::checkedShadowRadius() const { return checkedField<kAppearanceSettingsFields, &A::shadowRadius>(*this); }
double A::checkedShadowOpacity() const { return checkedField<kAppearanceSettingsFields, &A::shadowOpacity>(*this); }

Json toJson(const AppearanceSettings& settings) { return kAppearanceSettingsFields.write(settings); }

AppearanceSettings appearanceSettingsFromJson(const Json& json) { return kAppearanceSettingsFields.read(json); }
