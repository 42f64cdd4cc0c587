// How the recorded video is framed in the output: the background behind it, the
// margin around it, its rounded corners and its shadow. A plain value held by the
// settings file and by every edit project.
#pragma once

#include <cstdint>

#include "model/codable_color.h"
#include "model/gradient_preset.h"
#include "model/json_coding.h"
#include "model/wallpaper_preset.h"

enum class BackgroundStyle { solidBlack, solidWhite, solidCustom, gradient, blur, wallpaper };
inline constexpr EnumTable<BackgroundStyle, 6> kBackgroundStyles{{
    {BackgroundStyle::solidBlack, "solidBlack"},
    {BackgroundStyle::solidWhite, "solidWhite"},
    {BackgroundStyle::solidCustom, "solidCustom"},
    {BackgroundStyle::gradient, "gradient"},
    {BackgroundStyle::blur, "blur"},
    {BackgroundStyle::wallpaper, "wallpaper"},
}};
inline std::string_view storedString(BackgroundStyle v) { return enumString(v, kBackgroundStyles); }

struct AppearanceSettings {
    BackgroundStyle backgroundStyle = BackgroundStyle::blur;
    CodableColor solidColor{0, 0, 0, 1};
    std::int64_t gradientPresetIndex = 0;
    double blurRadius = 40;
    WallpaperPreset wallpaperPreset = WallpaperPreset::aurora;
    bool animateBackground = false;
    double padding = 0.03;
    double cornerRadius = 13;
    bool shadowEnabled = false;
    double shadowRadius = 20;
    double shadowOpacity = 0.5;

    static constexpr double kMaxPadding = 0.45;
    static constexpr double kMaxRadius = 1000;

    // The gradient of the gradient style: gradientPresetIndex clamped into the preset list.
    const GradientPreset& gradient() const { return GradientPreset::forIndex(gradientPresetIndex); }
    // Whether the background moves with time: the wallpaper style with its animation on.
    bool isBackgroundAnimated() const { return backgroundStyle == BackgroundStyle::wallpaper && animateBackground; }
    // padding limited to 0…kMaxPadding, so the video keeps at least a tenth of each side.
    double checkedPadding() const;
    // blurRadius limited to 0…kMaxRadius output pixels.
    double checkedBlurRadius() const;
    // cornerRadius limited to 0…kMaxRadius output pixels.
    double checkedCornerRadius() const;
    // shadowRadius limited to 0…kMaxRadius output pixels.
    double checkedShadowRadius() const;
    // shadowOpacity limited to 0…1.
    double checkedShadowOpacity() const;

    bool operator==(const AppearanceSettings&) const = default;
};

Json toJson(const AppearanceSettings& settings);
// All eleven keys are required.
AppearanceSettings appearanceSettingsFromJson(const Json& json);

template <>
inline AppearanceSettings decodeValue<AppearanceSettings>(const Json& v) {
    return appearanceSettingsFromJson(v);
}
