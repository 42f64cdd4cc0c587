#include <gtest/gtest.h>

#include <QDir>
#include <QPixmap>
#include <QTranslator>

#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include "recording/countdown_overlay_service.h"
#include "recording_ui/countdown_overlay_view.h"
#include "platform/x11/x_compositor.h"
#include "../recording/input_test_support.h"
#include "../ui/qt_test_app.h"
#include "../ui/save_grab.h"
#include "xcb_rerun.h"
// Xlib's macros must come after the Qt headers above.
#include "../recording/capture_test_window.h"

#include <X11/Xutil.h>

using namespace std::chrono_literals;

namespace {

// A countdown service that shows the recording screen's overlay window.
struct ShownCountdown : CountdownOverlayService {
    ShownCountdown() { setWindowFactory(CountdownOverlayView::factory()); }
    CountdownOverlayView* panel() const {
        return dynamic_cast<CountdownOverlayView*>(CountdownOverlayService::panel());
    }
};

}  // namespace

TEST(CountdownOverlay, CountsFiveToOneThenClosesAndCompletesOnce) {
    qtTestApp();
    ShownCountdown service;
    service.setCompositorProbe([] { return true; });
    service.setTickInterval(30);
    std::vector<int> values;
    QObject::connect(&service, &CountdownOverlayService::countdownValueChanged, [&](int v) { values.push_back(v); });
    int completions = 0;
    bool panelGoneAtCompletion = false;
    service.showCountdown(
        [&] {
            ++completions;
            panelGoneAtCompletion = service.panel() == nullptr;
        },
        QRect(10, 20, 640, 480));
    ASSERT_NE(service.panel(), nullptr);
    EXPECT_EQ(service.countdownValue(), 5);
    EXPECT_EQ(service.panel()->geometry(), QRect(10, 20, 640, 480));
    const Qt::WindowFlags flags = service.panel()->windowFlags();
    EXPECT_TRUE(flags & Qt::WindowTransparentForInput);
    EXPECT_TRUE(flags & Qt::WindowStaysOnTopHint);
    EXPECT_TRUE(flags & Qt::FramelessWindowHint);
    EXPECT_TRUE(flags & Qt::WindowDoesNotAcceptFocus);
    EXPECT_TRUE(service.panel()->testAttribute(Qt::WA_ShowWithoutActivating));
    EXPECT_TRUE(service.panel()->testAttribute(Qt::WA_TranslucentBackground));

    ASSERT_TRUE(waitUntil([&] { return completions > 0; }, 5s));
    processEventsFor(200ms);
    EXPECT_EQ(completions, 1);
    EXPECT_TRUE(panelGoneAtCompletion);
    EXPECT_EQ(values, (std::vector<int>{5, 4, 3, 2, 1}));
}

