/*
 * Lists X monitors and windows for capture and describes a single window. listXMonitors uses RandR
 * 1.5 monitors, or one monitor covering the whole default screen. listXWindows takes the window
 * manager's _NET_CLIENT_LIST, or the root's children when it is not published, and fills each
 * through fillWindow, which reads geometry, title, process, class and EWMH window types. An
 * XErrorTrap covers these reads, so a window that disappears midway is skipped instead of ending
 * the listing.
 */
#include "platform/x11_capture/x_capture_sources.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xrandr.h>

#include <fstream>
#include <memory>

#include "platform/x11_capture/x_error_trap.h"

namespace {

// Property data, atom names and child lists come from Xlib and are released with XFree through
// this deleter.
struct XFreeDeleter {
    void operator()(void* p) const {
        if (p) XFree(p);
    }
};

// Reads a window property of any type; empty when absent.
struct Property {
    std::unique_ptr<unsigned char, XFreeDeleter> data;
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
};

// Reads from offset 0 up to 1 << 20 32-bit units in one request; AnyPropertyType as `type` accepts
// whatever is stored, and a missing property comes back with format 0, which callers' format
// checks reject.
Property readProperty(Display* display, Window window, Atom name, Atom type) {
    Property result;
    unsigned char* data = nullptr;
    unsigned long remaining = 0;
    if (XGetWindowProperty(display, window, name, 0, 1 << 20, False, type, &result.type, &result.format, &result.count,
                           &remaining, &data) != Success) {
        return {};
    }
    result.data.reset(data);
    return result;
}

std::string stringProperty(Display* display, Window window, const char* atomName, Atom type) {
    const Atom atom = XInternAtom(display, atomName, False);
    Property p = readProperty(display, window, atom, type);
    // Format 8 is a byte string; all count bytes are taken, not just up to a terminator.
    if (!p.data || p.format != 8) return {};
    return std::string(reinterpret_cast<const char*>(p.data.get()), p.count);
}

std::string commandName(int pid) {
    if (pid <= 0) return {};
    // The kernel's short command name for the process; empty when the file cannot be opened or
    // read.
    std::ifstream in("/proc/" + std::to_string(pid) + "/comm");
    std::string name;
    std::getline(in, name);
    return name;
}

// Fills everything but the window id; false when the window is gone.
bool fillWindow(Display* display, Window window, XWindowInfo& info) {
    XWindowAttributes attributes{};
    if (!XGetWindowAttributes(display, window, &attributes)) return false;
    int rootX = 0;
    int rootY = 0;
    Window child = None;
    // Converts the window's origin, relative to its parent, to root coordinates; this fails when
    // the window is on another screen.
    if (!XTranslateCoordinates(display, window, attributes.root, 0, 0, &rootX, &rootY, &child)) return false;
    info.windowID = window;
    info.x = rootX;
    info.y = rootY;
    info.width = attributes.width;
    info.height = attributes.height;
    info.isOnScreen = attributes.map_state == IsViewable;

    info.title = stringProperty(display, window, "_NET_WM_NAME", XInternAtom(display, "UTF8_STRING", False));
    if (info.title.empty()) info.title = stringProperty(display, window, "WM_NAME", AnyPropertyType);

    const Atom pidAtom = XInternAtom(display, "_NET_WM_PID", False);
    Property pid = readProperty(display, window, pidAtom, XA_CARDINAL);
    if (pid.data && pid.format == 32 && pid.count >= 1) {
        // Xlib returns 32-bit property items as longs, so the first unsigned long holds the pid.
        info.processID = static_cast<int>(reinterpret_cast<const unsigned long*>(pid.data.get())[0]);
    }

    // Zero-initialised so a failed call leaves null pointers; both strings belong to Xlib, and
    // only the class is kept.
    XClassHint hint{};
    if (XGetClassHint(display, window, &hint)) {
        if (hint.res_class) info.applicationID = hint.res_class;
        if (hint.res_name) XFree(hint.res_name);
        if (hint.res_class) XFree(hint.res_class);
    }
    // The /proc name is preferred; when the pid is unknown or unreadable, the class name is used.
    info.applicationName = commandName(info.processID);
    if (info.applicationName.empty()) info.applicationName = info.applicationID;

    info.windowTypes.clear();
    Property types = readProperty(display, window, XInternAtom(display, "_NET_WM_WINDOW_TYPE", False), XA_ATOM);
    // Each type atom is turned into its name, such as _NET_WM_WINDOW_TYPE_NORMAL.
    if (types.data && types.format == 32) {
        const auto* atoms = reinterpret_cast<const Atom*>(types.data.get());
        for (unsigned long i = 0; i < types.count; ++i) {
            std::unique_ptr<char, XFreeDeleter> name(XGetAtomName(display, atoms[i]));
            if (name) info.windowTypes.emplace_back(name.get());
        }
    }
    return true;
}

std::vector<Window> clientList(Display* display, Window root, bool& published) {
    const Atom listAtom = XInternAtom(display, "_NET_CLIENT_LIST", False);
    Property p = readProperty(display, root, listAtom, XA_WINDOW);
    // Published only when the property holds 32-bit items; a published but empty list yields no
    // windows and does not fall back.
    published = p.data && p.format == 32;
    std::vector<Window> windows;
    if (!published) return windows;
    const auto* ids = reinterpret_cast<const unsigned long*>(p.data.get());
    windows.assign(ids, ids + p.count);
    return windows;
}

std::vector<Window> topLevelChildren(Display* display, Window root) {
    Window rootReturn = None;
    Window parent = None;
    Window* children = nullptr;
    unsigned int count = 0;
    std::vector<Window> windows;
    if (!XQueryTree(display, root, &rootReturn, &parent, &children, &count)) return windows;
    // The child array is copied and then freed with XFree; XQueryTree lists it bottom to top in
    // stacking order.
    std::unique_ptr<Window, XFreeDeleter> owned(children);
    windows.assign(children, children + count);
    return windows;
}

}  // namespace

