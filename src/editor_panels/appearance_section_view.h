// AppearanceSectionView: the first block of the Style tab — the background style
// chips and that style's options (custom colour, gradient presets, blur radius,
// wallpapers with Animate), the corner radius and the shadow. It reads the bound
// AppearanceSettings and writes each change as a copy with one field changed;
// hidden controls keep their fields. Out-of-range stored values show as stored.
#pragma once

#include <array>
#include <functional>

#include <QWidget>

#include "editor_panels/settings_binding.h"
#include "model/appearance_settings.h"

class ColorWell;
class SegmentedRow;
class SliderRow;
class SwatchGrid;
class SwitchToggle;

class AppearanceSectionView : public QWidget {
    Q_OBJECT

public:
    // The chips in grid order: title, symbol, style.
    struct Chip {
        const char* title;
        const char* symbol;
        BackgroundStyle style;
    };
    static const std::array<Chip, 6>& chips();

    explicit AppearanceSectionView(SettingsBinding<AppearanceSettings> settings, QWidget* parent = nullptr);

    // Re-reads the settings into every control (no control writes while doing so).
    void refresh();

    SegmentedRow* styleChips() const { return chips_; }
    QWidget* colorRow() const { return colorRow_; }
    ColorWell* colorWell() const { return colorWell_; }
    QWidget* gradientBlock() const { return gradientBlock_; }
    SwatchGrid* gradientGrid() const { return gradientGrid_; }
    SliderRow* blurRadiusRow() const { return blurRadius_; }
    QWidget* wallpaperBlock() const { return wallpaperBlock_; }
    SwatchGrid* wallpaperGrid() const { return wallpaperGrid_; }
    SwitchToggle* animateSwitch() const { return animate_; }
    SliderRow* cornerRadiusRow() const { return cornerRadius_; }
    SwitchToggle* shadowSwitch() const { return shadow_; }
    SliderRow* shadowRadiusRow() const { return shadowRadius_; }
    SliderRow* shadowOpacityRow() const { return shadowOpacity_; }

private:
    // The constructor's steps, one per group of controls in the column's order;
    // each returns the widget the column takes.
    QWidget* makeStyleChips();
    QWidget* makeColorRow();
    QWidget* makeGradientBlock();
    QWidget* makeBlurRow();
    QWidget* makeWallpaperBlock();
    QWidget* makeCornerRow();
    QWidget* makeShadowBlock();
    void write(const std::function<void(AppearanceSettings&)>& edit);

    SettingsBinding<AppearanceSettings> settings_;
    SegmentedRow* chips_ = nullptr;
    QWidget* colorRow_ = nullptr;
    ColorWell* colorWell_ = nullptr;
    QWidget* gradientBlock_ = nullptr;
    SwatchGrid* gradientGrid_ = nullptr;
    SliderRow* blurRadius_ = nullptr;
    QWidget* wallpaperBlock_ = nullptr;
    SwatchGrid* wallpaperGrid_ = nullptr;
    SwitchToggle* animate_ = nullptr;
    SliderRow* cornerRadius_ = nullptr;
    SwitchToggle* shadow_ = nullptr;
    SliderRow* shadowRadius_ = nullptr;
    SliderRow* shadowOpacity_ = nullptr;
};
