/*
 * Checks the kit's stepped slider and the slider row around it. A value set by the model shows as
 * given, neither clamped nor stepped, and only the knob is kept on the track. Clicks and drags
 * emit values snapped to low + i·step and held to the range. The first test drives a SliderRow
 * through a table of settings and clicks on its slider, the second calls the static stepping
 * helpers directly, and the third drags across the track and counts the signals.
 */
#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTest>

#include "ui/slider_row.h"
#include "ui/stepped_slider.h"
#include "widget_test_support.h"

namespace {

// One row of the click table: the range and step go to the slider, and the format and factor shape
// the value text. The last five fields are what the test expects after setValue and after one
// click.
struct SliderCase {
    const char* name;
    double low, high, step;
    const char* format;
    double factor;
    double stored;         // set by the model
    double position;       // where the knob shows it, 0…1
    const char* text;      // the value text
    double clickFraction;  // where the user clicks on the track
    double emitted;        // what the click yields
};

// For cursor size the knob sits at (48 − 12) / 108 = 1/3. A click at 0.8 lands on 12 + 86.4 =
// 98.4, whose nearest step is 12 + 43·2 = 98. Stored values outside the range keep their own text
// but pin the knob to the track's nearer end.
const SliderCase kSliders[] = {
    {"background size", 0.0, 0.3, 0.01, "%.0f%%", 100, 0.03, 0.1, "3%", 0.5, 0.15},
    {"cursor size", 12, 120, 2, "%.0fpx", 1, 48, 1.0 / 3, "48px", 0.8, 98},
    {"display duration", 1.0, 5.0, 0.5, "%.1fs", 1, 2.5, 0.375, "2.5s", 0.6, 3.5},
    {"shadow opacity", 0.1, 1.0, 0.1, "%.0f%%", 100, 0.5, 4.0 / 9, "50%", 1.0, 1.0},
    {"shadow opacity low end", 0.1, 1.0, 0.1, "%.0f%%", 100, 0.5, 4.0 / 9, "50%", 2.0 / 9, 0.3},
    {"blur radius", 20, 80, 5, "%.0f", 1, 40, 1.0 / 3, "40", 0.0, 20},
    {"stored past the end", 0, 420, 1, "%.0f", 1, 1000, 1.0, "1000", 0.5, 210},
    {"stored below the start", 5, 50, 1, "%.0f", 1, -3, 0.0, "-3", 1.0, 50},
    {"stored between steps", 12, 120, 2, "%.0fpx", 1, 13, 1.0 / 108, "13px", 0.0, 12},
};

TEST(SteppedSlider, StoredValuesShowAsGivenAndClicksEmitSteppedValues) {
    uiTestApp();
    for (const SliderCase& c : kSliders) {
        SCOPED_TRACE(c.name);
        SliderRow row(QStringLiteral("Caption"), c.format, c.low, c.high, c.step);
        row.setDisplayFactor(c.factor);
        row.resize(216, row.sizeHint().height());
        row.show();
        QSignalSpy rowSpy(&row, &SliderRow::valueChanged);
        QSignalSpy sliderSpy(row.slider(), &SteppedSlider::valueChanged);

        row.setValue(c.stored);
        EXPECT_EQ(row.value(), c.stored) << "setValue neither clamps nor steps";
        EXPECT_EQ(row.valueText(), QString::fromUtf8(c.text));
        SteppedSlider& s = *row.slider();
        const double span = s.trackRight() - s.trackLeft();
        EXPECT_NEAR((s.knobCentreX() - s.trackLeft()) / span, c.position, 1e-9);
        EXPECT_EQ(rowSpy.count(), 0) << "setValue does not emit";

        // The click goes to a whole pixel column, so the fraction is rounded before the slider
        // turns it back into a value.
        const int x = qRound(s.trackLeft() + c.clickFraction * span);
        QTest::mouseClick(&s, Qt::LeftButton, {}, QPoint(x, s.height() / 2));
        ASSERT_EQ(sliderSpy.count(), 1);
        EXPECT_EQ(sliderSpy.at(0).at(0).toDouble(), c.emitted) << "exactly low + i·step at the step's decimals";
        ASSERT_EQ(rowSpy.count(), 1);
        EXPECT_EQ(row.value(), c.emitted);
        EXPECT_EQ(row.valueText(), row.textFor(c.emitted));

        // The same place again changes nothing and emits nothing.
        QTest::mouseClick(&s, Qt::LeftButton, {}, QPoint(x, s.height() / 2));
        EXPECT_EQ(sliderSpy.count(), 1);
    }
}

// Fractions outside 0…1 clamp to the ends: −1 gives 12 and 7 gives 120. For 0…10 in steps of 3,
// the far end gives 9, the last step that fits, not 10.
TEST(SteppedSlider, SteppingTable) {
    struct Case {
        double low, high, step, fraction, expected;
    };
    const Case cases[] = {
        {0, 0.3, 0.01, 0.1, 0.03}, {0, 0.3, 0.01, 0.7, 0.21}, {0.1, 1.0, 0.1, 2.0 / 9, 0.3}, {0.1, 1.0, 0.1, 1.0, 1.0},
        {1, 5, 0.5, 0.49, 3.0},    {12, 120, 2, 0.5, 66},     {12, 120, 2, -1, 12},          {12, 120, 2, 7, 120},
        {0, 10, 3, 1.0, 9},        {0, 1, 0.25, 0.6, 0.5},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SteppedSlider::valueAtFraction(c.low, c.high, c.step, c.fraction), c.expected)
            << c.low << "…" << c.high << " step " << c.step << " at " << c.fraction;
    EXPECT_EQ(SteppedSlider::decimalsOf(0.01), 2);
    EXPECT_EQ(SteppedSlider::decimalsOf(0.5), 1);
    EXPECT_EQ(SteppedSlider::decimalsOf(2), 0);
    EXPECT_EQ(SteppedSlider::decimalsOf(0.1), 1);
}

// The press at 0 matches the starting value, so it emits nothing. The loop bound of 0.3001 lets
// 0.3 still be reached after the summed 0.01 increments drift.
TEST(SteppedSlider, DragEmitsEachNewStepOnce) {
    uiTestApp();
    SteppedSlider s(0, 10, 1);
    s.resize(216, SteppedSlider::kHeight);
    s.show();
    QSignalSpy spy(&s, &SteppedSlider::valueChanged);
    const double span = s.trackRight() - s.trackLeft();
    const auto at = [&](double f) { return QPoint(qRound(s.trackLeft() + f * span), s.height() / 2); };
    QTest::mousePress(&s, Qt::LeftButton, {}, at(0));
    for (double f = 0; f <= 0.3001; f += 0.01) QTest::mouseMove(&s, at(f));
    QTest::mouseRelease(&s, Qt::LeftButton, {}, at(0.3));
    QList<double> values;
    for (const auto& args : spy) values << args.at(0).toDouble();
    EXPECT_EQ(values, (QList<double>{1, 2, 3})) << "the press at 0 equals the stored value: no signal";
    EXPECT_EQ(s.value(), 3);
}

}  // namespace
