// The Style tab: each control writes only its field, value and size texts, what
// shows for which settings, stored values out of range, and the autosave.
#include <QLabel>

#include "editor_panels/appearance_section_view.h"
#include "editor_panels/camera_section_view.h"
#include "editor_panels/style_tab_view.h"
#include "editor_panels/swatch_grid.h"
#include "inspector_test_support.h"

namespace inspector_test {
namespace {

// Fixture for the Style tab. Its accessors read through sidebar_, so they are usable only after
// build() has made a Style tab.
class StyleTab : public InspectorTest {
public:
    StyleTabView& style() { return *sidebar_->styleTab(); }
    AppearanceSectionView& appearance() { return *style().appearanceSection(); }
    CameraSectionView& camera() { return *style().cameraSection(); }
    // Opens a project whose optional controls all show (Auto aspect, shadow on,
    // keystrokes on) and, with `withCamera`, a camera video.
    void openShowingEverything(bool withCamera = true) {
        // A default project with just the flags that reveal the optional controls. camera.mov is
        // written before openLoaded, so the camera video is there when the folder opens.
        EditProject project;
        project.outputSettings.autoAspectRatio = true;
        project.appearanceSettings.shadowEnabled = true;
        project.cursorSettings.showKeystrokes = true;
        project.cameraSettings.enabled = true;
        writeProject(project);
        if (withCamera) writeText(folder_ / "camera.mov", "");
        openLoaded(60);
    }
};

// For each case, the project is copied before acting, the case's expected edit is applied to the
// copy, and all four settings groups are compared. Any other field the control touches makes the
// case fail. For example, "cursor size" clicks the track at 120, so only cursorSize in the copy
// becomes 120.
TEST_F(StyleTab, EachControlWritesOnlyItsField) {
    struct Case {
        const char* name;
        std::function<void(StyleTab&)> act;
        std::function<void(EditProject&)> expect;
    };
    const Case cases[] = {
        {"aspect 16:9", [](StyleTab& t) { clickOption(t.style().aspectRow(), 0); },
         [](EditProject& p) { p.outputSettings.autoAspectRatio = false; }},
        {"background size", [](StyleTab& t) { moveSlider(t.style().backgroundSizeRow(), 0.3); },
         [](EditProject& p) { p.appearanceSettings.padding = 0.3; }},
        {"cursor off", [](StyleTab& t) { flip(t.style().cursorSwitch()); },
         [](EditProject& p) { p.cursorSettings.showCursor = false; }},
        {"cursor style circle", [](StyleTab& t) { clickOption(t.style().cursorStyleRow(), 1); },
         [](EditProject& p) { p.cursorSettings.cursorStyle = CursorStyle::circle; }},
        {"cursor size", [](StyleTab& t) { moveSlider(t.style().cursorSizeRow(), 120); },
         [](EditProject& p) { p.cursorSettings.cursorSize = 120; }},
        {"smoothing rapid", [](StyleTab& t) { clickOption(t.style().smoothingRow(), 4); },
         [](EditProject& p) { p.cursorSettings.smoothingPreset = CursorSmoothingPreset::rapid; }},
        {"keystrokes off", [](StyleTab& t) { flip(t.style().keystrokeSwitch()); },
         [](EditProject& p) { p.cursorSettings.showKeystrokes = false; }},
        {"keystroke size L", [](StyleTab& t) { clickOption(t.style().keystrokeSizeRow(), 2); },
         [](EditProject& p) { p.cursorSettings.keystrokeSize = KeystrokeSize::large; }},
        {"display duration", [](StyleTab& t) { moveSlider(t.style().displayDurationRow(), 5.0); },
         [](EditProject& p) { p.cursorSettings.keystrokeDisplayDuration = 5.0; }},
        {"chip gradient", [](StyleTab& t) { clickOption(t.appearance().styleChips(), 3); },
         [](EditProject& p) { p.appearanceSettings.backgroundStyle = BackgroundStyle::gradient; }},
        {"corner radius", [](StyleTab& t) { moveSlider(t.appearance().cornerRadiusRow(), 40); },
         [](EditProject& p) { p.appearanceSettings.cornerRadius = 40; }},
        {"shadow off", [](StyleTab& t) { flip(t.appearance().shadowSwitch()); },
         [](EditProject& p) { p.appearanceSettings.shadowEnabled = false; }},
        {"shadow radius", [](StyleTab& t) { moveSlider(t.appearance().shadowRadiusRow(), 5); },
         [](EditProject& p) { p.appearanceSettings.shadowRadius = 5; }},
        {"shadow opacity 0.3 exactly", [](StyleTab& t) { moveSlider(t.appearance().shadowOpacityRow(), 0.3); },
         [](EditProject& p) { p.appearanceSettings.shadowOpacity = 0.3; }},
        {"blur radius (the default style)", [](StyleTab& t) { moveSlider(t.appearance().blurRadiusRow(), 80); },
         [](EditProject& p) { p.appearanceSettings.blurRadius = 80; }},
        {"camera off", [](StyleTab& t) { flip(t.camera().enabledSwitch()); },
         [](EditProject& p) { p.cameraSettings.enabled = false; }},
        {"camera top left", [](StyleTab& t) { clickOption(t.camera().positionGrid(), 3); },
         [](EditProject& p) { p.cameraSettings.position = CameraPosition::topLeft; }},
        {"camera size", [](StyleTab& t) { moveSlider(t.camera().sizeRow(), 0.4); },
         [](EditProject& p) { p.cameraSettings.sizeFraction = 0.4; }},
        {"camera margin", [](StyleTab& t) { moveSlider(t.camera().marginRow(), 0.1); },
         [](EditProject& p) { p.cameraSettings.marginFraction = 0.1; }},
        {"camera border", [](StyleTab& t) { moveSlider(t.camera().borderRow(), 0); },
         [](EditProject& p) { p.cameraSettings.borderWidth = 0; }},
        {"camera corner radius", [](StyleTab& t) { moveSlider(t.camera().cornerRadiusRow(), 0); },
         [](EditProject& p) { p.cameraSettings.cornerRadius = 0; }},
        {"camera shadow", [](StyleTab& t) { flip(t.camera().shadowSwitch()); },
         [](EditProject& p) { p.cameraSettings.shadowEnabled = false; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        openShowingEverything();
        build(SidebarTab::style);
        // The copy is taken after build, so only the control's own click is measured.
        EditProject expected = vm_->project();
        c.act(*this);
        c.expect(expected);
        EXPECT_EQ(vm_->project().outputSettings, expected.outputSettings);
        EXPECT_EQ(vm_->project().appearanceSettings, expected.appearanceSettings);
        EXPECT_EQ(vm_->project().cursorSettings, expected.cursorSettings);
        EXPECT_EQ(vm_->project().cameraSettings, expected.cameraSettings);
        startOver();
    }
}

// Hiding a group of controls must not write anything to the fields they edit. Turning the switches
// back on and choosing Auto again (index 1) restores exactly the values stored before.
TEST_F(StyleTab, HiddenControlsKeepTheirValues) {
    openShowingEverything();
    build(SidebarTab::style);
    const EditProject before = vm_->project();
    flip(style().cursorSwitch());
    EXPECT_TRUE(style().cursorControls()->isHidden());
    flip(style().keystrokeSwitch());
    EXPECT_TRUE(style().keystrokeControls()->isHidden());
    clickOption(style().aspectRow(), 0);
    EXPECT_TRUE(style().backgroundSizeRow()->isHidden());
    EXPECT_TRUE(style().outputSizeLabel()->isHidden());
    flip(appearance().shadowSwitch());
    EXPECT_TRUE(appearance().shadowRadiusRow()->isHidden());
    EXPECT_TRUE(appearance().shadowOpacityRow()->isHidden());
    // Everything comes back as it was.
    flip(style().cursorSwitch());
    flip(style().keystrokeSwitch());
    clickOption(style().aspectRow(), 1);
    flip(appearance().shadowSwitch());
    EXPECT_EQ(vm_->project().cursorSettings, before.cursorSettings);
    EXPECT_EQ(vm_->project().appearanceSettings, before.appearanceSettings);
    EXPECT_EQ(vm_->project().outputSettings, before.outputSettings);
    EXPECT_FALSE(style().cursorControls()->isHidden());
    // When the cursor controls reappear, the size row shows the stored size again.
    EXPECT_EQ(style().cursorSizeRow()->value(), before.cursorSettings.cursorSize);
}

TEST_F(StyleTab, ValueTexts) {
    openShowingEverything();
    build(SidebarTab::style);
    struct Case {
        const char* name;
        SliderRow* row;
        double value;
        const char* text;
    };
    const Case cases[] = {
        {"background size", style().backgroundSizeRow(), 0.03, "3%"},
        {"shadow opacity low", appearance().shadowOpacityRow(), 0.1, "10%"},
        {"shadow opacity high", appearance().shadowOpacityRow(), 1.0, "100%"},
        {"corner radius", appearance().cornerRadiusRow(), 13, "13px"},
        {"camera margin", camera().marginRow(), 0.05, "5%"},
        {"display duration", style().displayDurationRow(), 2.5, "2.5s"},
        {"display duration whole", style().displayDurationRow(), 1.0, "1.0s"},
        {"camera border", camera().borderRow(), 0, "0px"},
        {"cursor size", style().cursorSizeRow(), 24, "24px"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // setValue goes straight to the row with no click, so only the formatting is tested.
        // Fractions show as whole percents, sizes as px, and durations with one decimal, so 1.0
        // shows as "1.0s".
        c.row->setValue(c.value);
        EXPECT_EQ(c.row->valueText(), QString::fromUtf8(c.text));
    }
}

// With Auto aspect, the width follows the video's aspect at the stored height. 1440×900 at 1080
// gives 1080·1440/900 = 1728. 1366×768 gives 1920.94…, shown as the even 1922. A 0×0 video keeps
// the stored 1920. An odd height (1081), a near-zero height, or a width past 8192 (10 800 000)
// gives the export's error text instead.
TEST_F(StyleTab, OutputSizeTextIsWhatTheExportWrites) {
    struct Case {
        Size video;
        double height;
        const char* text;
    };
    const Case cases[] = {
        {{1920, 1080}, 1080, "1920×1080"},
        {{1440, 900}, 1080, "1728×1080"},
        {{1366, 768}, 1080, "1922×1080"},
        {{0, 0}, 1080, "1920×1080"},
        // A size the export refuses is given in the export's words.
        {{1920, 1080},
         1081,
         "The export size must be even on both sides and between 2 and 8192 pixels (it is 1922.0 x 1081.0)."},
        {{1920, 1080},
         1e-200,
         "The export size must be even on both sides and between 2 and 8192 pixels (it is 0.0 x 1e-200)."},
        {{100000, 10},
         1080,
         "The export size must be even on both sides and between 2 and 8192 pixels (it is 10800000.0 x 1080.0)."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        OutputSettings output;
        output.autoAspectRatio = true;
        output.resolution = {1920, c.height};
        EXPECT_EQ(StyleTabView::outputSizeText(output, c.video), QString::fromUtf8(c.text));
    }
    // The label follows the loaded video's size.
    EditProject project;
    project.outputSettings.autoAspectRatio = true;
    writeProject(project);
    // The loaded video is 1366×768, so the label must match the 1922×1080 that the static function
    // gives for that size.
    openLoaded(60, QSize(1366, 768));
    build(SidebarTab::style);
    EXPECT_EQ(style().outputSizeLabel()->text(), QStringLiteral("1922×1080"));
    EXPECT_FALSE(style().outputSizeLabel()->isHidden());
}

// Every value here lies outside what its control offers: padding 0.9, swatch 9, radius 300,
// opacity 3, cursor 7, a 0.2 s duration, camera radius 1000, and a 3 s transition on a 2 s
// keyframe. The keyframe is selected so the Zoom page shows it too.
TEST_F(StyleTab, OpeningEachTabOverStoredValuesOutOfRangeWritesNothing) {
    EditProject project;
    project.outputSettings.autoAspectRatio = true;
    project.appearanceSettings.padding = 0.9;
    project.appearanceSettings.gradientPresetIndex = 9;
    project.appearanceSettings.backgroundStyle = BackgroundStyle::gradient;
    project.appearanceSettings.cornerRadius = 300;
    project.appearanceSettings.shadowEnabled = true;
    project.appearanceSettings.shadowOpacity = 3;
    project.cursorSettings.cursorSize = 7;
    project.cursorSettings.showKeystrokes = true;
    project.cursorSettings.keystrokeDisplayDuration = 0.2;
    project.cameraSettings.cornerRadius = 1000;
    project.cameraSettings.enabled = true;
    ZoomKeyframe k = keyframe(1, 3);
    k.transitionDuration = 3;
    project.keyframes = {k};
    writeProject(project);
    writeText(folder_ / "camera.mov", "");
    openLoaded(60);
    vm_->selectKeyframe(k.id);
    const EditProject stored = vm_->project();
    // The spy is made before build, so building and visiting every page are all counted, and they
    // must emit nothing.
    QSignalSpy changes(vm_.get(), &EditorViewModel::projectChanged);
    build(SidebarTab::style);
    // Each tab is visited and Style is shown last, so each page has been built over these values
    // before the Style rows are read.
    for (const auto& info : kSidebarTabs) sidebar_->selectTab(info.tab);
    sidebar_->selectTab(SidebarTab::style);
    EXPECT_EQ(changes.count(), 0);
    EXPECT_EQ(vm_->project().appearanceSettings, stored.appearanceSettings);
    EXPECT_EQ(vm_->project().cameraSettings, stored.cameraSettings);
    // Shown as stored.
    EXPECT_EQ(appearance().cornerRadiusRow()->valueText(), QStringLiteral("300px"));
    EXPECT_EQ(appearance().shadowOpacityRow()->valueText(), QStringLiteral("300%"));
    EXPECT_EQ(style().cursorSizeRow()->valueText(), QStringLiteral("7px"));
    EXPECT_EQ(camera().cornerRadiusRow()->value(), 1000);
    // A stored swatch index beyond the grid leaves no swatch selected (-1) instead of moving the
    // selection onto one.
    EXPECT_EQ(appearance().gradientGrid()->selectedIndex(), -1);
}

TEST_F(StyleTab, StyleEditsReachTheProjectFileAfterTheQuietPeriod) {
    openLoaded(60);
    build(SidebarTab::style);
    // Earlier writes are forgotten, so the file that appears can only come from the click below.
    forgetWrites();
    clickOption(style().smoothingRow(), 0);
    EXPECT_FALSE(std::filesystem::exists(projectFile()));  // not before the quiet period
    // The file appears only after waiting, and it holds the new choice, none (option 0).
    ASSERT_TRUE(waitUntil([&] { return std::filesystem::exists(projectFile()); }));
    EXPECT_EQ(storedProject().cursorSettings.smoothingPreset, CursorSmoothingPreset::none);
}

TEST_F(StyleTab, DefaultGrab) {
    openLoaded(60);
    build(SidebarTab::style);
    grab("style-default");
    // No camera.mov is written here, so the camera section shows its note. The aspect row opens on
    // index 0, and smoothing opens on index 2.
    EXPECT_FALSE(camera().noCameraNote()->isHidden());
    EXPECT_EQ(style().aspectRow()->selectedIndex(), 0);
    EXPECT_EQ(style().smoothingRow()->selectedIndex(), 2);
}

}  // namespace
}  // namespace inspector_test
