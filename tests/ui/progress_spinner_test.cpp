// The kit's progress bar and spinner: the done part's width follows the value
// (clamped, never thinner than its least width once there is any), and the spoked
// spinner turns only while shown with animations on.
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <QTest>

#include "ui/animation.h"
#include "ui/progress_bar.h"
#include "ui/spinner.h"
#include "ui/theme.h"
#include "widget_test_support.h"

namespace {

// The accent's columns along the middle row of a bar painted over 200 × 4 px.
int accentWidth(double value, const ProgressBarLook& look) {
    QImage image(200, 4, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::black);
    {
        QPainter painter(&image);
        paintProgressBar(painter, QRectF(0, 0, 200, 4), value, look);
    }
    int width = 0;
    for (int x = 0; x < image.width(); ++x) {
        const QColor pixel = image.pixelColor(x, 2);
        if (std::abs(pixel.red() - Theme::accent().red()) < 24 &&
            std::abs(pixel.green() - Theme::accent().green()) < 24)
            ++width;
    }
    return width;
}

TEST(ProgressBar, TheDonePartFollowsTheValue) {
    uiTestApp();
    // Square ends, so every column is either done or not.
    const ProgressBarLook plain{QColor(40, 40, 40), 0, 0};
    const ProgressBarLook withLeast{QColor(40, 40, 40), 0, 4};
    struct Case {
        const char* name;
        double value;
        const ProgressBarLook& look;
        int width;
    } const cases[] = {
        {"nothing done", 0, plain, 0},
        {"a quarter", 0.25, plain, 50},
        {"half", 0.5, plain, 100},
        {"all", 1, plain, 200},
        {"above all", 1.7, plain, 200},
        {"below nothing", -0.3, plain, 0},
        {"a sliver", 0.005, withLeast, 4},
        {"a sliver, no least", 0.005, plain, 1},
        {"nothing, with a least", 0, withLeast, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(accentWidth(c.value, c.look), c.width);
    }

    ProgressBar bar;
    bar.setValue(2);
    EXPECT_EQ(bar.value(), 1.0);
    bar.setValue(-1);
    EXPECT_EQ(bar.value(), 0.0);
}

// What a spinner shows now, as an image.
QImage face(Spinner& spinner) { return spinner.grab().toImage(); }

TEST(Spinner, SpokesTurnOnlyWhileShownWithAnimationsOn) {
    uiTestApp();
    struct Case {
        const char* name;
        bool animations;
        bool turns;
    } const cases[] = {{"animations on", true, true}, {"animations off", false, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Animations::setEnabled(c.animations);
        Spinner spinner(Spinner::Look::spokes, 20);
        EXPECT_EQ(spinner.size(), QSize(20, 20));
        spinner.show();
        const QImage first = face(spinner);
        const bool changed = QTest::qWaitFor([&] { return face(spinner) != first; }, 1000);
        EXPECT_EQ(changed, c.turns);
        spinner.hide();
        const QImage hidden = face(spinner);
        QTest::qWait(250);  // three steps' time: a hidden spinner stands still
        EXPECT_EQ(face(spinner), hidden);
    }
    Animations::setEnabled(false);
}

}  // namespace
