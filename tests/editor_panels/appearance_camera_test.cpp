// The appearance and camera sections: which controls show for which settings,
// the gradient index out of range, colour picks stored as sRGB, the swatch drawn
// as the export draws it, and the camera's visibility, position and size steps.
#include <QColorDialog>

#include "editor_panels/appearance_section_view.h"
#include "editor_panels/camera_section_view.h"
#include "editor_panels/color_well.h"
#include "editor_panels/style_tab_view.h"
#include "editor_panels/swatch_grid.h"
#include "editor_panels/wallpaper_swatch_view.h"
#include "export/background_renderer.h"
#include "inspector_test_support.h"

namespace inspector_test {
namespace {

// Each test opens a project written with the given settings and builds the style tab. The sidebar
// is rebuilt on every open, so appearance() and camera() must be called again after each openWith.
class Sections : public InspectorTest {
protected:
    // Both accessors reach through the current sidebar's style tab and are only valid while that
    // sidebar exists.
    AppearanceSectionView& appearance() { return *sidebar_->styleTab()->appearanceSection(); }
    CameraSectionView& camera() { return *sidebar_->styleTab()->cameraSection(); }
    void openWith(const AppearanceSettings& settings) {
        EditProject project;
        project.appearanceSettings = settings;
        writeProject(project);
        openLoaded(60);
        build(SidebarTab::style);
    }
};

// Each style shows only its own block: a colour row, a gradient grid, a blur radius or a wallpaper
// block. Black and white show none. The gradient and wallpaper grids keep their stored selection
// even while hidden, and the style chip index equals the enum value.
TEST_F(Sections, EachBackgroundStyleShowsItsOptions) {
    struct Case {
        BackgroundStyle style;
        bool color, gradient, blur, wallpaper;
        const char* grab;
    };
    const Case cases[] = {
        {BackgroundStyle::solidBlack, false, false, false, false, nullptr},
        {BackgroundStyle::solidWhite, false, false, false, false, nullptr},
        {BackgroundStyle::solidCustom, true, false, false, false, "style-custom"},
        {BackgroundStyle::gradient, false, true, false, false, "style-gradient"},
        {BackgroundStyle::blur, false, false, true, false, nullptr},
        {BackgroundStyle::wallpaper, false, false, false, true, "style-wallpaper-animate"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(storedString(c.style)));
        AppearanceSettings settings;
        settings.backgroundStyle = c.style;
        settings.animateBackground = true;
        settings.solidColor = {0.2, 0.5, 0.9, 1};
        settings.gradientPresetIndex = 2;
        settings.wallpaperPreset = WallpaperPreset::ocean;
        openWith(settings);
        EXPECT_EQ(appearance().colorRow()->isHidden(), !c.color);
        EXPECT_EQ(appearance().gradientBlock()->isHidden(), !c.gradient);
        EXPECT_EQ(appearance().blurRadiusRow()->isHidden(), !c.blur);
        EXPECT_EQ(appearance().wallpaperBlock()->isHidden(), !c.wallpaper);
        EXPECT_EQ(appearance().styleChips()->selectedIndex(), int(c.style));
        EXPECT_EQ(appearance().gradientGrid()->selectedIndex(), 2);
        EXPECT_EQ(appearance().wallpaperGrid()->selectedIndex(), 2);
        EXPECT_TRUE(appearance().animateSwitch()->isChecked());
        // Only some styles have a screenshot name; the rest skip the grab.
        if (c.grab) grab(c.grab);
        // startOver clears the editor so the next case opens a fresh project.
        startOver();
    }
}

// The radius and opacity are stored but shadows are off, so their rows start hidden. Switching
// shadows on reveals them with the stored values, 0.7 shown as "70%".
TEST_F(Sections, ShadowSwitchShowsItsSliders) {
    AppearanceSettings settings;
    settings.shadowRadius = 33;
    settings.shadowOpacity = 0.7;
    openWith(settings);
    EXPECT_TRUE(appearance().shadowRadiusRow()->isHidden());
    EXPECT_TRUE(appearance().shadowOpacityRow()->isHidden());
    flip(appearance().shadowSwitch());
    EXPECT_TRUE(vm_->project().appearanceSettings.shadowEnabled);
    EXPECT_FALSE(appearance().shadowRadiusRow()->isHidden());
    EXPECT_EQ(appearance().shadowRadiusRow()->valueText(), QStringLiteral("33"));
    EXPECT_EQ(appearance().shadowOpacityRow()->valueText(), QStringLiteral("70%"));
    grab("style-shadow-on");
}

// A stored index of 9 has no cell, so nothing is selected. Only a click on a cell rewrites the
// index; other edits save it unchanged.
TEST_F(Sections, GradientIndexOutOfRangeSelectsNothingUntilAClick) {
    AppearanceSettings settings;
    settings.backgroundStyle = BackgroundStyle::gradient;
    settings.gradientPresetIndex = 9;
    openWith(settings);
    EXPECT_EQ(appearance().gradientGrid()->selectedIndex(), -1);
    // Other edits leave the index as stored.
    moveSlider(appearance().cornerRadiusRow(), 20);
    EXPECT_EQ(vm_->project().appearanceSettings.gradientPresetIndex, 9);
    SwatchGrid* grid = appearance().gradientGrid();
    clickRect(grid, grid->cellRect(5));
    EXPECT_EQ(vm_->project().appearanceSettings.gradientPresetIndex, 5);
    EXPECT_EQ(grid->selectedIndex(), 5);
}

TEST_F(Sections, PickedColoursAreStoredAsSRGBWithAlphaOne) {
    struct Case {
        const char* name;
        QColor picked;
        CodableColor stored;
    };
    const Case cases[] = {
        {"HSV red", QColor::fromHsvF(0, 1, 1), {1, 0, 0, 1}},
        {"CMYK cyan", QColor::fromCmykF(1, 0, 0, 0), {0, 1, 1, 1}},
        {"grey", QColor::fromRgbF(0.5f, 0.5f, 0.5f), {0.5, 0.5, 0.5, 1}},
        {"translucent", QColor::fromRgbF(0.25f, 0.5f, 0.75f, 0.3f), {0.25, 0.5, 0.75, 1}},
        {"extended range", QColor::fromRgbF(1.4f, -0.2f, 0.5f), {1, 0, 0.5, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The tolerance 1e-3 absorbs float rounding in the spec conversions.
        const auto stored = ColorWell::storedColor(c.picked);
        ASSERT_TRUE(stored.has_value());
        EXPECT_NEAR(stored->red, c.stored.red, 1e-3);
        EXPECT_NEAR(stored->green, c.stored.green, 1e-3);
        EXPECT_NEAR(stored->blue, c.stored.blue, 1e-3);
        EXPECT_EQ(stored->alpha, 1);
    }
    EXPECT_FALSE(ColorWell::storedColor(QColor()).has_value());
}

// The dialog offers no alpha channel, and opening it leaves the stored 0.5 alpha alone. A pick is
// written at once as sRGB with alpha 1: hue 0.5 gives cyan, (0, 1, 1).
TEST_F(Sections, TheDialogWritesPicksAndNothingAfterItsRowIsGone) {
    AppearanceSettings settings;
    settings.backgroundStyle = BackgroundStyle::solidCustom;
    settings.solidColor = {0.1, 0.2, 0.3, 0.5};
    openWith(settings);
    ColorWell* well = appearance().colorWell();
    clickRect(well, well->rect());
    QPointer<QColorDialog> dialog = well->dialog();
    ASSERT_TRUE(dialog);
    EXPECT_FALSE(dialog->testOption(QColorDialog::ShowAlphaChannel));
    // Opening shows the stored colour opaque and writes nothing.
    EXPECT_EQ(vm_->project().appearanceSettings.solidColor, (CodableColor{0.1, 0.2, 0.3, 0.5}));
    dialog->setCurrentColor(QColor::fromHsvF(0.5, 1, 1));
    const CodableColor picked = vm_->project().appearanceSettings.solidColor;
    EXPECT_NEAR(picked.red, 0, 1e-3);
    EXPECT_NEAR(picked.green, 1, 1e-3);
    EXPECT_NEAR(picked.blue, 1, 1e-3);
    EXPECT_EQ(picked.alpha, 1);

    // The sidebar goes (the editor closes): the dialog goes with it.
    sidebar_.reset();
    EXPECT_TRUE(dialog.isNull());
}

// The same check runs for leaving by another style and by another tab. Each pass reselects the
// style tab and chip 2 so the colour well exists again.
TEST_F(Sections, TheDialogClosesWithItsRow) {
    AppearanceSettings settings;
    settings.backgroundStyle = BackgroundStyle::solidCustom;
    openWith(settings);
    for (auto leave : std::vector<std::function<void()>>{
             [&] { clickOption(appearance().styleChips(), 0); },  // another style
             [&] { sidebar_->selectTab(SidebarTab::export_); },   // another tab
         }) {
        sidebar_->selectTab(SidebarTab::style);
        clickOption(appearance().styleChips(), 2);
        ColorWell* well = appearance().colorWell();
        well->openDialog();
        QPointer<QColorDialog> dialog = well->dialog();
        ASSERT_TRUE(dialog && dialog->isVisible());
        leave();
        // The well lets go of its dialog at once, while the widget itself is destroyed later,
        // hence the wait below.
        EXPECT_FALSE(well->dialog());
        const AppearanceSettings before = vm_->project().appearanceSettings;
        // A colour set on a dialog that is closing must not reach the project.
        if (dialog) dialog->setCurrentColor(Qt::red);  // still on its way out
        EXPECT_EQ(vm_->project().appearanceSettings, before);
        ASSERT_TRUE(waitUntil([&] { return dialog.isNull(); }));
    }
}

// The swatch is rendered by the widget and compared pixel by pixel with BackgroundRenderer's
// wallpaper at the same 100 × 50 size. Every RGB channel must be within 2 levels.
TEST_F(Sections, WallpaperSwatchMatchesTheExportedBackground) {
    for (WallpaperPreset preset : {WallpaperPreset::aurora, WallpaperPreset::sunset, WallpaperPreset::forest}) {
        SCOPED_TRACE(std::string(storedString(preset)));
        WallpaperSwatchView swatch(preset);
        swatch.resize(100, 50);
        QImage drawn(100, 50, QImage::Format_ARGB32_Premultiplied);
        drawn.fill(Qt::transparent);
        swatch.render(&drawn);

        AppearanceSettings settings;
        settings.backgroundStyle = BackgroundStyle::wallpaper;
        settings.wallpaperPreset = preset;
        const QImage exported =
            BackgroundRenderer(settings, {100, 50}).makeWallpaperBackground().convertToFormat(drawn.format());
        ASSERT_EQ(exported.size(), drawn.size());
        int worst = 0;
        for (int y = 0; y < 50; ++y)
            for (int x = 0; x < 100; ++x) {
                const QRgb a = drawn.pixel(x, y), b = exported.pixel(x, y);
                worst = std::max({worst, std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                                  std::abs(qBlue(a) - qBlue(b))});
            }
        EXPECT_LE(worst, 2);
    }
}

// Whether a camera.mov file exists in the project folder decides hasCameraRecording; an empty file
// is enough.
TEST_F(Sections, CameraVisibility) {
    struct Case {
        const char* name;
        bool hasCamera;
        bool enabled;
        bool switchShown, noteShown, controlsShown;
    };
    const Case cases[] = {
        {"camera-none", false, true, false, true, false},
        {"camera-off", true, false, true, false, false},
        {"camera-on", true, true, true, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EditProject project;
        project.cameraSettings.enabled = c.enabled;
        writeProject(project);
        // The file is written before opening, because the section checks for it when it is built.
        if (c.hasCamera) writeText(folder_ / "camera.mov", "");
        openLoaded(60);
        build(SidebarTab::style);
        EXPECT_EQ(camera().hasCameraRecording(), c.hasCamera);
        EXPECT_EQ(!camera().enabledSwitch()->isHidden(), c.switchShown);
        EXPECT_EQ(!camera().noCameraNote()->isHidden(), c.noteShown);
        EXPECT_EQ(!camera().controls()->isHidden(), c.controlsShown);
        EXPECT_EQ(camera().enabledSwitch()->isChecked(), c.enabled);
        // Scroll the camera section into view for the grab.
        sidebar_->scrollArea()->ensureWidgetVisible(&camera(), 0, 0);
        grab(c.name);
        startOver();
        // Removed so the next case starts without a camera recording.
        std::filesystem::remove(folder_ / "camera.mov");
    }
}

TEST_F(Sections, CameraPositionIsOneOfFourAndSizeSnapsToTwoHundredths) {
    EditProject project;
    project.cameraSettings.enabled = true;
    writeProject(project);
    writeText(folder_ / "camera.mov", "");
    openLoaded(60);
    build(SidebarTab::style);
    // Each of the four options stores the matching entry of kCameraPositions, in order.
    SegmentedRow* grid = camera().positionGrid();
    for (int i = 0; i < 4; ++i) {
        clickOption(grid, i);
        EXPECT_EQ(grid->selectedIndex(), i);
        EXPECT_EQ(vm_->project().cameraSettings.position, kCameraPositions[size_t(i)].first);
    }
    // The grid is two rows of two.
    EXPECT_EQ(grid->optionRect(2).top(), grid->optionRect(3).top());
    EXPECT_GT(grid->optionRect(2).top(), grid->optionRect(0).bottom());

    SteppedSlider* size = camera().sizeRow()->slider();
    // Clicks at several points along the track must each store a size of 0.1 plus a whole number
    // of 0.02 steps (0.34 is 12 steps). The value must also equal its own two-decimal rounding
    // exactly.
    for (double fraction : {0.0, 0.13, 0.5, 0.77, 1.0}) {
        const double x = size->trackLeft() + fraction * (size->trackRight() - size->trackLeft());
        clickAt(size, QPointF(x, size->height() / 2.0));
        const double v = vm_->project().cameraSettings.sizeFraction;
        const double steps = (v - 0.1) / 0.02;
        EXPECT_NEAR(steps, std::round(steps), 1e-9) << v;
        EXPECT_EQ(v, std::round(v * 100) / 100) << "stored exactly";
    }
    // The continuous corner radius has a distinct value for every pixel of its track.
    SteppedSlider* corner = camera().cornerRadiusRow()->slider();
    EXPECT_NE(corner->valueAtX(corner->trackLeft() + 10), corner->valueAtX(corner->trackLeft() + 11));
}

}  // namespace
}  // namespace inspector_test
