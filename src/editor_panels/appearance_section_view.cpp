/*
 * Builds the inspector's background section: a row of style chips, an options block for each style
 * that has options, and the corner radius and shadow controls. Every control's change goes through
 * write, which reads the settings from the binding, edits one field, stores them back and calls
 * refresh. refresh then sets every control from the stored settings, shows only the current
 * style's block, and shows the shadow sliders only while shadow is on.
 */
#include "editor_panels/appearance_section_view.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "editor_panels/color_well.h"
#include "editor_panels/inspector_controls.h"
#include "editor_panels/swatch_grid.h"
#include "editor_panels/wallpaper_swatch_view.h"
#include "export/background_painting.h"
#include "model/gradient_preset.h"
#include "ui/slider_row.h"
#include "ui/switch_toggle.h"

using namespace inspector;

namespace {

// The wallpaper presets in swatch order; a grid cell's index picks from this array both when
// painting and when a swatch is chosen.
constexpr std::array<WallpaperPreset::Value, 6> kWallpapers{WallpaperPreset::aurora, WallpaperPreset::sunset,
                                                            WallpaperPreset::ocean,  WallpaperPreset::lavender,
                                                            WallpaperPreset::ember,  WallpaperPreset::forest};

// The reverse lookup for refresh: the swatch position of a preset, or -1 for a preset not in the
// list.
int wallpaperIndex(WallpaperPreset preset) {
    for (int i = 0; i < int(kWallpapers.size()); ++i)
        if (kWallpapers[size_t(i)] == preset.value) return i;
    return -1;
}

}  // namespace

// The chips' titles, symbol names and styles in display order; a chip row index indexes this list,
// so its order ties clicks and the shown selection to styles. It is a function-local static built
// on the first call.
const std::array<AppearanceSectionView::Chip, 6>& AppearanceSectionView::chips() {
    static const std::array<Chip, 6> list{{
        {"Black", "circle.fill", BackgroundStyle::solidBlack},
        {"White", "circle", BackgroundStyle::solidWhite},
        {"Custom", "paintpalette", BackgroundStyle::solidCustom},
        {"Gradient", "circle.lefthalf.filled", BackgroundStyle::gradient},
        {"Blur", "aqi.medium", BackgroundStyle::blur},
        {"Aurora", "sparkles", BackgroundStyle::wallpaper},
    }};
    return list;
}

AppearanceSectionView::AppearanceSectionView(SettingsBinding<AppearanceSettings> settings, QWidget* parent)
    : QWidget(parent), settings_(std::move(settings)) {
    auto* layout = column(12, this);
    layout->addWidget(makeStyleChips());
    // The options of each style; only the current style's block shows.
    layout->addWidget(makeColorRow());
    layout->addWidget(makeGradientBlock());
    layout->addWidget(makeBlurRow());
    layout->addWidget(makeWallpaperBlock());
    layout->addWidget(makeCornerRow());
    layout->addWidget(makeShadowBlock());
    // refresh reads every widget pointer that the make calls above set, so it must come after all
    // of them.
    refresh();
}

QWidget* AppearanceSectionView::makeStyleChips() {
    std::vector<SegmentedRow::Option> options;
    for (const Chip& chip : chips()) options.emplace_back(QString::fromUtf8(chip.title), chip.symbol, 8);
    chips_ = optionRow(SegmentedRow::Style::Inset, std::move(options), 10, this, 3);
    // A chip index maps back to its style through chips(); only backgroundStyle changes, so the
    // other styles' options are kept.
    connect(chips_, &SegmentedRow::activated, this, [this](int index) {
        const BackgroundStyle style = chips()[size_t(index)].style;
        write([style](AppearanceSettings& s) { s.backgroundStyle = style; });
    });
    return captioned(tr("Background"), chips_, this);
}

QWidget* AppearanceSectionView::makeColorRow() {
    colorRow_ = new QWidget(this);
    auto* row = new QHBoxLayout(colorRow_);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(captionLabel(tr("Color"), colorRow_));
    row->addStretch(1);
    colorWell_ = new ColorWell(colorRow_);
    row->addWidget(colorWell_);
    connect(colorWell_, &ColorWell::colorPicked, this,
            [this](const CodableColor& color) { write([color](AppearanceSettings& s) { s.solidColor = color; }); });
    return colorRow_;
}

QWidget* AppearanceSectionView::makeGradientBlock() {
    const auto& gradients = GradientPreset::presets();
    // The grid paints cell i with gradient preset i, so the activated index is stored directly as
    // gradientPresetIndex.
    gradientGrid_ = new SwatchGrid(int(gradients.size()), 4, 28, [](QPainter& p, const QRectF& cell, int i) {
        paintGradient(p, cell, GradientPreset::presets()[size_t(i)]);
    });
    connect(gradientGrid_, &SwatchGrid::activated, this,
            [this](int index) { write([index](AppearanceSettings& s) { s.gradientPresetIndex = index; }); });
    gradientBlock_ = captioned(tr("Preset"), gradientGrid_, this);
    return gradientBlock_;
}

QWidget* AppearanceSectionView::makeBlurRow() {
    blurRadius_ = sliderRow(tr("Blur Radius"), "%.0f", 20, 80, 5, this);
    connect(blurRadius_, &SliderRow::valueChanged, this,
            [this](double v) { write([v](AppearanceSettings& s) { s.blurRadius = v; }); });
    return blurRadius_;
}

