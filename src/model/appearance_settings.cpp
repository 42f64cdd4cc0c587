#include "model/appearance_settings.h"

#include "model/checked_number.h"

double AppearanceSettings::checkedPadding() const {
    return checkedNumber(padding, 0, kMaxPadding, AppearanceSettings{}.padding);
}

double AppearanceSettings::checkedBlurRadius() const {
    return checkedNumber(blurRadius, 0, kMaxRadius, AppearanceSettings{}.blurRadius);
}

double AppearanceSettings::checkedCornerRadius() const {
    return checkedNumber(cornerRadius, 0, kMaxRadius, AppearanceSettings{}.cornerRadius);
}

double AppearanceSettings::checkedShadowRadius() const {
    return checkedNumber(shadowRadius, 0, kMaxRadius, AppearanceSettings{}.shadowRadius);
}

double AppearanceSettings::checkedShadowOpacity() const {
    return checkedNumber(shadowOpacity, 0, 1, AppearanceSettings{}.shadowOpacity);
}

Json toJson(const AppearanceSettings& s) {
    return Json{{"backgroundStyle", storedString(s.backgroundStyle)},
                {"solidColor", toJson(s.solidColor)},
                {"gradientPresetIndex", s.gradientPresetIndex},
                {"blurRadius", s.blurRadius},
                {"wallpaperPreset", storedString(s.wallpaperPreset)},
                {"animateBackground", s.animateBackground},
                {"padding", s.padding},
                {"cornerRadius", s.cornerRadius},
                {"shadowEnabled", s.shadowEnabled},
                {"shadowRadius", s.shadowRadius},
                {"shadowOpacity", s.shadowOpacity}};
}

AppearanceSettings appearanceSettingsFromJson(const Json& json) {
    requireObject(json);
    AppearanceSettings s;
    s.backgroundStyle = readEnum(json, "backgroundStyle", kBackgroundStyles);
    s.solidColor = read<CodableColor>(json, "solidColor");
    s.gradientPresetIndex = read<std::int64_t>(json, "gradientPresetIndex");
    s.blurRadius = read<double>(json, "blurRadius");
    s.wallpaperPreset = readEnum(json, "wallpaperPreset", kWallpaperPresets);
    s.animateBackground = read<bool>(json, "animateBackground");
    s.padding = read<double>(json, "padding");
    s.cornerRadius = read<double>(json, "cornerRadius");
    s.shadowEnabled = read<bool>(json, "shadowEnabled");
    s.shadowRadius = read<double>(json, "shadowRadius");
    s.shadowOpacity = read<double>(json, "shadowOpacity");
    return s;
}
