// The sidebar frame: its tab bar and the automatic switch to the Zoom tab with
// its badge, the scroll area, and the Export tab's settings panel.
#include <QScrollArea>
#include <QScrollBar>

#include "ui/animation.h"

#include "editor_panels/keyframe_editor_view.h"
#include "editor_panels/sidebar_tab_bar.h"
#include "editor_panels/zoom_tab_view.h"
#include "export_ui/export_settings_view.h"
#include "export_ui/focus_tracking_text_field.h"
#include "ui/theme.h"
#include "inspector_test_support.h"
#include "ui/segmented_row.h"

namespace inspector_test {
namespace {

// Fixture for the sidebar frame. build() opens a folder only when vm_ is still empty, so
// openWithKeyframes must run first for the sidebar to be built over the two-keyframe project
// rather than over a default one.
class SidebarFrame : public InspectorTest {
protected:
    // A project with two keyframes, a and b.
    void openWithKeyframes() {
        EditProject project;
        // Two keyframes with a gap between them (2..4 and 10..12), so selecting b is a different
        // keyframe from selecting a.
        ZoomKeyframe a = keyframe(2, 4), b = keyframe(10, 12);
        // The ids are kept so the steps below can select each keyframe by id.
        a_ = a.id;
        b_ = b.id;
        project.keyframes = {a, b};
        // The project is written before openLoaded, so the folder already holds it when the model
        // opens.
        writeProject(project);
        openLoaded(60);
    }
    // Clicks the centre of the tab's button rect, as a person would, so the change goes through
    // the bar's own mouse handling rather than through selectTab.
    void tap(SidebarTab tab) { clickRect(sidebar_->tabBar(), sidebar_->tabBar()->buttonRect(tab)); }
    Uuid a_, b_;
};

// Each case starts on `start`, runs its steps in order, then checks the tab and the badge. For
// example, "leaving Zoom with a selection shows the badge" starts on Zoom, selects a (Zoom stays),
// then taps Style while a is still selected, so Style is shown with the badge on.
TEST_F(SidebarFrame, SelectionSwitchesToZoomAndTheBadgeFollows) {
    enum class Step { selectA, selectB, clear, tapStyle, tapZoom, tapExport };
    struct Case {
        const char* name;
        SidebarTab start;
        std::vector<Step> steps;
        SidebarTab tab;
        bool badge;
    };
    const Case cases[] = {
        {"selecting on Style switches to Zoom", SidebarTab::style, {Step::selectA}, SidebarTab::zoom, false},
        {"selecting on Export switches to Zoom", SidebarTab::export_, {Step::selectA}, SidebarTab::zoom, false},
        {"another keyframe on Export switches",
         SidebarTab::export_,
         {Step::selectA, Step::tapExport, Step::selectB},
         SidebarTab::zoom,
         false},
        {"another keyframe on Zoom stays", SidebarTab::zoom, {Step::selectA, Step::selectB}, SidebarTab::zoom, false},
        {"leaving Zoom with a selection shows the badge",
         SidebarTab::zoom,
         {Step::selectA, Step::tapStyle},
         SidebarTab::style,
         true},
        {"tapping Zoom again removes the badge",
         SidebarTab::zoom,
         {Step::selectA, Step::tapStyle, Step::tapZoom},
         SidebarTab::zoom,
         false},
        {"clearing keeps the tab and removes the badge",
         SidebarTab::zoom,
         {Step::selectA, Step::tapExport, Step::clear},
         SidebarTab::export_,
         false},
        {"clearing on Style keeps Style", SidebarTab::style, {Step::clear}, SidebarTab::style, false},
    };
    // Each case opens the project again and builds a new sidebar, so no tab or selection is left
    // over from the case before.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        openWithKeyframes();
        build(c.start);
        for (Step step : c.steps) {
            switch (step) {
            // Selection goes through the view model, not the view, so these steps test how the
            // sidebar reacts to the model's selection.
            case Step::selectA: vm_->selectKeyframe(a_); break;
            case Step::selectB: vm_->selectKeyframe(b_); break;
            case Step::clear: vm_->selectKeyframe(std::nullopt); break;
            case Step::tapStyle: tap(SidebarTab::style); break;
            case Step::tapZoom: tap(SidebarTab::zoom); break;
            case Step::tapExport: tap(SidebarTab::export_); break;
            }
        }
        // The sidebar and its tab bar must agree on the shown tab.
        EXPECT_EQ(sidebar_->selectedTab(), c.tab);
        EXPECT_EQ(sidebar_->tabBar()->selectedTab(), c.tab);
        EXPECT_EQ(sidebar_->showsZoomBadge(), c.badge);
        // Only the shown tab's page exists.
        for (const auto& info : kSidebarTabs) {
            // page() gives null for a tab that is not shown, so exactly one of the three pages may
            // be non-null.
            QWidget* page = sidebar_->page(info.tab);
            EXPECT_EQ(page != nullptr, info.tab == c.tab) << info.title;
            if (page) {
                EXPECT_TRUE(page->isVisible()) << info.title;
            }
        }
        // Only this one case is grabbed, matched by its name string; renaming the case silently
        // drops the grab.
        if (std::string(c.name) == "leaving Zoom with a selection shows the badge") grab("badge-on-style");
    }
}

// The keyframe is selected before the sidebar exists. The sidebar still opens on Export as asked,
// and it shows the badge because a keyframe is selected while Zoom is not shown.
TEST_F(SidebarFrame, CreatedWithASelectionKeepsItsTabAndTappingTheShownTabDoesNothing) {
    openWithKeyframes();
    vm_->selectKeyframe(a_);
    build(SidebarTab::export_);
    EXPECT_EQ(sidebar_->selectedTab(), SidebarTab::export_);
    EXPECT_TRUE(sidebar_->showsZoomBadge());

    // The spies start after build, so they count only what the tap does: no tab change and no
    // project change.
    QSignalSpy changes(sidebar_.get(), &KeyframePropertiesView::selectedTabChanged);
    QSignalSpy project(vm_.get(), &EditorViewModel::projectChanged);
    tap(SidebarTab::export_);
    EXPECT_EQ(changes.count(), 0);
    EXPECT_EQ(project.count(), 0);
    EXPECT_EQ(sidebar_->selectedTab(), SidebarTab::export_);
}

// Geometry at the 300 px width that build() sets.
TEST_F(SidebarFrame, BarSeparatorAndScrollAreaStackAtThreeHundredPoints) {
    openWithKeyframes();
    build(SidebarTab::export_);
    const QRect bar = sidebar_->tabBar()->geometry();
    const QRect scroll = sidebar_->scrollArea()->geometry();
    EXPECT_EQ(bar.top(), 0);
    EXPECT_EQ(bar.width(), 300);
    // QRect::bottom() is top + height - 1. With a bar of height h, bottom is h - 1 and the scroll
    // area starts at h + 1, which leaves row h for the separator.
    EXPECT_EQ(scroll.top(), bar.bottom() + 2);  // the 1-px separator between
    EXPECT_EQ(sidebar_->scrollArea()->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    // The three buttons share the bar inside its 12 + 3 px of padding.
    const QRectF style = sidebar_->tabBar()->buttonRect(SidebarTab::style);
    const QRectF exp = sidebar_->tabBar()->buttonRect(SidebarTab::export_);
    // 12 + 3 = 15 from the left edge, and 300 - 15 = 285 on the right.
    EXPECT_DOUBLE_EQ(style.left(), 15);
    EXPECT_DOUBLE_EQ(exp.right(), 285);
    // Content sits 16 px inside the scroll area.
    const QPoint origin = sidebar_->exportSettingsView()->mapTo(sidebar_->scrollArea()->widget(), QPoint(0, 0));
    EXPECT_EQ(origin, QPoint(16, 16));
    // No control of the frame takes focus: Space stays with playback.
    EXPECT_EQ(sidebar_->tabBar()->focusPolicy(), Qt::NoFocus);
    EXPECT_EQ(sidebar_->scrollArea()->focusPolicy(), Qt::NoFocus);
}

// Writing camera.mov and opening again gives the Style tab its camera controls. Selecting a gives
// the Zoom page a keyframe to show, so both pages hold their full set of controls when their
// children are checked.
TEST_F(SidebarFrame, NoControlOfTheStyleAndZoomTabsTakesFocus) {
    openWithKeyframes();
    writeText(folder_ / "camera.mov", "");
    openLoaded(60);
    build(SidebarTab::zoom);
    vm_->selectKeyframe(a_);
    for (SidebarTab tab : {SidebarTab::style, SidebarTab::zoom}) {
        // Each tab is selected before its page is read, because only the shown tab has a page.
        sidebar_->selectTab(tab);
        QWidget* page = sidebar_->page(tab);
        ASSERT_TRUE(page);
        for (QWidget* child : page->findChildren<QWidget*>())
            EXPECT_EQ(child->focusPolicy(), Qt::NoFocus) << child->metaObject()->className();
    }
    for (QWidget* child : sidebar_->tabBar()->findChildren<QWidget*>()) EXPECT_EQ(child->focusPolicy(), Qt::NoFocus);
}

TEST_F(SidebarFrame, EachButtonTakesItsLookOnItsOwnSpringAndTheContentScrollsUnderTheBar) {
    openWithKeyframes();
    build(SidebarTab::style);
    // 400 px is shorter than the Style tab's content, so the vertical bar gets a range. The ASSERT
    // below is the precondition for scrolling to the end.
    sidebar_->resize(300, 400);  // shorter than the Style tab
    QCoreApplication::processEvents();
    QScrollBar* bar = sidebar_->scrollArea()->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 0);
    bar->setValue(bar->maximum());
    EXPECT_EQ(sidebar_->tabBar()->geometry().top(), 0) << "the bar stays above the scroll area";
    // The scroll indicator lies over the content's right padding: the content keeps
    // the column's whole width, and the indicator stays inside that padding.
    QScrollArea* area = sidebar_->scrollArea();
    EXPECT_TRUE(bar->isVisible());
    // Viewport and content both keep the full 300 px, so the scroll bar lies over the content
    // instead of taking width from it.
    EXPECT_EQ(area->viewport()->width(), 300);
    EXPECT_EQ(area->widget()->width(), 300);
    const QRect barInArea(bar->mapTo(area, QPoint(0, 0)), bar->size());
    // For a 300 px area, right() is 299: the bar ends at the area's right edge, and at most 16 px
    // wide it stays within the 16 px padding checked in the test above.
    EXPECT_EQ(barInArea.right(), 299);
    EXPECT_LE(bar->width(), 16);
    grab("style_scrolled");

    SidebarTabBar* tabs = sidebar_->tabBar();
    // selection() reads each button's look, where 1 is fully selected and 0 is not.
    EXPECT_EQ(tabs->selection(SidebarTab::style), 1);
    EXPECT_EQ(tabs->selection(SidebarTab::export_), 0);
    // Animations are on only for this tap, so the values read just after the tap are still the old
    // ones and change only as the springs run.
    Animations::setEnabled(true);
    tap(SidebarTab::export_);
    // The old tab lets go of its look while the new one takes it, each on its own
    // spring; the tab between them is not touched on the way.
    EXPECT_EQ(tabs->selection(SidebarTab::style), 1) << "starts from where it was";
    EXPECT_EQ(tabs->selection(SidebarTab::export_), 0) << "starts from where it was";
    EXPECT_EQ(bar->value(), 0) << "a new tab starts at its top";
    bool zoomTouched = false;
    // waitUntil polls until Export reaches 1 and Style reaches 0. Along the way zoomTouched
    // latches any nonzero value seen on the Zoom button between them.
    const bool settled = waitUntil([&] {
        zoomTouched = zoomTouched || tabs->selection(SidebarTab::zoom) != 0;
        return tabs->selection(SidebarTab::export_) == 1 && tabs->selection(SidebarTab::style) == 0;
    });
    Animations::setEnabled(false);
    EXPECT_TRUE(settled);
    EXPECT_FALSE(zoomTouched);
}

// The ink of a symbol in `rect` of `image`: how far each pixel is from the plain
// background towards the symbol's colour, summed.
double symbolInk(const QImage& image, const QRect& rect, const QColor& background, const QColor& colour) {
    // span is the summed RGB distance from the background to the symbol colour. Each pixel adds
    // its own distance divided by span, so a background pixel adds 0 and a pixel of exactly the
    // symbol colour adds 1. A 16×16 box filled with the symbol colour would give 256.
    const double span = std::abs(colour.redF() - background.redF()) + std::abs(colour.greenF() - background.greenF()) +
                        std::abs(colour.blueF() - background.blueF());
    double ink = 0;
    for (int y = rect.top(); y <= rect.bottom(); ++y)
        for (int x = rect.left(); x <= rect.right(); ++x) {
            const QColor c = image.pixelColor(x, y);
            ink += (std::abs(c.redF() - background.redF()) + std::abs(c.greenF() - background.greenF()) +
                    std::abs(c.blueF() - background.blueF())) /
                   span;
        }
    return ink;
}

TEST_F(SidebarFrame, TheSelectedTabsIconIsDrawnHeavier) {
    openWithKeyframes();
    for (const auto& info : kSidebarTabs) {
        SCOPED_TRACE(std::string(info.title));
        // The same button's icon, selected and not: against the background and in
        // the colour each look has, the selected one carries more ink.
        double ink[2] = {};
        for (const bool selected : {false, true}) {
            // The unselected picture is taken while another tab is shown: Zoom when the button
            // under test is Style, otherwise Style. For Export, the unselected picture comes from
            // a sidebar built on Style.
            const SidebarTab shown = selected                        ? info.tab
                                     : info.tab == SidebarTab::style ? SidebarTab::zoom
                                                                     : SidebarTab::style;
            build(shown);
            SidebarTabBar* tabs = sidebar_->tabBar();
            const QImage image = tabs->grab().toImage();
            const QRectF button = tabs->buttonRect(info.tab);
            // A 16×16 box, centred horizontally on the button and 4 px below its top.
            const QRect icon = QRectF(button.center().x() - 8, button.top() + 4, 16, 16).toAlignedRect();
            // The background is sampled 6 px inside the button's left edge, on the icon's middle
            // row, a spot taken to hold no symbol.
            const QColor background = image.pixelColor(QPoint(int(button.left()) + 6, icon.center().y()));
            // Each picture is measured towards its own look's colour: accent when selected,
            // secondary text when not.
            ink[selected] = symbolInk(image, icon, background, selected ? Theme::accent() : Theme::textSecondary());
        }
        // The selected icon must carry at least 12% more ink than the unselected one.
        EXPECT_GT(ink[1], ink[0] * 1.12);
    }
}

TEST_F(SidebarFrame, BodyIsTheSurfaceOnEveryTab) {
    openWithKeyframes();
    build(SidebarTab::style);
    for (const auto& info : kSidebarTabs) {
        SCOPED_TRACE(std::string(info.title));
        sidebar_->selectTab(info.tab);
        grab(QStringLiteral("body-") + QString::fromLatin1(info.title.data(), int(info.title.size())).toLower());
        const QImage image = sidebar_->grab().toImage();
        const QRect body = sidebar_->scrollArea()->geometry();
        // The content's left padding from top to bottom.
        for (const QPoint at :
             {QPoint(8, body.top() + 4), QPoint(8, body.center().y()), QPoint(8, body.bottom() - 4)}) {
            EXPECT_EQ(QColor(image.pixel(at)).name(), Theme::surface().name()) << at.x() << "," << at.y();
        }
    }
}

TEST_F(SidebarFrame, ASwitchBuildsTheTabAfreshButKeepsTheZoomDetails) {
    openWithKeyframes();
    vm_->selectKeyframe(a_);
    build(SidebarTab::zoom);
    // The details disclosure is opened on the Zoom page first, so the test can later show that it
    // survives the page being rebuilt.
    sidebar_->zoomTab()->keyframeEditor()->toggleDetails();
    ASSERT_TRUE(sidebar_->showZoomDetails());

    sidebar_->selectTab(SidebarTab::export_);
    // A QPointer becomes null once the widget is deleted, which lets the test see the old panel go
    // after the switch.
    QPointer<ExportSettingsView> first = sidebar_->exportSettingsView();
    first->enableCustomResolution();
    first->enableCustomFPS();
    ASSERT_TRUE(first->widthField()->isVisible());
    grab("export-custom");

    sidebar_->selectTab(SidebarTab::style);
    // The sidebar stops pointing at the panel as soon as the tab changes, even though the widget
    // itself may still exist until the event loop runs.
    EXPECT_EQ(sidebar_->exportSettingsView(), nullptr);
    sidebar_->selectTab(SidebarTab::export_);
    ExportSettingsView* again = sidebar_->exportSettingsView();
    ASSERT_TRUE(again);
    // A different object, with custom resolution and custom FPS back to off and the width field
    // empty: a rebuilt page does not keep the settings of the old one.
    EXPECT_NE(again, first.data());
    EXPECT_FALSE(again->isCustomResolution());
    EXPECT_FALSE(again->isCustomFPS());
    EXPECT_FALSE(again->widthField()->isVisible());
    EXPECT_FALSE(again->fpsField()->isVisible());
    EXPECT_TRUE(again->widthField()->text().isEmpty());
    grab("export-after-switch");
    // The page that went is gone once the event loop has run.
    EXPECT_TRUE(waitUntil([&] { return first.isNull(); }));

    // The details disclosure belongs to the sidebar, not to the Zoom page.
    sidebar_->selectTab(SidebarTab::zoom);
    EXPECT_TRUE(sidebar_->showZoomDetails());
    EXPECT_TRUE(sidebar_->zoomTab()->keyframeEditor()->showDetails());
    EXPECT_FALSE(sidebar_->zoomTab()->keyframeEditor()->detailsLine()->isHidden());
}

TEST_F(SidebarFrame, ExportTabEditsTheProjectsOutputSettings) {
    openWithKeyframes();
    build(SidebarTab::export_);
    ExportSettingsView* panel = sidebar_->exportSettingsView();
    ASSERT_TRUE(panel->isVisible());
    EXPECT_FALSE(panel->isCustomResolution());
    EXPECT_FALSE(panel->isCustomFPS());
    grab("export");

    // Started after build, so the spy counts only the click, which must produce exactly one
    // projectChanged.
    QSignalSpy project(vm_.get(), &EditorViewModel::projectChanged);
    const OutputSettings before = vm_->project().outputSettings;
    // The frame-rate row's first option is 30.
    SegmentedRow* fps = panel->frameRateRow();
    clickRect(fps, fps->optionRect(0));
    EXPECT_EQ(vm_->project().outputSettings.fps, 30);
    // Only fps changes; the resolution stays as it was before the click.
    EXPECT_EQ(vm_->project().outputSettings.resolution, before.resolution);
    EXPECT_EQ(project.count(), 1);

    // A change made elsewhere shows in the panel.
    OutputSettings other = vm_->project().outputSettings;
    other.fps = 60;
    // The change goes through the model, not the panel. The panel highlights index 1 for 60.
    vm_->setOutputSettings(other);
    EXPECT_EQ(panel->highlightedFPSIndex(), 1);
}

}  // namespace
}  // namespace inspector_test
