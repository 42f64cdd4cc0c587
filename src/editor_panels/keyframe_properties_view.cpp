#include "editor_panels/keyframe_properties_view.h"

#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include "editor/editor_view_model.h"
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
    : QWidget(parent), viewModel_(viewModel), exportViewModel_(exportViewModel), selectedTab_(selectedTab) {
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
    scrollArea_->setWidgetResizable(true);
    scrollArea_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scrollArea_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scrollArea_->verticalScrollBar()->setFocusPolicy(Qt::NoFocus);
    // The indicator floats over the content's right padding rather than narrowing it.
    overlayVerticalScrollBar(scrollArea_);
    scrollArea_->viewport()->setAutoFillBackground(false);
    layout->addWidget(scrollArea_, 1);

    content_ = new QWidget;
    content_->setAutoFillBackground(false);
    auto* pages = new QVBoxLayout(content_);
    pages->setContentsMargins(kContentMargin, kContentMargin, kContentMargin, kContentMargin);
    pages->setSpacing(0);

    styleTab_ = new StyleTabView(viewModel, content_);
    stylePage_ = styleTab_;
    zoomTab_ = new ZoomTabView(viewModel, showZoomDetails, content_);
    zoomPage_ = zoomTab_;
    pages->addWidget(stylePage_);
    pages->addWidget(zoomPage_);

    exportTab_ =
        new ExportSettingsView([vm = viewModel_] { return vm ? vm->project().outputSettings : OutputSettings{}; },
                               [vm = viewModel_](const OutputSettings& settings) {
                                   if (vm) vm->setOutputSettings(settings);
                               },
                               exportViewModel, viewModel ? viewModel->videoSize() : Size{1920, 1080}, content_);
    pages->addWidget(exportTab_);
    pages->addStretch(1);
    scrollArea_->setWidget(content_);

    connect(tabBar_, &SidebarTabBar::tabClicked, this, &KeyframePropertiesView::selectTab);
    if (viewModel) {
        connect(viewModel, &EditorViewModel::selectedKeyframeIDChanged, this,
                &KeyframePropertiesView::handleSelectionChange);
        connect(viewModel, &EditorViewModel::projectChanged, this, [this] {
            if (selectedTab_ == SidebarTab::export_) exportTab_->refresh();
        });
        connect(viewModel, &EditorViewModel::videoSizeChanged, this,
                [this] { exportTab_->setSourceVideoSize(viewModel_->videoSize()); });
    }
    refreshShownPage();
    refreshBadge();
}

KeyframePropertiesView::~KeyframePropertiesView() = default;

QWidget* KeyframePropertiesView::page(SidebarTab tab) const {
    switch (tab) {
    case SidebarTab::style: return stylePage_;
    case SidebarTab::zoom: return zoomPage_;
    case SidebarTab::export_: return exportTab_;
    }
    return nullptr;
}

void KeyframePropertiesView::selectTab(SidebarTab tab) { setSelectedTab(tab); }

void KeyframePropertiesView::setSelectedTab(SidebarTab tab) {
    if (tab == selectedTab_) return;
    selectedTab_ = tab;
    tabBar_->setSelectedTab(tab);
    refreshShownPage();
    refreshBadge();
    emit selectedTabChanged(tab);
}

void KeyframePropertiesView::handleSelectionChange() {
    // Only later changes switch: a sidebar made while a keyframe is selected keeps
    // its creator's tab. Clearing the selection never changes the tab.
    if (viewModel_ && viewModel_->selectedKeyframeID() && selectedTab_ != SidebarTab::zoom)
        setSelectedTab(SidebarTab::zoom);
    refreshBadge();
}

bool KeyframePropertiesView::showZoomDetails() const { return zoomTab_->showZoomDetails(); }

bool KeyframePropertiesView::showsZoomBadge() const { return tabBar_->showsBadge(); }

void KeyframePropertiesView::refreshBadge() {
    tabBar_->setShowsBadge(viewModel_ && viewModel_->selectedKeyframeID().has_value() &&
                           selectedTab_ != SidebarTab::zoom);
}

void KeyframePropertiesView::refreshShownPage() {
    // Re-read the model before showing, so a page never shows values from before it hid.
    if (selectedTab_ == SidebarTab::style) styleTab_->refresh();
    if (selectedTab_ == SidebarTab::zoom) zoomTab_->refresh();
    if (selectedTab_ == SidebarTab::export_) exportTab_->refresh();
    for (const auto& info : kSidebarTabs) page(info.tab)->setVisible(info.tab == selectedTab_);
    scrollArea_->verticalScrollBar()->setValue(0);
}

void KeyframePropertiesView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), Theme::surface());
}
