#include <gtest/gtest.h>

#include <QDir>
#include <QImage>
#include <QPainter>
#include <QSystemTrayIcon>
#include <QCoreApplication>

#include "../ui/qt_test_app.h"
#include "../ui/save_grab.h"
#include "recording/recording_status_bar_service.h"

using namespace std::chrono_literals;

namespace {

int redPixels(const QIcon& icon) {
    const QImage image = icon.pixmap(64, 64).toImage().convertToFormat(QImage::Format_ARGB32);
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (c.alpha() > 200 && c.red() > 200 && c.green() < 100 && c.blue() < 100) ++count;
        }
    }
    return count;
}

// The icon at `side` pixels as a tray of `panel` colour shows it.
QImage onPanel(const QIcon& icon, int side, const QColor& panel) {
    QImage image(side, side, QImage::Format_ARGB32);
    image.fill(panel);
    QPainter painter(&image);
    painter.drawPixmap(0, 0, icon.pixmap(side, side));
    return image;
}

}  // namespace

TEST(StatusBarService, TitleShowsWholeMinutesAndSeconds) {
    struct Case {
        double seconds;
        const char* title;
    };
    const Case cases[] = {
        {0, " 00:00"},  {0.99, " 00:00"}, {1, " 00:01"},     {59.9, " 00:59"},
        {60, " 01:00"}, {4503, " 75:03"}, {6000, " 100:00"}, {-2, " 00:00"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(RecordingStatusBarService::titleForElapsed(c.seconds).toStdString(), c.title) << c.seconds;
    }
}

TEST(StatusBarService, StartShowsTheTimeAndEachClickStopsOnce) {
    qtTestApp();
    RecordingStatusBarService service;
    int stops = 0;
    const auto startDate = RecordingStatusBarService::Clock::now() - 75min - 3s;
    const bool shown = service.start(startDate, [&] { ++stops; });
    // Offscreen (and under Xvfb) there is no tray: the service says so.
    EXPECT_EQ(shown, QSystemTrayIcon::isSystemTrayAvailable());
    EXPECT_EQ(service.title().toStdString(), " 00:00");
    EXPECT_GT(redPixels(service.icon()), 50) << "the record symbol is red";

    const QImage before = service.icon().pixmap(64, 64).toImage();
    service.updateTitle();
    // A second or more later on a busy machine.
    EXPECT_GE(service.title().toStdString(), " 75:03");
    EXPECT_LT(service.title().toStdString(), " 76:00");
    EXPECT_NE(service.icon().pixmap(64, 64).toImage(), before) << "the time is painted into the icon";

    service.stopRecording();
    service.stopRecording();
    EXPECT_EQ(stops, 2);

    service.stop();
    service.stopRecording();
    EXPECT_EQ(stops, 2) << "no callback after the stop";
    service.stop();  // a second stop finds nothing to remove
    EXPECT_FALSE(service.isShown());
}

TEST(StatusBarService, TimerAdvancesTheTitle) {
    qtTestApp();
    RecordingStatusBarService service;
    service.start(RecordingStatusBarService::Clock::now() - 59s - 500ms, [] {});
    EXPECT_EQ(service.title().toStdString(), " 00:00");
    // The first tick (one second after the start, later on a busy machine) shows
    // the time since the start date: a minute and whatever the tick was late by.
    ASSERT_TRUE(waitUntil([&] { return service.title() != " 00:00"; }, 30s));
    const std::string title = service.title().toStdString();
    EXPECT_GE(title, " 01:00");
    EXPECT_LT(title, " 02:00");
}

TEST(StatusBarService, StopFromInsideTheCallbackIsSafe) {
    qtTestApp();
    RecordingStatusBarService service;
    int stops = 0;
    service.start(RecordingStatusBarService::Clock::now(), [&] {
        ++stops;
        service.stop();
    });
    service.stopRecording();
    service.stopRecording();
    EXPECT_EQ(stops, 1);
}

TEST(StatusBarService, TimeInTheIconReadsOnLightAndDarkPanels) {
    qtTestApp();
    RecordingStatusBarService service;
    service.start(RecordingStatusBarService::Clock::now() - 3min - 27s, [] {});
    service.updateTitle();
    // A second or more later on a busy machine.
    const std::string title = service.title().toStdString();
    ASSERT_GE(title, " 03:27");
    ASSERT_LT(title, " 04:00");
    QImage strip(3 * 80, 2 * 80, QImage::Format_ARGB32);
    strip.fill(QColor(128, 128, 128));
    int column = 0;
    for (const int side : {22, 32, 64}) {
        SCOPED_TRACE(side);
        const QImage light = onPanel(service.icon(), side, QColor(240, 240, 240));
        const QImage dark = onPanel(service.icon(), side, QColor(30, 30, 30));
        // Inside the red ring the icon is opaque: the panel's colour changes nothing.
        const int ring = side / 6;  // the ring and the plate's rounded corners
        int brightRows = 0;
        int darkest = 255, brightest = 0;
        for (int y = ring; y < side - ring; ++y) {
            bool bright = false;
            for (int x = ring; x < side - ring; ++x) {
                EXPECT_EQ(light.pixel(x, y), dark.pixel(x, y)) << x << "," << y;
                const int level = qGray(light.pixel(x, y));
                darkest = std::min(darkest, level);
                brightest = std::max(brightest, level);
                if (level > 200) bright = true;
            }
            if (bright) ++brightRows;
        }
        EXPECT_LT(darkest, 50) << "a dark plate";
        EXPECT_GT(brightest, 230) << "white digits";
        // Minutes over seconds: the digits take most of the icon's height.
        EXPECT_GE(brightRows, side / 2);
        QPainter painter(&strip);
        painter.drawImage(column * 80 + 8, 8, light);
        painter.drawImage(column * 80 + 8, 88, dark);
        ++column;
    }
    saveGrab(strip, "recording", "tray-icon");
}
