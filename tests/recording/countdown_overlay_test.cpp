/*
 * Tests for CountdownOverlayService: a countdown that steps from 5 to 1 at a set tick interval and
 * shows a panel that does not take input. The tests check that the completion callback runs
 * exactly once, after the panel is gone, and that dismiss stops the countdown at any step. They
 * also check that the panel follows a tracked X window and stays put once that window is gone. On
 * the xcb platform, the test runs itself again to prove that clicks pass through the overlay to
 * the window beneath.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include "recording/countdown_overlay_service.h"
#include "recording/countdown_overlay_view.h"
#include "input_test_support.h"
#include "../ui/qt_test_app.h"
// Xlib's macros must come after the Qt headers above.
#include "capture_test_window.h"

using namespace std::chrono_literals;

// With a 30 ms tick, five ticks finish far inside the 5 s wait, so the test stays quick.
TEST(CountdownOverlay, CountsFiveToOneThenClosesAndCompletesOnce) {
    qtTestApp();
    CountdownOverlayService service;
    service.setTickInterval(30);
    std::vector<int> values;
    // Every emitted value is collected, so the expected list also shows that 5 is emitted at the
    // start and that no 0 follows the 1.
    QObject::connect(&service, &CountdownOverlayService::countdownValueChanged, [&](int v) { values.push_back(v); });
    int completions = 0;
    bool panelGoneAtCompletion = false;
    service.showCountdown([&] {
        ++completions;
        // This is read inside the callback, so it shows the panel was already removed when
        // completion ran, not just afterwards.
        panelGoneAtCompletion = service.panel() == nullptr;
    }, QRect(10, 20, 640, 480));
    // The panel and the starting value 5 exist as soon as showCountdown returns, before any tick.
    ASSERT_NE(service.panel(), nullptr);
    EXPECT_EQ(service.countdownValue(), 5);
    EXPECT_EQ(service.panel()->geometry(), QRect(10, 20, 640, 480));
    const Qt::WindowFlags flags = service.panel()->windowFlags();
    // These flags and attributes keep the overlay above other windows, out of focus, and out of
    // the input path.
    EXPECT_TRUE(flags & Qt::WindowTransparentForInput);
    EXPECT_TRUE(flags & Qt::WindowStaysOnTopHint);
    EXPECT_TRUE(flags & Qt::FramelessWindowHint);
    EXPECT_TRUE(flags & Qt::WindowDoesNotAcceptFocus);
    EXPECT_TRUE(service.panel()->testAttribute(Qt::WA_ShowWithoutActivating));
    EXPECT_TRUE(service.panel()->testAttribute(Qt::WA_TranslucentBackground));

    ASSERT_TRUE(waitUntil([&] { return completions > 0; }, 5s));
    // Waiting 200 ms more after the first completion gives a second completion or a stray tick
    // time to show up.
    processEventsFor(200ms);
    EXPECT_EQ(completions, 1);
    EXPECT_TRUE(panelGoneAtCompletion);
    EXPECT_EQ(values, (std::vector<int>{5, 4, 3, 2, 1}));
}

TEST(CountdownOverlay, DismissStopsEverythingAndNeverCompletes) {
    qtTestApp();
    // ticksBefore 0, 2 and 4 wait for the values 5, 3 and 1, so the dismiss happens before any
    // tick, mid-count, and on the last value before completion.
    for (int ticksBefore : {0, 2, 4}) {
        CountdownOverlayService service;
        // Long enough that one pass of the event loop never runs two ticks, so the
        // wait always stops on the value before the dismiss.
        service.setTickInterval(200);
        int completions = 0;
        service.startWindowCountdown(42, [&] { ++completions; }, QRect(0, 0, 200, 200));
        // For example, ticksBefore 4 waits for 5 - 4 = 1.
        ASSERT_TRUE(waitUntil([&] { return service.countdownValue() == 5 - ticksBefore; }, 5s));
        service.dismiss();
        EXPECT_EQ(service.panel(), nullptr) << ticksBefore;
        EXPECT_FALSE(service.trackedWindowID().has_value()) << ticksBefore;
        const int value = service.countdownValue();
        service.dismiss();  // a second dismiss changes nothing
        processEventsFor(200ms);
        EXPECT_EQ(completions, 0) << ticksBefore;
        EXPECT_EQ(service.countdownValue(), value) << ticksBefore;
    }
}

TEST(CountdownOverlay, FollowsItsWindowAndStaysWhereItWasWhenTheWindowGoes) {
    if (!hasTestDisplay()) GTEST_SKIP() << "no X display";
    qtTestApp();
    CountdownOverlayService service;
    // A 400 ms tick keeps the countdown running while the window is moved and then closed.
    service.setTickInterval(400);
    int completions = 0;
    QRect lastPlace;
    {
        capture_test::TestWindow window(200, 100, 640, 480, "Followed window");
        ASSERT_TRUE(window.isOpen());
        service.startWindowCountdown(window.id(), [&] { ++completions; }, QRect(200, 100, 640, 480));
        {
            // This uses its own display connection, which is closed at the end of the scope once
            // XSync has flushed the move.
            XDisplay display{std::string()};
            XMoveWindow(display.get(), window.id(), 300, 250);
            XSync(display.get(), False);
        }
        // The panel keeps its 640x480 size and takes the window's new origin.
        ASSERT_TRUE(waitUntil([&] { return service.panel() && service.panel()->geometry() == QRect(300, 250, 640, 480); }, 3s))
            << "panel at " << service.panel()->geometry().x() << "," << service.panel()->geometry().y();
        lastPlace = service.panel()->geometry();
    }
    // The TestWindow scope has ended and the window is destroyed, yet the panel stays where it
    // last was.
    processEventsFor(150ms);
    ASSERT_NE(service.panel(), nullptr);
    EXPECT_EQ(service.panel()->geometry(), lastPlace);
    ASSERT_TRUE(waitUntil([&] { return completions == 1; }, 5s)) << "the countdown goes on without its window";
}

// The overlay must let clicks through to the window beneath. Only a real
// window system can show that, so this test runs itself again on the xcb
// platform (Xvfb) and checks there that an X window under the overlay gets
// the click.
TEST(CountdownOverlay, ClicksOverTheOverlayReachTheWindowBeneath) {
    if (!hasTestDisplay()) GTEST_SKIP() << "no X display";
    // Only the parent run has no OSTRAVAL_OVERLAY_XCB_CHILD set. It launches the test binary
    // filtered to this one test, and its exit status 0 means the child's assertions passed.
    if (std::getenv("OSTRAVAL_OVERLAY_XCB_CHILD") == nullptr) {
        const std::string self = std::string(OSTRAVAL_BUILD_DIR) + "/tests/recording_tests";
        // The xcb platform's D-Bus connection keeps a buffer to the end: not ours to check.
        const std::string command = "OSTRAVAL_OVERLAY_XCB_CHILD=1 QT_QPA_PLATFORM=xcb ASAN_OPTIONS=detect_leaks=0 " + self +
                                    " --gtest_filter=CountdownOverlay.ClicksOverTheOverlayReachTheWindowBeneath >/dev/null 2>&1";
        EXPECT_EQ(std::system(command.c_str()), 0) << "the xcb run failed: " << command;
        return;
    }
    qtTestApp();
    // This guards against the child falling back to another platform, where the click check would
    // prove nothing.
    ASSERT_EQ(QGuiApplication::platformName(), "xcb");
    XDisplay display{std::string()};
    ASSERT_TRUE(display.isOpen());
    Display* d = display.get();
    // The window spans (100,100) to (500,400), inside the overlay's (50,50) to (650,550), so the
    // click at (300,250) lands on both.
    const Window beneath = XCreateSimpleWindow(d, DefaultRootWindow(d), 100, 100, 400, 300, 0, 0, 0);
    // Without ButtonPressMask, the server would not report the press to this connection.
    XSelectInput(d, beneath, ButtonPressMask);
    XMapRaised(d, beneath);
    XSync(d, False);

    CountdownOverlayService service;
    // A one-minute tick keeps the countdown from completing, and so from removing the panel,
    // during the test.
    service.setTickInterval(60'000);
    service.showCountdown([] {}, QRect(50, 50, 600, 500));
    ASSERT_TRUE(waitUntil([&] { return service.panel()->isVisible(); }, 5s));
    processEventsFor(300ms);  // mapped and stacked above
    ASSERT_EQ(xdotool("mousemove", "300", "250"), 0);
    ASSERT_EQ(xdotool("click", "1"), 0);
    bool pressed = false;
    // Each check drains every pending X event and counts only a ButtonPress on the window beneath.
    waitUntil([&] {
        while (XPending(d)) {
            XEvent event;
            XNextEvent(d, &event);
            if (event.type == ButtonPress && event.xbutton.window == beneath) pressed = true;
        }
        return pressed;
    }, 5s);
    EXPECT_TRUE(pressed);
    service.dismiss();
    XDestroyWindow(d, beneath);
    XSync(d, False);
}
