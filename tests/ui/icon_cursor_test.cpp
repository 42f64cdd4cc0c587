/*
 * Tests the icon table and the cursor helpers. The icon tests render each symbol with Icon::pixmap
 * or Icon::paint and measure the result by counting alpha with ink(): tint, handedness, device
 * pixel ratio and stroke weight. The cursor tests check that widgets take the shape set for them,
 * and that HoverCursorAreas picks a shape from painted regions as mouse-move events arrive, falls
 * back to the arrow on leave, and lets an override beat the regions until it is cleared.
 */
#include <gtest/gtest.h>

#include <QMouseEvent>
#include <QPainter>
#include <QTest>

#include "ui/cursor_modifier.h"
#include "ui/icon.h"
#include "ui/plain_button.h"
#include "widget_test_support.h"

namespace {

// Ink (alpha) in a rectangle of an image.
long long ink(const QImage& image, const QRect& r) {
    // A 64-bit sum, because a large rectangle of full-alpha pixels can exceed the range of int.
    long long sum = 0;
    // Both loops run up to the inclusive bottom and right of the QRect, so every pixel of the
    // rectangle is counted.
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x) sum += qAlpha(image.pixel(x, y));
    return sum;
}

TEST(Icon, EveryTableSymbolDrawsTintedInItsColour) {
    uiTestApp();
    const QStringList names = Icon::names();
    // Pins the table at 46 symbols, so any symbol added or removed must change this number.
    EXPECT_EQ(names.size(), 46);
    const QColor tint(255, 69, 59);
    for (const QString& name : names) {
        SCOPED_TRACE(name.toStdString());
        EXPECT_TRUE(Icon::has(name));
        // Converting to non-premultiplied ARGB32 lets pixelColor report the real tint rather than
        // a colour scaled by alpha.
        const QImage image = Icon::pixmap(name, QSize(32, 32), tint).toImage().convertToFormat(QImage::Format_ARGB32);
        ASSERT_EQ(image.size(), QSize(32, 32));
        int drawn = 0;
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 32; ++x) {
                const QColor c = image.pixelColor(x, y);
                // Pixels below half alpha are antialiased edges whose colour is less exact, so
                // only solid ink is held to the ±2 tint tolerance.
                if (c.alpha() < 128) continue;
                ++drawn;
                EXPECT_NEAR(c.red(), tint.red(), 2);
                EXPECT_NEAR(c.green(), tint.green(), 2);
                EXPECT_NEAR(c.blue(), tint.blue(), 2);
            }
        EXPECT_GT(drawn, 12) << "the symbol draws something";
    }
}

TEST(Icon, TableNamesTheIconSetFilesAndCarriesItsLicence) {
    struct Case {
        const char* symbol;
        const char* file;
    };
    // Each symbol name must map to one exact file name in the icon set.
    const Case cases[] = {{"mic.slash.fill", "mic-mute-fill"},
                          {"sparkle.magnifyingglass", "zoom-in"},
                          {"wand.and.stars", "magic"},
                          {"record.circle", "record-circle"},
                          {"gearshape", "gear"},
                          {"square.and.arrow.up", "box-arrow-up"}};
    for (const Case& c : cases)
        EXPECT_EQ(Icon::fileFor(QString::fromLatin1(c.symbol)), QString::fromLatin1(c.file)) << c.symbol;
    EXPECT_FALSE(Icon::has(QStringLiteral("no.such.symbol")));
    // Unknown symbols map to an empty file name rather than a guess.
    EXPECT_TRUE(Icon::fileFor(QStringLiteral("no.such.symbol")).isEmpty());
    const QString licence = Icon::licenceText();
    EXPECT_TRUE(licence.contains(QStringLiteral("Bootstrap Authors")));
    EXPECT_TRUE(licence.contains(QStringLiteral("Permission is hereby granted")));
}

TEST(Icon, UnknownNamesDrawNothingAndMirroredArrowsPointLeft) {
    uiTestApp();
    EXPECT_TRUE(Icon::pixmap(QStringLiteral("no.such.symbol"), QSize(16, 16), Qt::white).isNull());
    EXPECT_TRUE(Icon::icon(QStringLiteral("no.such.symbol"), Qt::white).isNull());
    QImage canvas(20, 20, QImage::Format_ARGB32_Premultiplied);
    canvas.fill(Qt::transparent);
    {
        QPainter p(&canvas);
        Icon::paint(p, QRectF(0, 0, 20, 20), QStringLiteral("no.such.symbol"), Qt::white);
    }
    EXPECT_EQ(ink(canvas, canvas.rect()), 0);

    // The set's arrow points up and to the right; the pointer symbols point up
    // and to the left: the ink of the tip's corner is on the left.
    for (const char* name : {"cursorarrow", "cursorarrow.rays"}) {
        const QImage image = Icon::pixmap(QString::fromLatin1(name), QSize(32, 32), Qt::white).toImage();
        // The top-left 10×10 corner must hold more than three times the ink of the top-right one,
        // which shows the mirrored arrows point to the left.
        EXPECT_GT(ink(image, QRect(0, 0, 10, 10)), 3 * ink(image, QRect(22, 0, 10, 10))) << name;
    }
}

TEST(Icon, PaintIsSharpAtTheDevicePixelRatio) {
    uiTestApp();
    const QPixmap one = Icon::pixmap(QStringLiteral("gearshape"), QSize(16, 16), Qt::white, 1.0);
    const QPixmap two = Icon::pixmap(QStringLiteral("gearshape"), QSize(16, 16), Qt::white, 2.0);
    EXPECT_EQ(one.size(), QSize(16, 16));
    // At ratio 2.0 the pixmap has twice as many pixels but the same 16×16 logical size, which
    // keeps it sharp on high-density screens.
    EXPECT_EQ(two.size(), QSize(32, 32));
    EXPECT_EQ(two.deviceIndependentSize(), QSizeF(16, 16));
}

