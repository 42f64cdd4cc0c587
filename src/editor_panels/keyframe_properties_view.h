// KeyframePropertiesView: the editor's inspector sidebar — a bar of three tabs
// (Style, Zoom, Export) over a separator and a vertical scroll area holding the
// selected tab. Everything it shows is read from the editor's EditorViewModel and
// every edit is written into it; the Export tab hands the ExportViewModel on to
// ExportSettingsView. The editor screen creates one per opened recording and owns
// both view models. Selecting a keyframe while another tab shows switches to Zoom.
// Only the shown tab exists: each switch builds the new tab afresh, so its own
// state (the Export tab's custom fields, say) starts over; the Zoom tab's details
// disclosure is the sidebar's and survives.
#pragma once

#include <QPointer>
#include <QWidget>

#include "editor_panels/sidebar_tab.h"

class EditorViewModel;
class ExportSettingsView;
class ExportViewModel;
class QScrollArea;
class QVBoxLayout;
class SidebarTabBar;
class StyleTabView;
class ZoomTabView;

class KeyframePropertiesView : public QWidget {
    Q_OBJECT

public:
    static constexpr int kContentMargin = 16;
    static constexpr int kSectionSpacing = 20;

    // `selectedTab` and `showZoomDetails` are the creator's initial values (the
    // editor passes zoom and false); a keyframe selected already does not switch.
    KeyframePropertiesView(EditorViewModel* viewModel, ExportViewModel* exportViewModel,
                           SidebarTab selectedTab = SidebarTab::style, bool showZoomDetails = false,
                           QWidget* parent = nullptr);
    ~KeyframePropertiesView() override;

    SidebarTab selectedTab() const { return selectedTab_; }
    // What a tap on a tab button does: shows `tab` (the shown tab again: nothing).
    void selectTab(SidebarTab tab);
    // Whether the Zoom tab's keyframe editor shows its details line.
    bool showZoomDetails() const { return showZoomDetails_; }
    // The dot on the Zoom tab: a keyframe is selected while another tab shows.
    bool showsZoomBadge() const;

    SidebarTabBar* tabBar() const { return tabBar_; }
    QScrollArea* scrollArea() const { return scrollArea_; }
    // The shown tab's page; the others do not exist (null).
    StyleTabView* styleTab() const { return styleTab_; }
    ZoomTabView* zoomTab() const { return zoomTab_; }
    ExportSettingsView* exportSettingsView() const { return exportTab_; }
    // The page of `tab` inside the scroll area; null unless `tab` is shown.
    QWidget* page(SidebarTab tab) const;

signals:
    void selectedTabChanged(SidebarTab tab);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void setSelectedTab(SidebarTab tab);
    void handleSelectionChange();
    void refreshBadge();
    // Replaces the shown page by a new one of the selected tab.
    void buildShownPage();

    QPointer<EditorViewModel> viewModel_;
    QPointer<ExportViewModel> exportViewModel_;
    SidebarTab selectedTab_;
    bool showZoomDetails_;

    SidebarTabBar* tabBar_ = nullptr;
    QScrollArea* scrollArea_ = nullptr;
    QWidget* content_ = nullptr;
    QVBoxLayout* pages_ = nullptr;
    StyleTabView* styleTab_ = nullptr;
    ZoomTabView* zoomTab_ = nullptr;
    ExportSettingsView* exportTab_ = nullptr;
};
