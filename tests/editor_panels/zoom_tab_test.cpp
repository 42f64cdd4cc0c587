// The Zoom tab: the automatic zoom section's three states and its buttons, the
// intensity that never touches the project, the placeholder, the keyframe editor's
// texts, writes and details, the previews' pixels, and closing mid-run.
#include <QLabel>
#include <QPainter>
#include <QTest>

#include "editor/auto_zoom_progress_view.h"
#include "editor_panels/keyframe_editor_view.h"
#include "editor_panels/keyframe_previews.h"
#include "editor_panels/zoom_tab_view.h"
#include "../export/cursor_events.h"
#include "inspector_test_support.h"
#include "ui/plain_button.h"
#include "ui/theme.h"

namespace inspector_test {
namespace {

// Builds a left-click cursor event at time t and screen point (x, y) through the fixture's shared
// event helper.
CursorEvent click(double t, double x, double y) { return event(t, x, y, CursorEventType::leftClick); }

// Fixture for the Zoom tab tests: zoom() and editor() dereference what the sidebar returns with no
// null check, so a test calls build() before touching either, and editor() also needs the tab's
// keyframe editor to exist.
class ZoomTab : public InspectorTest {
public:
    ZoomTabView& zoom() { return *sidebar_->zoomTab(); }
    KeyframeEditorView& editor() { return *zoom().keyframeEditor(); }
    // A recording with `events` captured at 1920 × 1080 and `keyframes` stored.
    void openWith(std::vector<CursorEvent> events, std::vector<ZoomKeyframe> keyframes, double duration = 30,
                  const OutputSettings& output = {}) {
        RecordingMetadata metadata;
        metadata.screenWidth = 1920;
        metadata.screenHeight = 1080;
        metadata.cursorEvents = std::move(events);
        // Both the metadata and the project are written before openLoaded, so the editor opens
        // with these events and keyframes already on disk; duration defaults to 30 s.
        writeMetadata(metadata);
        EditProject project;
        project.keyframes = std::move(keyframes);
        project.outputSettings = output;
        writeProject(project);
        openLoaded(duration);
    }
    // A fatal ASSERT inside this void helper only leaves the helper, not the calling test;
    // flushEvents then lets queued updates reach the widgets before the test checks them.
    void waitForRun(QSignalSpy& finished, int runs = 1) {
        ASSERT_TRUE(waitUntil([&] { return finished.count() >= runs; }));
        flushEvents();
    }
    // Two keyframes: a (10–20 s) and b (65.5–70 s, bottom-left quarter).
    void openWithTwoKeyframes() {
        // a keeps keyframe()'s default rectangle; only b gets a non-default speed, easing and
        // rectangle, so the editor's texts can tell the two apart.
        ZoomKeyframe a = keyframe(10, 20), b = keyframe(65.5, 70, Rect(0, 0, 960, 540));
        b.transitionDuration = 0.5;
        b.easingType = EasingType::linear;
        a_ = a.id;
        b_ = b.id;
        // Stored as {b, a}, yet the editor titles b as KEYFRAME 2 and a as KEYFRAME 1, so
        // numbering follows start time (a at 10 s, b at 65.5 s), not stored order.
        openWith({}, {b, a}, 90);
    }
    // Ids kept so tests can select each keyframe after the project has been loaded.
    Uuid a_, b_;
};

TEST_F(ZoomTab, IdleGeneratingAndGenerated) {
    openWith({click(5, 400, 300)}, {});
    build(SidebarTab::zoom);
    EXPECT_FALSE(zoom().idleControls()->isHidden());
    EXPECT_TRUE(zoom().progressView()->isHidden());
    EXPECT_TRUE(zoom().countLabel()->isHidden());
    EXPECT_TRUE(zoom().clearButton()->isHidden()) << "no keyframes, no Clear";
    // With Clear hidden, Generate takes the whole width of the idle row.
    EXPECT_EQ(zoom().generateButton()->width(), zoom().idleControls()->width()) << "Generate fills the row alone";
    EXPECT_FALSE(zoom().placeholder()->isHidden());
    grab("zoom-idle");

    QSignalSpy finished(vm_.get(), &EditorViewModel::autoZoomFinished);
    QSignalSpy generating(vm_->autoZoomViewModel(), &AutoZoomViewModel::isGeneratingChanged);
    // A double click starts one run.
    doubleClick(zoom().generateButton());
    EXPECT_TRUE(vm_->isGenerating());
    EXPECT_FALSE(zoom().progressView()->isHidden());
    EXPECT_TRUE(zoom().idleControls()->isHidden());
    grab("zoom-generating");

    waitForRun(finished);
    // A single run emits isGeneratingChanged twice, on and off; a second run started by the double
    // click would make it 4.
    EXPECT_EQ(generating.count(), 2) << "one run: on, then off";
    EXPECT_TRUE(zoom().progressView()->isHidden());
    EXPECT_FALSE(zoom().countLabel()->isHidden());
    // One click at 5 s yields one keyframe; the label uses the same plural wording for a count of
    // 1.
    EXPECT_EQ(zoom().countLabel()->text(), QStringLiteral("1 keyframes generated"));
    EXPECT_FALSE(zoom().clearButton()->isHidden());
    EXPECT_FALSE(zoom().placeholder()->isHidden()) << "the run clears the selection";
    grab("zoom-generated");

    // Clear, double-clicked, clears once; the count stays.
    QSignalSpy changes(vm_.get(), &EditorViewModel::projectChanged);
    doubleClick(zoom().clearButton());
    EXPECT_EQ(changes.count(), 1);
    EXPECT_TRUE(vm_->project().keyframes.empty());
    EXPECT_TRUE(zoom().clearButton()->isHidden());
    // Clearing keyframes leaves the last run's count on the label.
    EXPECT_EQ(zoom().countLabel()->text(), QStringLiteral("1 keyframes generated"));
}

// Over an output size the export refuses, Generate starts no run and says what the
// export says, under the button; a size it writes takes the words away.
TEST_F(ZoomTab, GenerateOverASizeTheExportRefusesSaysWhy) {
    // Output width 0 fails the export's rule of even sides between 2 and 8192, which the error
    // text reports as "0.0 x 1080.0".
    openWith({click(5, 400, 300)}, {keyframe(1, 2)}, 30, OutputSettings{{0, 1080}, 60, false});
    build(SidebarTab::zoom);
    EXPECT_TRUE(zoom().errorLabel()->isHidden());
    QTest::mouseClick(zoom().generateButton(), Qt::LeftButton);
    EXPECT_FALSE(vm_->isGenerating());
    EXPECT_FALSE(zoom().idleControls()->isHidden());
    EXPECT_FALSE(zoom().errorLabel()->isHidden());
    EXPECT_EQ(zoom().errorLabel()->text(),
              QStringLiteral("The export size must be even on both sides and between 2 and 8192 pixels "
                             "(it is 0.0 x 1080.0)."));
    // The refused run leaves the stored keyframe untouched.
    EXPECT_EQ(vm_->project().keyframes.size(), 1u);
    grab("zoom-refused-size");

    // A default OutputSettings is a size the export accepts, so the error label hides without
    // another click.
    vm_->setOutputSettings(OutputSettings{});
    EXPECT_TRUE(zoom().errorLabel()->isHidden());
}

// With no cursor events the run finds nothing, and its empty result replaces keyframe(1, 2)
// instead of keeping it.
TEST_F(ZoomTab, RunThatFindsNothingEmptiesTheProject) {
    openWith({}, {keyframe(1, 2)});
    build(SidebarTab::zoom);
    EXPECT_FALSE(zoom().clearButton()->isHidden());
    QSignalSpy finished(vm_.get(), &EditorViewModel::autoZoomFinished);
    zoom().generate();
    waitForRun(finished);
    EXPECT_TRUE(vm_->project().keyframes.empty());
    EXPECT_TRUE(zoom().clearButton()->isHidden());
    EXPECT_TRUE(zoom().countLabel()->isHidden());
}

// The intensity slider's value lands in the editor's auto zoom settings; the project's copy and
// projectChanged are checked to stay untouched.
TEST_F(ZoomTab, IntensityWritesTheEditorsSettingsNeverTheProject) {
    openWith({}, {keyframe(1, 2)});
    build(SidebarTab::zoom);
    EXPECT_EQ(zoom().intensityRow()->valueText(), QStringLiteral("50%"));
    QSignalSpy project(vm_.get(), &EditorViewModel::projectChanged);
    const EditProject before = vm_->project();
    struct Case {
        double value;
        const char* text;
    };
    // The slider holds a fraction from 0 to 1 and shows it as a percentage: 0.3 shows "30%".
    for (const Case& c : {Case{0, "0%"}, Case{1, "100%"}, Case{0.3, "30%"}}) {
        SCOPED_TRACE(c.text);
        moveSlider(zoom().intensityRow(), c.value);
        EXPECT_EQ(vm_->autoZoomSettings().aggressiveness, c.value);
        EXPECT_EQ(zoom().intensityRow()->valueText(), QString::fromUtf8(c.text));
    }
    // Zero emissions means moving intensity never marks the project changed.
    EXPECT_EQ(project.count(), 0);
    EXPECT_EQ(vm_->project().autoZoomSettings, before.autoZoomSettings);
}

TEST_F(ZoomTab, PlaceholderWithoutAKnownSelection) {
    openWithTwoKeyframes();
    build(SidebarTab::zoom);
    EXPECT_FALSE(zoom().placeholder()->isHidden());
    EXPECT_TRUE(zoom().keyframeEditor()->isHidden());
    // A freshly generated id matches no keyframe, so the tab keeps the placeholder as if nothing
    // were selected.
    vm_->selectKeyframe(Uuid::generate());
    EXPECT_FALSE(zoom().placeholder()->isHidden());
    EXPECT_TRUE(zoom().keyframeEditor()->isHidden());
    vm_->selectKeyframe(a_);
    EXPECT_TRUE(zoom().placeholder()->isHidden());
    EXPECT_FALSE(zoom().keyframeEditor()->isHidden());
}

TEST_F(ZoomTab, KeyframeEditorShowsTheSelectedKeyframe) {
    openWithTwoKeyframes();
    build(SidebarTab::zoom);
    vm_->selectKeyframe(b_);
    EXPECT_EQ(editor().titleLabel()->text(), QStringLiteral("KEYFRAME 2"));
    // b spans 65.5 to 70 s and shows as "01:05:15 - 01:10:00".
    EXPECT_EQ(editor().spanLabel()->text(), QStringLiteral("01:05:15 - 01:10:00"));
    // b's transitionDuration of 0.5 shows as "0.5s".
    EXPECT_EQ(editor().speedRow()->valueText(), QStringLiteral("0.5s"));
    // b's linear easing is expected at index 0 of the easing grid.
    EXPECT_EQ(editor().easingGrid()->selectedIndex(), 0);
    // The details line shows b's rectangle Rect(0, 0, 960, 540) as 960, 540, then its two zeros.
    EXPECT_EQ(editor().detailsTexts(), (QStringList{"960", "540", "0", "0"}));
    vm_->selectKeyframe(a_);
    EXPECT_EQ(editor().titleLabel()->text(), QStringLiteral("KEYFRAME 1"));
}

// Each case starts from a freshly opened project, and the expected keyframe is the stored one with
// just one field changed, so a write that also touches any other field fails the equality check.
TEST_F(ZoomTab, SpeedAndEasingUpdateOnlyTheirField) {
    struct Case {
        const char* name;
        std::function<void(ZoomTab&)> act;
        std::function<void(ZoomKeyframe&)> expect;
    };
    std::vector<Case> cases = {
        {"speed 2.0", [](ZoomTab& t) { moveSlider(t.editor().speedRow(), 2.0); },
         [](ZoomKeyframe& k) { k.transitionDuration = 2.0; }},
        {"speed 0.3 exactly", [](ZoomTab& t) { moveSlider(t.editor().speedRow(), 0.3); },
         [](ZoomKeyframe& k) { k.transitionDuration = 0.3; }},
    };
    // One case per easing type, clicking option i; this assumes the grid lists types in
    // kEasingTypeStrings order.
    for (int i = 0; i < int(kEasingTypeStrings.size()); ++i) {
        const EasingType type = kEasingTypeStrings[size_t(i)].first;
        cases.push_back({kEasingTypeStrings[size_t(i)].second.data(),
                         [i](ZoomTab& t) { clickOption(t.editor().easingGrid(), i); },
                         [type](ZoomKeyframe& k) { k.easingType = type; }});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        openWithTwoKeyframes();
        build(SidebarTab::zoom);
        vm_->selectKeyframe(b_);
        // Falls back to a default ZoomKeyframe when b is gone, which then fails the comparison.
        auto stored = [&] {
            for (const ZoomKeyframe& k : vm_->project().keyframes)
                if (k.id == b_) return k;
            return ZoomKeyframe{};
        };
        ZoomKeyframe expected = stored();
        c.expect(expected);
        // Done just before the act, so the file check below is about what the act itself wrote.
        forgetWrites();
        c.act(*this);
        EXPECT_EQ(stored(), expected);
        // Editing speed or easing keeps b selected.
        EXPECT_EQ(vm_->selectedKeyframeID(), std::optional<Uuid>(b_));
        EXPECT_TRUE(std::filesystem::exists(projectFile())) << "updateKeyframe saves at once";
        // Resets the fixture so the next case opens its own project.
        startOver();
    }
}

TEST_F(ZoomTab, DeleteRemovesTheKeyframeAtOnceAndShowsThePlaceholder) {
    openWithTwoKeyframes();
    build(SidebarTab::zoom);
    vm_->selectKeyframe(a_);
    forgetWrites();
    QSignalSpy changes(vm_.get(), &EditorViewModel::projectChanged);
    doubleClick(editor().deleteButton());
    EXPECT_EQ(changes.count(), 1) << "a double click deletes once";
    ASSERT_EQ(vm_->project().keyframes.size(), 1u);
    EXPECT_EQ(vm_->project().keyframes[0].id, b_);
    EXPECT_FALSE(zoom().placeholder()->isHidden());
    // Deleting the selected keyframe also clears the selection.
    EXPECT_EQ(vm_->selectedKeyframeID(), std::nullopt);
    // Written at once, not after the quiet period.
    ASSERT_TRUE(std::filesystem::exists(projectFile()));
    EXPECT_EQ(storedProject().keyframes.size(), 1u);
}

// The details toggle is held by the sidebar (showZoomDetails), not the editor, so it outlives a
// change of keyframe and a round trip through another tab.
TEST_F(ZoomTab, DetailsStayOpenAcrossSelections) {
    openWithTwoKeyframes();
    build(SidebarTab::zoom);
    vm_->selectKeyframe(a_);
    EXPECT_TRUE(editor().detailsLine()->isHidden());
    clickRect(editor().detailsButton(), editor().detailsButton()->rect());
    EXPECT_TRUE(sidebar_->showZoomDetails());
    EXPECT_FALSE(editor().detailsLine()->isHidden());
    vm_->selectKeyframe(b_);
    EXPECT_FALSE(editor().detailsLine()->isHidden());
    sidebar_->selectTab(SidebarTab::style);
    sidebar_->selectTab(SidebarTab::zoom);
    EXPECT_TRUE(sidebar_->showZoomDetails());
    grab("zoom-keyframe-details");
    clickRect(editor().detailsButton(), editor().detailsButton()->rect());
    EXPECT_TRUE(editor().detailsLine()->isHidden());

    // A sidebar created with the details open shows them.
    build(SidebarTab::zoom, true);
    EXPECT_FALSE(editor().detailsLine()->isHidden());
}

// Paints onto a transparent premultiplied ARGB image; paint has finished drawing by the time the
// image is returned.
QImage drawn(const std::function<void(QPainter&)>& paint, QSize size) {
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    paint(painter);
    return image;
}

// 192 × 108 is a tenth of 1920 × 1080, so each preview pixel covers 10 × 10 video pixels.
TEST(ZoomRectPreviewDrawing, DarkensOutsideTheRectangleWithYTurnedOver) {
    uiTestApp();
    const QSize size(192, 108);
    const QColor background = QColor::fromRgbF(0.08f, 0.08f, 0.09f);
    auto at = [](const QImage& image, int x, int y) { return QColor(image.pixel(x, y)); };
    // Exact equality with the background colour means the pixel was left undarkened.
    auto same = [&](const QImage& image, int x, int y) { return image.pixel(x, y) == background.rgb(); };
    // The whole video: nothing darkened inside the frame's edge.
    const QImage full = drawn(
        [&](QPainter& p) {
            ZoomRectPreview::draw(p, size, {1920, 1080}, Rect(0, 0, 1920, 1080));
        },
        size);
    EXPECT_TRUE(same(full, 96, 54));
    EXPECT_TRUE(same(full, 20, 80));
    // The bottom-left quarter of the video lands bottom-left.
    const QImage quarter = drawn(
        [&](QPainter& p) {
            ZoomRectPreview::draw(p, size, {1920, 1080}, Rect(0, 0, 960, 540));
        },
        size);
    EXPECT_TRUE(same(quarter, 40, 80)) << "bottom-left is the rectangle";
    EXPECT_LT(at(quarter, 40, 20).lightness(), background.lightness()) << "top-left is darkened";
    EXPECT_LT(at(quarter, 150, 80).lightness(), background.lightness()) << "bottom-right is darkened";
    // The video's y runs upward, so the lower half (y 0 to 540) maps to the canvas's bottom half:
    // x 0–96, y 54–108.
    EXPECT_EQ(ZoomRectPreview::canvasRect(size, {1920, 1080}, Rect(0, 0, 960, 540)), QRectF(0, 54, 96, 54));
    // An unusable video size keeps 16:9 and draws only the background.
    for (Size bad : {Size{0, 0}, Size{1920, 0}, Size{std::nan(""), 1080}, Size{INFINITY, 1080}}) {
        EXPECT_DOUBLE_EQ(ZoomRectPreview::aspectRatio(bad), 16.0 / 9.0);
        const QImage plain = drawn([&](QPainter& p) { ZoomRectPreview::draw(p, size, bad, Rect(0, 0, 10, 10)); }, size);
        EXPECT_TRUE(same(plain, 96, 54));
        EXPECT_TRUE(same(plain, 5, 100));
    }
}

TEST(EasingPreviewDrawing, LinearRunsCornerToCornerAndSpringOvershoots) {
    uiTestApp();
    const QSizeF size(268, 40);
    const QPainterPath linear = EasingPreview::curvePath(size, EasingType::linear);
    // 61 points trace the curve as 60 segments, inset 4 px: from (4, 36) at the bottom left to
    // (264, 4) at the top right.
    EXPECT_EQ(linear.elementCount(), 61);
    EXPECT_EQ(QPointF(linear.elementAt(0)), QPointF(4, 36));
    EXPECT_EQ(QPointF(linear.elementAt(60)), QPointF(264, 4));
    // For linear, the middle point (30 of 60) sits halfway up: y = 20.
    EXPECT_NEAR(QPointF(linear.elementAt(30)).y(), 20, 1e-9);

    const QPainterPath spring = EasingPreview::curvePath(size, EasingType::spring);
    // Starts at the canvas bottom; taking the minimum finds the highest point, since y grows
    // downward.
    double highest = 40;
    for (int i = 0; i < spring.elementCount(); ++i) highest = std::min(highest, spring.elementAt(i).y);
    EXPECT_LT(highest, 4) << "rises above the top inset line";
    EXPECT_NEAR(spring.elementAt(60).y, 4, 1e-9) << "ends on it";
    // The spring's overshoot is painted above the inset line, in amber.
    const QImage image = drawn([&](QPainter& p) { EasingPreview::draw(p, size, EasingType::spring); }, QSize(268, 40));
    bool amberAbove = false;
    // Scans the top 3 rows, above the 4 px inset, for a pixel with red over 150 and blue under
    // 100.
    for (int x = 0; x < 268; ++x)
        for (int y = 0; y < 3; ++y)
            if (QColor(image.pixel(x, y)).red() > 150 && QColor(image.pixel(x, y)).blue() < 100) amberAbove = true;
    EXPECT_TRUE(amberAbove);
}

TEST_F(ZoomTab, ClosingTheEditorMidRunLeavesTheSidebarAlone) {
    std::vector<CursorEvent> events;
    // 200 000 clicks spread over 2000 s keep the run going long enough to still be generating when
    // the editor is destroyed; x and y wrap within 1920 × 1080.
    for (int i = 0; i < 200000; ++i) events.push_back(click(i * 0.01, (i * 37) % 1920, (i * 11) % 1080));
    openWith(events, {}, 2000);
    build(SidebarTab::zoom);
    zoom().generate();
    ASSERT_TRUE(vm_->isGenerating());
    ASSERT_FALSE(zoom().progressView()->isHidden());
    vm_.reset();  // the editor goes first; the sidebar is still up
    flushEvents();
    // Without an editor the buttons start and clear nothing: the tab keeps the look it had.
    zoom().generate();
    zoom().clear();
    flushEvents();
    // No finish can arrive any more, so the tab stays in its generating look.
    EXPECT_FALSE(zoom().progressView()->isHidden());
    EXPECT_TRUE(zoom().idleControls()->isHidden());
    // The tabs still switch, each built afresh without an editor, and their buttons
    // still do nothing.
    sidebar_->selectTab(SidebarTab::style);
    // Switching tabs still works with no editor behind the sidebar.
    EXPECT_EQ(sidebar_->selectedTab(), SidebarTab::style);
    EXPECT_FALSE(sidebar_->page(SidebarTab::style)->isHidden());
    sidebar_->selectTab(SidebarTab::zoom);
    EXPECT_EQ(sidebar_->selectedTab(), SidebarTab::zoom);
    EXPECT_FALSE(sidebar_->page(SidebarTab::zoom)->isHidden());
    // The rebuilt zoom tab's buttons are exercised too, with nothing for them to act on.
    zoom().generate();
    zoom().clear();
    flushEvents();
}

TEST_F(ZoomTab, ClosingTheSidebarMidRunLetsTheRunFinish) {
    openWith({click(5, 400, 300)}, {});
    build(SidebarTab::zoom);
    QSignalSpy finished(vm_.get(), &EditorViewModel::autoZoomFinished);
    zoom().generate();
    // The sidebar is destroyed while the run is in progress; the run still finishes and stores its
    // one keyframe.
    sidebar_.reset();
    waitForRun(finished);
    EXPECT_EQ(vm_->project().keyframes.size(), 1u);
}

}  // namespace
}  // namespace inspector_test