TEST(CountdownOverlay, DismissStopsEverythingAndNeverCompletes) {
    qtTestApp();
    for (int ticksBefore : {0, 2, 4}) {
        ShownCountdown service;
        // Long enough that one pass of the event loop never runs two ticks, so the
        // wait always stops on the value before the dismiss.
        service.setTickInterval(200);
        int completions = 0;
        service.startWindowCountdown(
            42, [&] { ++completions; }, QRect(0, 0, 200, 200));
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
    ShownCountdown service;
    service.setCompositorProbe([] { return true; });
    service.setTickInterval(400);
    int completions = 0;
    QRect lastPlace;
    {
        capture_test::TestWindow window(200, 100, 640, 480, "Followed window");
        ASSERT_TRUE(window.isOpen());
        service.startWindowCountdown(
            window.id(), [&] { ++completions; }, QRect(200, 100, 640, 480));
        {
            XDisplay display{std::string()};
            XMoveWindow(display.get(), window.id(), 300, 250);
            XSync(display.get(), False);
        }
        ASSERT_TRUE(
            waitUntil([&] { return service.panel() && service.panel()->geometry() == QRect(300, 250, 640, 480); }, 3s))
            << "panel at " << service.panel()->geometry().x() << "," << service.panel()->geometry().y();
        lastPlace = service.panel()->geometry();
    }
    processEventsFor(150ms);
    ASSERT_NE(service.panel(), nullptr);
    EXPECT_EQ(service.panel()->geometry(), lastPlace);
    ASSERT_TRUE(waitUntil([&] { return completions == 1; }, 5s)) << "the countdown goes on without its window";
}

// With a compositor the veil covers the area; without one only a small opaque
// panel is shown, centred on the area (also on a followed window), cut to its
// rounded shape, so nothing around it is drawn black.
TEST(CountdownOverlay, VeilsTheAreaWithACompositorElseShowsACentredPanel) {
    qtTestApp();
    const QRect area(200, 100, 640, 480);
    struct Case {
        const char* name;
        bool compositing;
    } cases[] = {{"veil", true}, {"panel", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ShownCountdown service;
        service.setCompositorProbe([&] { return c.compositing; });
        service.setTickInterval(60'000);
        service.showCountdown([] {}, area);
        CountdownOverlayView* panel = service.panel();
        ASSERT_NE(panel, nullptr);
        panel->setAnimated(false);
        const QImage image = panel->grab().toImage().convertToFormat(QImage::Format_ARGB32);
        saveGrab(image, "countdown", QString::fromLatin1(c.name));

        if (c.compositing) {
            EXPECT_EQ(panel->style(), CountdownOverlayStyle::veil);
            EXPECT_EQ(panel->geometry(), area);
            EXPECT_TRUE(panel->testAttribute(Qt::WA_TranslucentBackground));
            const QColor corner = image.pixelColor(2, 2);
            EXPECT_EQ(corner.alpha(), qRound(0.35 * 255));
            EXPECT_EQ(corner.red(), 0);
        } else {
            EXPECT_EQ(panel->style(), CountdownOverlayStyle::panel);
            const QSize size = CountdownOverlayView::panelSize();
            EXPECT_EQ(panel->size(), size);
            EXPECT_LT(size.width(), 400);
            EXPECT_LT(size.height(), 320);
            EXPECT_GT(size.height(), 150 + 18);  // the number and the caption fit
            EXPECT_LE(std::abs(panel->geometry().center().x() - area.center().x()), 1);
            EXPECT_LE(std::abs(panel->geometry().center().y() - area.center().y()), 1);
            EXPECT_FALSE(panel->testAttribute(Qt::WA_TranslucentBackground));
            // Opaque and dark along its edge, cut away at its corners.
            const QColor edge = image.pixelColor(size.width() / 2, 3);
            EXPECT_EQ(edge.alpha(), 255);
            EXPECT_LT(edge.red(), 40);
            EXPECT_FALSE(panel->mask().isEmpty());
            EXPECT_FALSE(panel->mask().contains(QPoint(0, 0)));
            EXPECT_TRUE(panel->mask().contains(QPoint(size.width() / 2, size.height() / 2)));
            // The number is drawn in white on it.
            bool white = false;
            for (int y = 0; y < image.height() && !white; ++y) {
                for (int x = 0; x < image.width() && !white; ++x) white = qGray(image.pixel(x, y)) > 240;
            }
            EXPECT_TRUE(white);
        }
    }

    // Following a window keeps the panel centred on the window's frame.
    const QRect moved(300, 250, 640, 480);
    const QRect placed = CountdownOverlayView::placement(CountdownOverlayStyle::panel, moved);
    EXPECT_EQ(placed.size(), CountdownOverlayView::panelSize());
    EXPECT_LE(std::abs(placed.center().x() - moved.center().x()), 1);
    EXPECT_EQ(CountdownOverlayView::placement(CountdownOverlayStyle::veil, moved), moved);
}

// The caption goes through the translation of the running language, like every
// other text of the recording screens, and the panel is sized for what it reads.
TEST(CountdownOverlay, CaptionIsTranslated) {
    qtTestApp();
    struct Translator : QTranslator {
        QString translate(const char* context, const char* source, const char*, int) const override {
            return QByteArray(context) == "CountdownOverlayView" && QByteArray(source) == "Get ready..."
                       ? QStringLiteral("Bereit machen, gleich geht es los...")
                       : QString();
        }
        bool isEmpty() const override { return false; }
    } translator;
    const QSize before = CountdownOverlayView::panelSize();
    ASSERT_EQ(CountdownOverlayView::captionText(), "Get ready...");
    ASSERT_TRUE(QCoreApplication::installTranslator(&translator));
    const QString translated = CountdownOverlayView::captionText();
    const QSize after = CountdownOverlayView::panelSize();
    QCoreApplication::removeTranslator(&translator);
    EXPECT_EQ(translated, "Bereit machen, gleich geht es los...");
    EXPECT_GT(after.width(), before.width());
    EXPECT_EQ(CountdownOverlayView::captionText(), "Get ready...");
}

// Xvfb runs no compositing manager: the screen around the panel must still show
// the window beneath, not black.
TEST(CountdownOverlay, WithoutACompositorTheAreaStaysVisibleAroundThePanel) {
    if (!hasTestDisplay()) GTEST_SKIP() << "no X display";
    if (!isXcbRerun()) {
        EXPECT_TRUE(rerunOnXcb("CountdownOverlay.WithoutACompositorTheAreaStaysVisibleAroundThePanel"));
        return;
    }
    qtTestApp();
    ASSERT_EQ(QGuiApplication::platformName(), "xcb");
    XDisplay display{std::string()};
    ASSERT_TRUE(display.isOpen());
    Display* d = display.get();
    if (hasCompositingManager(d)) GTEST_SKIP() << "a compositing manager runs on this display";
    const unsigned long white = WhitePixel(d, DefaultScreen(d));
    const Window beneath = XCreateSimpleWindow(d, DefaultRootWindow(d), 100, 100, 600, 500, 0, 0, white);
    XMapRaised(d, beneath);
    XSync(d, False);

    ShownCountdown service;
    service.setTickInterval(60'000);
    const QRect area(100, 100, 600, 500);
    service.showCountdown([] {}, area);
    ASSERT_TRUE(waitUntil([&] { return service.panel()->isVisible(); }, 5s));
    const QRect panel = service.panel()->geometry();
    auto screenPixel = [&](int x, int y) {
        XImage* image = XGetImage(d, DefaultRootWindow(d), x, y, 1, 1, AllPlanes, ZPixmap);
        if (!image) return 0ul;
        const unsigned long pixel = XGetPixel(image, 0, 0) & 0xffffff;
        XDestroyImage(image);
        return pixel;
    };
    // Painted once the panel's dark face shows at its top edge's middle.
    ASSERT_TRUE(waitUntil([&] { return screenPixel(panel.center().x(), panel.top() + 3) != (white & 0xffffff); }, 5s));
    EXPECT_EQ(screenPixel(area.left() + 10, area.top() + 10), white & 0xffffff) << "area's corner";
    EXPECT_EQ(screenPixel(panel.left() - 5, panel.center().y()), white & 0xffffff) << "left of the panel";
    EXPECT_EQ(screenPixel(panel.left() + 1, panel.top() + 1), white & 0xffffff) << "the panel's cut corner";
    const unsigned long face = screenPixel(panel.center().x(), panel.top() + 3);
    EXPECT_LT(face & 0xff, 0x40u) << std::hex << face;
    service.dismiss();
    XDestroyWindow(d, beneath);
    XSync(d, False);
}

// Closing the panel leaves its picture on this process's window beneath until that
// window draws again; settling the screen, with no event loop run in between, has
// the X server show the window beneath as it is.
TEST(CountdownOverlay, SettlingTheScreenShowsWhatThePanelCovered) {
    if (!hasTestDisplay()) GTEST_SKIP() << "no X display";
    if (!isXcbRerun()) {
        EXPECT_TRUE(rerunOnXcb("CountdownOverlay.SettlingTheScreenShowsWhatThePanelCovered"));
        return;
    }
    qtTestApp();
    ASSERT_EQ(QGuiApplication::platformName(), "xcb");
    XDisplay display{std::string()};
    ASSERT_TRUE(display.isOpen());
    Display* d = display.get();
    auto screenGrey = [&](const QPoint& at) {
        XImage* image = XGetImage(d, DefaultRootWindow(d), at.x(), at.y(), 1, 1, AllPlanes, ZPixmap);
        if (!image) return -1;
        const unsigned long pixel = XGetPixel(image, 0, 0);
        XDestroyImage(image);
        return qGray(static_cast<QRgb>(pixel));
    };
    const QRect area(100, 100, 600, 500);
    QWidget beneath(nullptr, Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint);
    QPalette white = beneath.palette();
    white.setColor(QPalette::Window, Qt::white);
    beneath.setPalette(white);
    beneath.setAutoFillBackground(true);
    beneath.setGeometry(area);
    beneath.show();
    ASSERT_TRUE(waitUntil([&] { return screenGrey(area.center()) == 255; }));

    ShownCountdown service;
    service.setCompositorProbe([] { return false; });
    service.setTickInterval(60'000);
    service.showCountdown([] {}, area);
    const QRect panel = service.panel()->geometry();
    const QPoint points[] = {panel.center(), QPoint(panel.center().x(), panel.top() + 3),
                             panel.topLeft() + QPoint(20, 20), panel.bottomRight() - QPoint(20, 20)};
    ASSERT_TRUE(waitUntil([&] { return screenGrey(points[1]) < 64; })) << "the panel is on the screen";
    service.dismiss();
    CountdownOverlayView::settleScreen();
    for (const QPoint& at : points) EXPECT_EQ(screenGrey(at), 255) << at.x() << "," << at.y();
}

// The overlay must let clicks through to the window beneath. Only a real
// window system can show that, so this test runs itself again on the xcb
// platform (Xvfb) and checks there that an X window under the overlay gets
// the click.
TEST(CountdownOverlay, ClicksOverTheOverlayReachTheWindowBeneath) {
    if (!hasTestDisplay()) GTEST_SKIP() << "no X display";
    if (!isXcbRerun()) {
        EXPECT_TRUE(rerunOnXcb("CountdownOverlay.ClicksOverTheOverlayReachTheWindowBeneath"));
        return;
    }
    qtTestApp();
    ASSERT_EQ(QGuiApplication::platformName(), "xcb");
    XDisplay display{std::string()};
    ASSERT_TRUE(display.isOpen());
    Display* d = display.get();
    const Window beneath = XCreateSimpleWindow(d, DefaultRootWindow(d), 100, 100, 400, 300, 0, 0, 0);
    XSelectInput(d, beneath, ButtonPressMask);
    XMapRaised(d, beneath);
    XSync(d, False);

    ShownCountdown service;
    service.setTickInterval(60'000);
    service.showCountdown([] {}, QRect(50, 50, 600, 500));
    ASSERT_TRUE(waitUntil([&] { return service.panel()->isVisible(); }, 5s));
    // Mapped and stacked above the window beneath, as the server sees it.
    const unsigned long overlay = service.panel()->winId();
    ASSERT_TRUE(waitUntil(
        [&] {
            XSync(d, False);
            return capture_test::isViewable(d, overlay) && capture_test::isStackedAbove(d, overlay, beneath);
        },
        30s));
    ASSERT_EQ(xdotool("mousemove", "300", "250"), 0);
    ASSERT_EQ(xdotool("click", "1"), 0);
    bool pressed = false;
    waitUntil(
        [&] {
            while (XPending(d)) {
                XEvent event;
                XNextEvent(d, &event);
                if (event.type == ButtonPress && event.xbutton.window == beneath) pressed = true;
            }
            return pressed;
        },
        5s);
    EXPECT_TRUE(pressed);
    service.dismiss();
    XDestroyWindow(d, beneath);
    XSync(d, False);
}
