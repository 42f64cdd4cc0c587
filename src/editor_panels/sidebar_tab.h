// SidebarTab: the three tabs of the inspector sidebar, in the order the tab bar
// shows them, with each tab's title and symbol.
#pragma once

#include <array>
#include <string_view>

// `export` is a C++ keyword, so the Export tab's case carries a trailing underscore.
enum class SidebarTab { style, zoom, export_ };

struct SidebarTabInfo {
    SidebarTab tab;
    std::string_view title;
    std::string_view symbol;
};

inline constexpr std::array<SidebarTabInfo, 3> kSidebarTabs{{
    {SidebarTab::style, "Style", "paintbrush.fill"},
    {SidebarTab::zoom, "Zoom", "sparkle.magnifyingglass"},
    {SidebarTab::export_, "Export", "square.and.arrow.up"},
}};

// The tab's position in kSidebarTabs.
inline constexpr int sidebarTabIndex(SidebarTab tab) {
    for (int i = 0; i < int(kSidebarTabs.size()); ++i)
        if (kSidebarTabs[i].tab == tab) return i;
    return 0;
}
