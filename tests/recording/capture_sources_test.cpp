#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "capture_test_window.h"
#include "platform/x11/x_display.h"
#include "platform/x11_capture/x_capture_sources.h"
#include "platform/x11_capture/x_screen_grabber.h"
// Xlib's macros come last.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

using namespace std::chrono_literals;

TEST(CaptureSources, MonitorsCoverTheScreen) {
    XDisplay display{std::string()};
    ASSERT_TRUE(display);
    auto monitors = listXMonitors(display.get());
    ASSERT_TRUE(monitors.ok()) << monitors.error();
    ASSERT_FALSE(monitors->empty());
    const XMonitor& first = monitors->front();
    EXPECT_GT(first.width, 0);
    EXPECT_GT(first.height, 0);
    EXPECT_LE(first.x + first.width, DisplayWidth(display.get(), DefaultScreen(display.get())));
    EXPECT_TRUE(checkXScreenCapture({}).ok());
    EXPECT_FALSE(checkXScreenCapture(":4711").ok()) << "no such display";
}

TEST(CaptureSources, WindowsCarryTitleProcessApplicationAndFrame) {
    XDisplay display{std::string()};
    ASSERT_TRUE(display);
    Display* d = display.get();
    auto makeWindow = [&](int x, int y, const char* title) {
        const Window w = XCreateSimpleWindow(d, DefaultRootWindow(d), x, y, 300, 200, 0, 0, 0);
        XStoreName(d, w, title);
        XClassHint hint{const_cast<char*>("ostraval-test"), const_cast<char*>("OstravalTest")};
        XSetClassHint(d, w, &hint);
        const unsigned long pid = static_cast<unsigned long>(getpid());
        XChangeProperty(d, w, XInternAtom(d, "_NET_WM_PID", False), XA_CARDINAL, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(&pid), 1);
        return w;
    };
    const Window shown = makeWindow(120, 140, "Listed window");
    const Window hidden = makeWindow(500, 140, "Hidden window");
    XMapRaised(d, shown);
    XSync(d, False);
    ASSERT_TRUE(capture_test::waitUntilViewable(d, shown));

    auto windows = listXWindows(d);
    ASSERT_TRUE(windows.ok()) << windows.error();
    const auto find = [&](Window id) {
        return std::find_if(windows->begin(), windows->end(), [id](const XWindowInfo& w) { return w.windowID == id; });
    };
    const auto listed = find(shown);
    ASSERT_NE(listed, windows->end());
    EXPECT_EQ(listed->title, "Listed window");
    EXPECT_EQ(listed->processID, getpid());
    EXPECT_EQ(listed->applicationID, "OstravalTest");
    EXPECT_FALSE(listed->applicationName.empty());
    EXPECT_TRUE(listed->isOnScreen);
    EXPECT_EQ(listed->width, 300);
    EXPECT_EQ(listed->height, 200);
    // Without a window manager the window sits where it asked to.
    EXPECT_EQ(listed->x, 120);
    EXPECT_EQ(listed->y, 140);
    EXPECT_EQ(find(hidden), windows->end()) << "an unmapped window is not offered";

    XDestroyWindow(d, shown);
    XDestroyWindow(d, hidden);
    XSync(d, False);
    EXPECT_FALSE(describeXWindow(d, shown).ok()) << "a destroyed window no longer exists";
}