Result<std::vector<XMonitor>, std::string> listXMonitors(Display* display) {
    if (!display) return fail(std::string("No X display is open."));
    const Window root = DefaultRootWindow(display);
    int eventBase = 0;
    int errorBase = 0;
    int major = 0;
    int minor = 0;
    std::vector<XMonitor> monitors;
    // XRRGetMonitors needs RandR 1.5; True asks for active monitors only.
    if (XRRQueryExtension(display, &eventBase, &errorBase) && XRRQueryVersion(display, &major, &minor) &&
        (major > 1 || (major == 1 && minor >= 5))) {
        int count = 0;
        XRRMonitorInfo* info = XRRGetMonitors(display, root, True, &count);
        for (int i = 0; i < count; ++i) {
            XMonitor m;
            m.displayID = static_cast<uint32_t>(info[i].name);
            if (info[i].name != None) {
                std::unique_ptr<char, XFreeDeleter> name(XGetAtomName(display, info[i].name));
                if (name) m.name = name.get();
            }
            m.x = info[i].x;
            m.y = info[i].y;
            m.width = info[i].width;
            m.height = info[i].height;
            m.isPrimary = info[i].primary != 0;
            monitors.push_back(m);
        }
        if (info) XRRFreeMonitors(info);
    }
    // Without RandR 1.5, or with no monitors reported, one monitor spans the default screen and
    // takes the root window id as its id.
    if (monitors.empty()) {
        XMonitor whole;
        whole.displayID = static_cast<uint32_t>(root);
        whole.width = DisplayWidth(display, DefaultScreen(display));
        whole.height = DisplayHeight(display, DefaultScreen(display));
        whole.isPrimary = true;
        monitors.push_back(whole);
    }
    return monitors;
}

Result<std::vector<XWindowInfo>, std::string> listXWindows(Display* display) {
    if (!display) return fail(std::string("No X display is open."));
    XErrorTrap trap(display);  // a window may vanish between the list and its attributes
    const Window root = DefaultRootWindow(display);
    bool published = false;
    std::vector<Window> ids = clientList(display, root, published);
    // Without the client list, the root's children are every top-level window, so only mapped,
    // named, non-override-redirect ones are kept below.
    const bool fallback = !published;
    if (fallback) ids = topLevelChildren(display, root);

    std::vector<XWindowInfo> windows;
    for (Window id : ids) {
        XWindowInfo info;
        const bool alive = fillWindow(display, id, info);
        // Errors are taken after each window, so a window that vanished skips only itself.
        if (trap.syncAndTakeError() != 0 || !alive) continue;
        if (fallback) {
            XWindowAttributes attributes{};
            XGetWindowAttributes(display, id, &attributes);
            const bool named = !info.title.empty() || !info.applicationID.empty();
            // Override-redirect windows, such as menus and tooltips, bypass the window manager and
            // are left out.
            if (trap.syncAndTakeError() != 0 || attributes.override_redirect || !info.isOnScreen || !named) continue;
        }
        windows.push_back(std::move(info));
    }
    return windows;
}

Result<XWindowInfo, std::string> describeXWindow(Display* display, unsigned long windowID) {
    if (!display) return fail(std::string("No X display is open."));
    XErrorTrap trap(display);
    XWindowInfo info;
    const bool alive = fillWindow(display, windowID, info);
    // A trapped X error and a false from fillWindow are both reported as a window that is gone.
    if (trap.syncAndTakeError() != 0 || !alive) return fail(std::string("The window no longer exists."));
    return info;
}