QWidget* AppearanceSectionView::makeWallpaperBlock() {
    wallpaperBlock_ = new QWidget(this);
    auto* block = column(6, wallpaperBlock_);
    block->addWidget(captionLabel(tr("Preset"), wallpaperBlock_));
    wallpaperGrid_ = new SwatchGrid(
        int(kWallpapers.size()), 3, 36,
        [](QPainter& p, const QRectF& cell, int i) { WallpaperSwatchView::paint(p, cell, kWallpapers[size_t(i)]); },
        wallpaperBlock_);
    connect(wallpaperGrid_, &SwatchGrid::activated, this, [this](int index) {
        const WallpaperPreset preset = kWallpapers[size_t(index)];
        write([preset](AppearanceSettings& s) { s.wallpaperPreset = preset; });
    });
    block->addWidget(wallpaperGrid_);
    animate_ = new SwitchToggle;
    connect(animate_, &SwitchToggle::toggled, this,
            [this](bool on) { write([on](AppearanceSettings& s) { s.animateBackground = on; }); });
    block->addWidget(switchRow(captionLabel(tr("Animate"), nullptr), animate_, wallpaperBlock_));
    return wallpaperBlock_;
}

QWidget* AppearanceSectionView::makeCornerRow() {
    cornerRadius_ = sliderRow(tr("Corner Radius"), "%.0fpx", 0, 40, 1, this);
    connect(cornerRadius_, &SliderRow::valueChanged, this,
            [this](double v) { write([v](AppearanceSettings& s) { s.cornerRadius = v; }); });
    return cornerRadius_;
}

QWidget* AppearanceSectionView::makeShadowBlock() {
    auto* shadowBlock = new QWidget(this);
    auto* shadowColumn = column(8, shadowBlock);
    shadow_ = new SwitchToggle;
    connect(shadow_, &SwitchToggle::toggled, this,
            [this](bool on) { write([on](AppearanceSettings& s) { s.shadowEnabled = on; }); });
    shadowColumn->addWidget(switchRow(captionLabel(tr("Shadow"), nullptr), shadow_, shadowBlock));
    shadowRadius_ = sliderRow(tr("Radius"), "%.0f", 5, 50, 1, shadowBlock);
    connect(shadowRadius_, &SliderRow::valueChanged, this,
            [this](double v) { write([v](AppearanceSettings& s) { s.shadowRadius = v; }); });
    shadowColumn->addWidget(shadowRadius_);
    shadowOpacity_ = sliderRow(tr("Opacity"), "%.0f%%", 0.1, 1.0, 0.1, shadowBlock, 100);
    connect(shadowOpacity_, &SliderRow::valueChanged, this,
            [this](double v) { write([v](AppearanceSettings& s) { s.shadowOpacity = v; }); });
    shadowColumn->addWidget(shadowOpacity_);
    return shadowBlock;
}

// Read-modify-write of the whole settings value: with no getter or setter bound, the edit is
// dropped. After storing, refresh brings every control in line; for example, picking the Blur chip
// shows the blur row and hides the other option blocks.
void AppearanceSectionView::write(const std::function<void(AppearanceSettings&)>& edit) {
    if (!settings_.get || !settings_.set) return;
    AppearanceSettings settings = settings_.get();
    edit(settings);
    settings_.set(settings);
    refresh();
}

void AppearanceSectionView::refresh() {
    // Without a getter the controls show default settings.
    const AppearanceSettings s = settings_.get ? settings_.get() : AppearanceSettings{};
    int chip = -1;
    // A style that no chip has leaves chip at -1.
    for (int i = 0; i < int(chips().size()); ++i)
        if (chips()[size_t(i)].style == s.backgroundStyle) chip = i;
    chips_->setSelectedIndex(chip);

    // Each of these four blocks matches exactly one style; Black and White show none of them.
    colorRow_->setVisible(s.backgroundStyle == BackgroundStyle::solidCustom);
    gradientBlock_->setVisible(s.backgroundStyle == BackgroundStyle::gradient);
    blurRadius_->setVisible(s.backgroundStyle == BackgroundStyle::blur);
    wallpaperBlock_->setVisible(s.backgroundStyle == BackgroundStyle::wallpaper);

    // Values are set even on hidden blocks, so each control is already current when the style
    // changes.
    colorWell_->setColor(s.solidColor);
    // An index outside the list selects no swatch (the grid ignores it).
    gradientGrid_->setSelectedIndex(
        s.gradientPresetIndex >= 0 && s.gradientPresetIndex < gradientGrid_->count() ? int(s.gradientPresetIndex) : -1);
    blurRadius_->setValue(s.blurRadius);
    wallpaperGrid_->setSelectedIndex(wallpaperIndex(s.wallpaperPreset));
    animate_->setChecked(s.animateBackground);
    cornerRadius_->setValue(s.cornerRadius);
    shadow_->setChecked(s.shadowEnabled);
    // The shadow sliders show only while the shadow switch is on; the switch itself always shows.
    shadowRadius_->setVisible(s.shadowEnabled);
    shadowOpacity_->setVisible(s.shadowEnabled);
    shadowRadius_->setValue(s.shadowRadius);
    shadowOpacity_->setValue(s.shadowOpacity);
}
