/*
 * Builds the inspector sidebar: a tab bar, a separator, and a scroll area whose content column
 * holds one page, the one for selectedTab_. Taps on the tab bar and keyframe selection both end in
 * setSelectedTab, which syncs the bar, rebuilds the page, updates the Zoom badge and emits
 * selectedTabChanged. buildShownPage throws away whatever page exists and creates the selected one
 * against the view model. The three page pointers are the only record of which page is alive, so
 * page() and the accessors simply read them. The view models are held by QPointer, so each use
 * checks for null, and the Export page's callbacks capture their own guarded copy.
 */
#include "editor_panels/keyframe_properties_view.h"

#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include "editor/editor_view_model.h"
#include "editor_panels/keyframe_editor_view.h"
#include "editor_panels/sidebar_tab_bar.h"
#include "editor_panels/style_tab_view.h"
#include "editor_panels/zoom_tab_view.h"
#include "export_ui/export_settings_view.h"
#include "export_ui/export_view_model.h"
#include "ui/overlay_scroll_bar.h"
#include "ui/separator_line.h"
#include "ui/theme.h"

KeyframePropertiesView::KeyframePropertiesView(EditorViewModel* viewModel, ExportViewModel* exportViewModel,
                                               SidebarTab selectedTab, bool showZoomDetails, QWidget* parent)
    : QWidget(parent), viewModel_(viewModel), exportViewModel_(exportViewModel), selectedTab_(selectedTab),
      showZoomDetails_(showZoomDetails) {
    setFocusPolicy(Qt::NoFocus);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    tabBar_ = new SidebarTabBar(selectedTab, this);
    layout->addWidget(tabBar_);
    layout->addWidget(new SeparatorLine(Qt::Horizontal, this));

    scrollArea_ = new QScrollArea(this);
    scrollArea_->setFocusPolicy(Qt::NoFocus);
    scrollArea_->setFrameShape(QFrame::NoFrame);
    // widgetResizable makes the content column follow the viewport's width. With horizontal
    // scrolling off, pages fit the sidebar's width instead of scrolling sideways.
    scrollArea_->setWidgetResizable(true);
    scrollArea_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scrollArea_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scrollArea_->verticalScrollBar()->setFocusPolicy(Qt::NoFocus);
    // The indicator floats over the content's right padding rather than narrowing it.
    overlayVerticalScrollBar(scrollArea_);
    // The viewport does not fill its own background, so the surface painted in paintEvent shows
    // through.
    scrollArea_->viewport()->setAutoFillBackground(false);
    layout->addWidget(scrollArea_, 1);

    content_ = new QWidget;
    pages_ = new QVBoxLayout(content_);
    pages_->setContentsMargins(kContentMargin, kContentMargin, kContentMargin, kContentMargin);
    pages_->setSpacing(0);
    // The stretch keeps the page pinned to the top; pages are always inserted at index 0, ahead of
    // it.
    pages_->addStretch(1);
    scrollArea_->setWidget(content_);
    // setWidget turns the content's background filling on, which would paint the
    // window colour over the sidebar's surface; the sidebar paints the surface itself.
    content_->setAutoFillBackground(false);

    connect(tabBar_, &SidebarTabBar::tabClicked, this, &KeyframePropertiesView::selectTab);
    // With a null view model these connections are not made, and only the tab bar changes the tab.
    if (viewModel) {
        connect(viewModel, &EditorViewModel::selectedKeyframeIDChanged, this,
                &KeyframePropertiesView::handleSelectionChange);
        // The Export page gets project and video-size changes from here because it is built from
        // callbacks rather than the view model. The null checks skip this while another page is
        // shown.
        connect(viewModel, &EditorViewModel::projectChanged, this, [this] {
            if (exportTab_) exportTab_->refresh();
        });
        connect(viewModel, &EditorViewModel::videoSizeChanged, this, [this] {
            if (exportTab_) exportTab_->setSourceVideoSize(viewModel_->videoSize());
        });
    }
    // The first page is built directly because setSelectedTab returns early when the tab already
    // equals selectedTab_.
    buildShownPage();
    refreshBadge();
}

KeyframePropertiesView::~KeyframePropertiesView() = default;