TEST(Icon, SemiboldThickensTheStrokesInPlace) {
    uiTestApp();
    // Outlined and filled symbols of the tab bar and elsewhere.
    for (const char* name : {"paintbrush.fill", "sparkle.magnifyingglass", "square.and.arrow.up", "gearshape"}) {
        SCOPED_TRACE(name);
        const QString symbol = QString::fromLatin1(name);
        const QImage regular = Icon::pixmap(symbol, QSize(26, 26), Qt::white).toImage();
        const QImage semibold = Icon::pixmap(symbol, QSize(26, 26), Qt::white, 1.0, Icon::Weight::semibold).toImage();
        const QRect all = regular.rect();
        // Integer arithmetic gives the bounds: semibold ink must be more than 1.15 times and less
        // than 1.7 times the regular ink.
        EXPECT_GT(ink(semibold, all), ink(regular, all) * 115 / 100) << "visibly heavier";
        EXPECT_LT(ink(semibold, all), ink(regular, all) * 17 / 10) << "still the same symbol, not a blot";
        // Grown on every side alike: the ink's balance point stays put.
        auto centre = [](const QImage& image) {
            double sx = 0, sy = 0, sum = 0;
            for (int y = 0; y < image.height(); ++y)
                for (int x = 0; x < image.width(); ++x) {
                    const double a = qAlpha(image.pixel(x, y));
                    sx += a * x;
                    sy += a * y;
                    sum += a;
                }
            // The alpha-weighted mean position of the ink; if strokes grew toward one side only,
            // this centre would move more than the 0.5 px allowed.
            return QPointF(sx / sum, sy / sum);
        };
        EXPECT_NEAR(centre(semibold).x(), centre(regular).x(), 0.5);
        EXPECT_NEAR(centre(semibold).y(), centre(regular).y(), 0.5);
    }
}

TEST(HoverCursor, ModifierShowsItsCursorAndTheWindowsArrowOutside) {
    uiTestApp();
    QWidget window;
    window.resize(200, 100);
    PlainButton button(QStringLiteral("Open"), &window);
    button.move(10, 10);
    auto* handle = new QWidget(&window);
    handle->setGeometry(100, 10, 10, 40);
    CursorModifier::apply(handle, CursorModifier::resizeLeftRight);
    window.show();
    // The button gets the pointing hand and the handle the resize shape, while the window itself
    // keeps the arrow.
    EXPECT_EQ(button.cursor().shape(), Qt::PointingHandCursor);
    EXPECT_EQ(handle->cursor().shape(), Qt::SizeHorCursor);
    EXPECT_EQ(window.cursor().shape(), Qt::ArrowCursor);
}

TEST(HoverCursor, PaintedAreasSetTheCursorUnderThePointer) {
    uiTestApp();
    QWidget host;
    host.resize(300, 100);
    auto* areas = new HoverCursorAreas(&host);
    QPainterPath point;
    point.addEllipse(QPointF(150, 50), 6, 6);
    // Areas are listed in order of priority: (150, 50) lies inside both the ellipse and the
    // pointing-hand rectangle, and the expected open hand shows the earlier entry wins.
    areas->setAreas({{QRectF(0, 0, 16, 100), CursorModifier::resizeLeftRight},
                     {point, CursorModifier::openHand},
                     {QRectF(100, 0, 100, 100), CursorModifier::pointingHand}});
    host.show();
    struct Case {
        QPoint at;
        Qt::CursorShape expected;
    };
    // The point (12, 10) is still inside the 16 px strip, so it gets the resize shape; (60, 50)
    // and (250, 50) lie outside every area and fall back to the arrow.
    const Case cases[] = {{{5, 50}, Qt::SizeHorCursor},        {{150, 50}, Qt::OpenHandCursor},
                          {{150, 90}, Qt::PointingHandCursor}, {{60, 50}, Qt::ArrowCursor},
                          {{250, 50}, Qt::ArrowCursor},        {{12, 10}, Qt::SizeHorCursor}};
    for (const Case& c : cases) {
        // Move events are sent straight to the host, so no real pointer or window focus is needed.
        QMouseEvent move(QEvent::MouseMove, QPointF(c.at), host.mapToGlobal(QPointF(c.at)), Qt::NoButton, Qt::NoButton,
                         Qt::NoModifier);
        QCoreApplication::sendEvent(&host, &move);
        EXPECT_EQ(host.cursor().shape(), c.expected) << c.at.x() << "," << c.at.y();
    }
    // Leaving shows the arrow, whatever was shown before.
    QMouseEvent move(QEvent::MouseMove, QPointF(150, 50), host.mapToGlobal(QPointF(150, 50)), Qt::NoButton,
                     Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&host, &move);
    // The pointer is first moved onto the open-hand point, so the leave event must clear a shape
    // that is not the arrow.
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(&host, &leave);
    EXPECT_EQ(host.cursor().shape(), Qt::ArrowCursor);
    // A drag's override holds everywhere until cleared.
    areas->setOverride(Qt::ClosedHandCursor);
    // (60, 50) lies in no area, so the closed hand there can only come from the override.
    EXPECT_EQ(areas->cursorAt(QPointF(60, 50)), Qt::ClosedHandCursor);
    EXPECT_EQ(host.cursor().shape(), Qt::ClosedHandCursor);
    areas->setOverride(std::nullopt);
    EXPECT_EQ(host.cursor().shape(), Qt::ArrowCursor);
}

}  // namespace
