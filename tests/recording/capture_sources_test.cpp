/*
 * Checks the X11 capture sources against the live test display. Monitors must lie within the
 * screen. The window list must give a mapped window's title, process, class and frame, and must
 * leave out windows that are unmapped or destroyed. A redraw watch must tell whether a window is
 * partly hidden by windows stacked above it or by the screen's edge. Each test opens its own
 * connection and makes its own windows.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <thread>

#include <QRect>

#include "capture_test_window.h"
#include "platform/x11/x_display.h"
#include "platform/x11_capture/x_capture_sources.h"
#include "platform/x11_capture/x_screen_grabber.h"
#include "platform/x11_capture/x_window_redraw_watch.h"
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
    // The first monitor must end within the default screen's width. For example, a monitor at x 0
    // that is 1920 wide needs a screen at least 1920 wide.
    EXPECT_LE(first.x + first.width, DisplayWidth(display.get(), DefaultScreen(display.get())));
    EXPECT_TRUE(checkXScreenCapture({}).ok());
    // A named display with no server behind it must fail the check.
    EXPECT_FALSE(checkXScreenCapture(":4711").ok()) << "no such display";
}

TEST(CaptureSources, WindowsCarryTitleProcessApplicationAndFrame) {
    XDisplay display{std::string()};
    ASSERT_TRUE(display);
    Display* d = display.get();
    auto makeWindow = [&](int x, int y, const char* title) {
        const Window w = XCreateSimpleWindow(d, DefaultRootWindow(d), x, y, 300, 200, 0, 0, 0);
        XStoreName(d, w, title);
        // The listing is expected to take the application ID from the class part of this hint,
        // "OstravalTest", and not from the instance part.
        XClassHint hint{const_cast<char*>("ostraval-test"), const_cast<char*>("OstravalTest")};
        XSetClassHint(d, w, &hint);
        // Xlib takes format-32 property data as an array of long, so the PID goes in an unsigned
        // long.
        const unsigned long pid = static_cast<unsigned long>(getpid());
        XChangeProperty(d, w, XInternAtom(d, "_NET_WM_PID", False), XA_CARDINAL, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(&pid), 1);
        return w;
    };
    const Window shown = makeWindow(120, 140, "Listed window");
    // This window is never mapped, so the listing must leave it out.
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
    // The XSync above makes sure the destruction has reached the server before the window is
    // described again.
    EXPECT_FALSE(describeXWindow(d, shown).ok()) << "a destroyed window no longer exists";
}

TEST(CaptureSources, RedrawWatchSeesWhetherAWindowIsPartlyHidden) {
    struct Case {
        const char* name;
        int x, y;                         // the watched window, 300 x 200
        std::optional<QRect> otherAbove;  // a window stacked above it
        bool partlyHidden;
    };
    // The watched window spans x 100 to 400 and y 100 to 300. The corner case overlaps it by 20 x
    // 20 at (380, 280). The strip case leaves only its top 18 rows, 100 to 118, uncovered. The
    // beside case starts at x 500, past the watched window's right edge. The last case reaches x
    // 2100.
    const Case cases[] = {
        {"alone on the screen", 100, 100, std::nullopt, false},
        {"beside a window above", 100, 100, QRect(500, 100, 300, 200), false},
        {"a window above covers a corner", 100, 100, QRect(380, 280, 300, 200), true},
        {"a window above covers all but a strip", 100, 100, QRect(50, 118, 500, 300), true},
        {"beyond the screen's right edge", 1800, 100, std::nullopt, true},
    };
    // Each case's windows are destroyed at the end of its pass, so cases never see one another's
    // windows.
    for (const Case& c : cases) {
        capture_test::SolidWindow watched(c.x, c.y, 300, 200, 0xff0000);
        ASSERT_TRUE(watched.isOpen()) << c.name;
        std::optional<capture_test::SolidWindow> above;
        if (c.otherAbove) {
            above.emplace(c.otherAbove->x(), c.otherAbove->y(), c.otherAbove->width(), c.otherAbove->height(), 0xff);
            ASSERT_TRUE(above->isOpen()) << c.name;
        }
        auto watch = XWindowRedrawWatch::start({}, watched.id());
        ASSERT_TRUE(watch.ok()) << c.name << ": " << watch.error();
        EXPECT_EQ(watch.value()->isPartlyHidden(), c.partlyHidden) << c.name;
    }
    // An ID that names no window must make start fail.
    EXPECT_FALSE(XWindowRedrawWatch::start({}, 0x7ffffff).ok()) << "no such window";
}
