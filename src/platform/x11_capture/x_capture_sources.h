// What an X session offers for capture: its monitors (XRandR) and its top-level
// client windows (_NET_CLIENT_LIST) with title, owning process and geometry.
// Plain values; the lists are read afresh on every call.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "support/result.h"

typedef struct _XDisplay Display;

// One monitor of the X screen, in root-window pixels (origin top-left).
struct XMonitor {
    uint32_t displayID = 0;  // the monitor's name atom: stable while the monitor exists
    std::string name;        // e.g. "HDMI-1"; empty when the server gives none
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    bool isPrimary = false;

    bool operator==(const XMonitor&) const = default;
};

// One top-level client window. The frame is the window's own area (without the
// window manager's decoration), in root-window pixels, origin top-left.
struct XWindowInfo {
    unsigned long windowID = 0;
    std::string title;            // _NET_WM_NAME, else WM_NAME; may be empty
    int processID = 0;            // _NET_WM_PID; 0 when the window does not say
    std::string applicationName;  // the process's command name, else the WM_CLASS class
    std::string applicationID;    // the WM_CLASS class (e.g. "firefox"); may be empty
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    bool isOnScreen = false;  // mapped and viewable
    // _NET_WM_WINDOW_TYPE atom names, e.g. "_NET_WM_WINDOW_TYPE_DOCK"; empty when unset.
    std::vector<std::string> windowTypes;

    bool operator==(const XWindowInfo&) const = default;
};

// The monitors of the display's default screen, in XRandR's order. A server
// without the extension's monitor list reports the whole screen as one monitor.
Result<std::vector<XMonitor>, std::string> listXMonitors(Display* display);

// The client windows in _NET_CLIENT_LIST order. Without a window manager that
// publishes the list (a bare X server), the mapped top-level children of the root
// window that carry a name or a WM_CLASS stand in for it, bottom to top.
Result<std::vector<XWindowInfo>, std::string> listXWindows(Display* display);

// Reads the current frame of one window (root coordinates, origin top-left).
// Fails when the window no longer exists.
Result<XWindowInfo, std::string> describeXWindow(Display* display, unsigned long windowID);