QWidget* KeyframePropertiesView::page(SidebarTab tab) const {
    switch (tab) {
    case SidebarTab::style: return styleTab_;
    case SidebarTab::zoom: return zoomTab_;
    case SidebarTab::export_: return exportTab_;
    }
    // Reached only for a SidebarTab value outside the three cases.
    return nullptr;
}

void KeyframePropertiesView::selectTab(SidebarTab tab) { setSelectedTab(tab); }

void KeyframePropertiesView::setSelectedTab(SidebarTab tab) {
    // Selecting the shown tab again does nothing: the page and its scroll position are kept and no
    // signal fires.
    if (tab == selectedTab_) return;
    selectedTab_ = tab;
    tabBar_->setSelectedTab(tab);
    buildShownPage();
    refreshBadge();
    emit selectedTabChanged(tab);
}

void KeyframePropertiesView::handleSelectionChange() {
    // Only later changes switch: a sidebar made while a keyframe is selected keeps
    // its creator's tab. Clearing the selection never changes the tab.
    if (viewModel_ && viewModel_->selectedKeyframeID() && selectedTab_ != SidebarTab::zoom)
        setSelectedTab(SidebarTab::zoom);
    // The badge is refreshed even when the tab stays. For example, deselecting a keyframe while
    // Style shows hides the dot.
    refreshBadge();
}

bool KeyframePropertiesView::showsZoomBadge() const { return tabBar_->showsBadge(); }

void KeyframePropertiesView::refreshBadge() {
    // A null view model hides the badge.
    tabBar_->setShowsBadge(viewModel_ && viewModel_->selectedKeyframeID().has_value() &&
                           selectedTab_ != SidebarTab::zoom);
}

void KeyframePropertiesView::buildShownPage() {
    // The page that goes is hidden now and deleted once control is back in the event
    // loop, since the switch may come from a signal that one of its widgets is still
    // handling.
    for (QWidget* old :
         {static_cast<QWidget*>(styleTab_), static_cast<QWidget*>(zoomTab_), static_cast<QWidget*>(exportTab_)}) {
        // Only buildShownPage sets these pointers and it creates a single page, so at most one is
        // non-null. Looping over all three still clears whichever it is.
        if (!old) continue;
        // Taking the widget out of the layout first stops it from being laid out while it waits
        // for deletion.
        pages_->removeWidget(old);
        old->hide();
        old->deleteLater();
    }
    // The pointers are nulled at once so page() and the accessors never return a page already
    // queued for deletion.
    styleTab_ = nullptr;
    zoomTab_ = nullptr;
    exportTab_ = nullptr;

    EditorViewModel* vm = viewModel_.data();
    QWidget* shown = nullptr;
    switch (selectedTab_) {
    case SidebarTab::style: shown = styleTab_ = new StyleTabView(vm, content_); break;
    case SidebarTab::zoom:
        shown = zoomTab_ = new ZoomTabView(vm, showZoomDetails_, content_);
        // The disclosure state is copied back into the sidebar, so a Zoom page rebuilt after a tab
        // switch starts with the same details setting.
        connect(zoomTab_->keyframeEditor(), &KeyframeEditorView::showDetailsChanged, this,
                [this](bool shownDetails) { showZoomDetails_ = shownDetails; });
        break;
    case SidebarTab::export_:
        // The getter and setter each capture their own QPointer. Once the view model is gone, the
        // getter yields default OutputSettings and the setter does nothing. The initial video size
        // falls back to 1920×1080.
        shown = exportTab_ =
            new ExportSettingsView([vm = viewModel_] { return vm ? vm->project().outputSettings : OutputSettings{}; },
                                   [vm = viewModel_](const OutputSettings& settings) {
                                       if (vm) vm->setOutputSettings(settings);
                                   },
                                   exportViewModel_.data(), vm ? vm->videoSize() : Size{1920, 1080}, content_);
        break;
    }
    pages_->insertWidget(0, shown);
    shown->show();
    // Each freshly built page starts scrolled to the top.
    scrollArea_->verticalScrollBar()->setValue(0);
}

void KeyframePropertiesView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // Fills the whole sidebar with the surface colour; the viewport and content are set not to
    // paint over it.
    painter.fillRect(rect(), Theme::surface());
}
