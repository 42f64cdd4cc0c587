// The sidebar frame: its tab bar and the automatic switch to the Zoom tab with
// its badge, the scroll area, and the Export tab's settings panel.
#include <QScrollArea>
#include <QScrollBar>

#include "ui/animation.h"

#include "editor_panels/sidebar_tab_bar.h"
#include "export_ui/export_settings_view.h"
#include "inspector_test_support.h"
#include "ui/segmented_row.h"

namespace inspector_test {
namespace {

class SidebarFrame : public InspectorTest {
protected:
    // A project with two keyframes, a and b.
    void openWithKeyframes() {
        EditProject project;
        ZoomKeyframe a = keyframe(2, 4), b = keyframe(10, 12);
        a_ = a.id;
        b_ = b.id;
        project.keyframes = {a, b};
        writeProject(project);
        openLoaded(60);
    }
    void tap(SidebarTab tab) { clickRect(sidebar_->tabBar(), sidebar_->tabBar()->buttonRect(tab)); }
    Uuid a_, b_;
};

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
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        openWithKeyframes();
        build(c.start);
        for (Step step : c.steps) {
            switch (step) {
            case Step::selectA: vm_->selectKeyframe(a_); break;
            case Step::selectB: vm_->selectKeyframe(b_); break;
            case Step::clear: vm_->selectKeyframe(std::nullopt); break;
            case Step::tapStyle: tap(SidebarTab::style); break;
            case Step::tapZoom: tap(SidebarTab::zoom); break;
            case Step::tapExport: tap(SidebarTab::export_); break;
            }
        }
        EXPECT_EQ(sidebar_->selectedTab(), c.tab);
        EXPECT_EQ(sidebar_->tabBar()->selectedTab(), c.tab);
        EXPECT_EQ(sidebar_->showsZoomBadge(), c.badge);
        for (const auto& info : kSidebarTabs)
            EXPECT_EQ(sidebar_->page(info.tab)->isVisible(), info.tab == c.tab) << info.title;
        if (std::string(c.name) == "leaving Zoom with a selection shows the badge") grab("badge-on-style");
    }
}

TEST_F(SidebarFrame, CreatedWithASelectionKeepsItsTabAndTappingTheShownTabDoesNothing) {
    openWithKeyframes();
    vm_->selectKeyframe(a_);
    build(SidebarTab::export_);
    EXPECT_EQ(sidebar_->selectedTab(), SidebarTab::export_);
    EXPECT_TRUE(sidebar_->showsZoomBadge());

    QSignalSpy changes(sidebar_.get(), &KeyframePropertiesView::selectedTabChanged);
    QSignalSpy project(vm_.get(), &EditorViewModel::projectChanged);
    tap(SidebarTab::export_);
    EXPECT_EQ(changes.count(), 0);
    EXPECT_EQ(project.count(), 0);
    EXPECT_EQ(sidebar_->selectedTab(), SidebarTab::export_);
}

TEST_F(SidebarFrame, BarSeparatorAndScrollAreaStackAtThreeHundredPoints) {
    openWithKeyframes();
    build(SidebarTab::export_);
    const QRect bar = sidebar_->tabBar()->geometry();
    const QRect scroll = sidebar_->scrollArea()->geometry();
    EXPECT_EQ(bar.top(), 0);
    EXPECT_EQ(bar.width(), 300);
    EXPECT_EQ(scroll.top(), bar.bottom() + 2);  // the 1-px separator between
    EXPECT_EQ(sidebar_->scrollArea()->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    // The three buttons share the bar inside its 12 + 3 px of padding.
    const QRectF style = sidebar_->tabBar()->buttonRect(SidebarTab::style);
    const QRectF exp = sidebar_->tabBar()->buttonRect(SidebarTab::export_);
    EXPECT_DOUBLE_EQ(style.left(), 15);
    EXPECT_DOUBLE_EQ(exp.right(), 285);
    // Content sits 16 px inside the scroll area.
    const QPoint origin = sidebar_->exportSettingsView()->mapTo(sidebar_->scrollArea()->widget(), QPoint(0, 0));
    EXPECT_EQ(origin, QPoint(16, 16));
    // No control of the frame takes focus: Space stays with playback.
    EXPECT_EQ(sidebar_->tabBar()->focusPolicy(), Qt::NoFocus);
    EXPECT_EQ(sidebar_->scrollArea()->focusPolicy(), Qt::NoFocus);
}

TEST_F(SidebarFrame, NoControlOfTheStyleAndZoomTabsTakesFocus) {
    openWithKeyframes();
    editor_test::writeText(folder_ / "camera.mov", "");
    openLoaded(60);
    build(SidebarTab::zoom);
    vm_->selectKeyframe(a_);
    for (QWidget* page : {sidebar_->page(SidebarTab::style), sidebar_->page(SidebarTab::zoom)}) {
        for (QWidget* child : page->findChildren<QWidget*>())
            EXPECT_EQ(child->focusPolicy(), Qt::NoFocus) << child->metaObject()->className();
    }
    for (QWidget* child : sidebar_->tabBar()->findChildren<QWidget*>()) EXPECT_EQ(child->focusPolicy(), Qt::NoFocus);
}

TEST_F(SidebarFrame, HighlightSlidesToTheTappedTabAndTheContentScrollsUnderTheBar) {
    openWithKeyframes();
    build(SidebarTab::style);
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
    EXPECT_EQ(area->viewport()->width(), 300);
    EXPECT_EQ(area->widget()->width(), 300);
    const QRect barInArea(bar->mapTo(area, QPoint(0, 0)), bar->size());
    EXPECT_EQ(barInArea.right(), 299);
    EXPECT_LE(bar->width(), 16);
    grab("style_scrolled");

    SidebarTabBar* tabs = sidebar_->tabBar();
    Animations::setEnabled(true);
    tap(SidebarTab::export_);
    EXPECT_EQ(tabs->highlightRect(), tabs->buttonRect(SidebarTab::style)) << "starts where it was";
    EXPECT_EQ(bar->value(), 0) << "a new tab starts at its top";
    const bool arrived = waitUntil([&] { return tabs->highlightRect() == tabs->buttonRect(SidebarTab::export_); });
    Animations::setEnabled(false);
    EXPECT_TRUE(arrived);
}

TEST_F(SidebarFrame, ExportTabEditsTheProjectsOutputSettings) {
    openWithKeyframes();
    build(SidebarTab::export_);
    ExportSettingsView* panel = sidebar_->exportSettingsView();
    ASSERT_TRUE(panel->isVisible());
    EXPECT_FALSE(panel->isCustomResolution());
    EXPECT_FALSE(panel->isCustomFPS());
    grab("export");

    QSignalSpy project(vm_.get(), &EditorViewModel::projectChanged);
    const OutputSettings before = vm_->project().outputSettings;
    // The frame-rate row's first option is 30.
    SegmentedRow* fps = panel->frameRateRow();
    clickRect(fps, fps->optionRect(0));
    EXPECT_EQ(vm_->project().outputSettings.fps, 30);
    EXPECT_EQ(vm_->project().outputSettings.resolution, before.resolution);
    EXPECT_EQ(project.count(), 1);

    // A change made elsewhere shows in the panel.
    OutputSettings other = vm_->project().outputSettings;
    other.fps = 60;
    vm_->setOutputSettings(other);
    EXPECT_EQ(panel->highlightedFPSIndex(), 1);
}

}  // namespace
}  // namespace inspector_test
