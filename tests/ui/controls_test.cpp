/*
 * Checks the shared controls through their public behaviour: focus and cursor settings, which
 * changes emit signals, how options are laid out and hit-tested, and the colours they paint. Each
 * test builds its widgets on the stack after uiTestApp() and drives them with QTest mouse events
 * or direct setter calls. It reads painted colours back from grab() and compares them with Theme
 * values. The geometry checks pin exact sizes, so a change to the switch size, the row padding or
 * the bar height must update these numbers too.
 */
#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTest>

#include <QLabel>

#include "ui/drop_shadow.h"
#include "ui/plain_button.h"
#include "ui/segmented_row.h"
#include "ui/stepped_slider.h"
#include "ui/switch_toggle.h"
#include "ui/theme.h"
#include "ui/top_bar.h"
#include "widget_test_support.h"

namespace {

// Buttons and chips show the pointing hand; sliders and switches keep the arrow.
TEST(Controls, TakeNoFocusAndShowThePointingHandOnButtonsAndChipsOnly) {
    uiTestApp();
    PlainButton button(QStringLiteral("Library"));
    SwitchToggle toggle;
    SteppedSlider slider(0, 1, 0.1);
    SegmentedRow row(SegmentedRow::Style::Inset);
    struct Case {
        QWidget* control;
        Qt::CursorShape cursor;
    } cases[] = {{&button, Qt::PointingHandCursor},
                 {&row, Qt::PointingHandCursor},
                 {&toggle, Qt::ArrowCursor},
                 {&slider, Qt::ArrowCursor}};
    // SCOPED_TRACE prints the widget's class name, so a failure shows which of the four controls
    // broke the rule.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.control->metaObject()->className());
        EXPECT_EQ(c.control->focusPolicy(), Qt::NoFocus);
        EXPECT_EQ(c.control->cursor().shape(), c.cursor);
    }
}

TEST(SwitchToggle, OnlyTheUsersClickEmits) {
    uiTestApp();
    SwitchToggle toggle;
    toggle.show();
    QSignalSpy spy(&toggle, &SwitchToggle::toggled);
    // Setting the same value twice without a signal shows that changes made in code are silent
    // even when the state really changes; only the clicks below count.
    toggle.setChecked(true);
    toggle.setChecked(true);
    EXPECT_TRUE(toggle.isChecked());
    EXPECT_EQ(spy.count(), 0);
    QTest::mouseClick(&toggle, Qt::LeftButton, {}, toggle.rect().center());
    ASSERT_EQ(spy.count(), 1);
    // The signal's single argument is the new state: the first click turns the switch from on to
    // off, so it carries false.
    EXPECT_FALSE(spy.at(0).at(0).toBool());
    EXPECT_FALSE(toggle.isChecked());
    QTest::mouseClick(&toggle, Qt::LeftButton, {}, toggle.rect().center());
    ASSERT_EQ(spy.count(), 2);
    EXPECT_TRUE(spy.at(1).at(0).toBool());
    // A press that is released outside is no click.
    QTest::mousePress(&toggle, Qt::LeftButton, {}, toggle.rect().center());
    // The press lands in the centre but the release at (-20, -20) is outside the widget, so
    // neither the count nor the checked state may change.
    QTest::mouseRelease(&toggle, Qt::LeftButton, {}, QPoint(-20, -20));
    EXPECT_EQ(spy.count(), 2);
    EXPECT_TRUE(toggle.isChecked());

    // 0.7 of the 38 × 22 switch, centred in 40 × 22.
    EXPECT_EQ(toggle.size(), QSize(40, 22));
    EXPECT_NEAR(toggle.trackRect().width(), 26.6, 1e-9);
    EXPECT_NEAR(toggle.trackRect().height(), 15.4, 1e-9);
    EXPECT_NEAR(toggle.trackRect().center().x(), 20, 1e-9);
    // On is amber in the middle of the track's free half.
    const QImage on = toggle.grab().toImage();
    // With the track centred at 20 and 26.6 wide, its left edge is at 6.7; 6.7 + 4 rounds to 11,
    // and y 11 is the vertical middle of the 22 px widget, so the sample falls inside the filled
    // track.
    const QColor left = on.pixelColor(qRound(toggle.trackRect().left() + 4), 11);
    EXPECT_NEAR(left.redF(), Theme::accent().redF(), 0.02);
    EXPECT_NEAR(left.greenF(), Theme::accent().greenF(), 0.02);
}

TEST(SegmentedRow, ClicksOnOptionsEmitAndHighlight) {
    uiTestApp();
    struct Case {
        SegmentedRow::Style style;
        const char* name;
    };
    for (const Case& c : {Case{SegmentedRow::Style::Inset, "inset"}, Case{SegmentedRow::Style::Flush, "flush"},
                          Case{SegmentedRow::Style::Compact, "compact"}}) {
        SCOPED_TRACE(c.name);
        SegmentedRow row(c.style);
        row.setOptions({{QStringLiteral("None")}, {QStringLiteral("Slow")}, {QStringLiteral("Fast")}});
        // Compact rows are sized to their own hint; the others get a fixed 240 px width so the
        // equal-share check below has spare room to split.
        row.resize(c.style == SegmentedRow::Style::Compact ? row.sizeHint().width() : 240, row.sizeHint().height());
        row.show();
        QSignalSpy spy(&row, &SegmentedRow::activated);
        // Selecting in code must not emit activated, which is why the spy still reads zero before
        // the first click.
        row.setSelectedIndex(0);
        EXPECT_EQ(spy.count(), 0);
        QTest::mouseClick(&row, Qt::LeftButton, {}, row.optionRect(2).center().toPoint());
        ASSERT_EQ(spy.count(), 1);
        EXPECT_EQ(spy.at(0).at(0).toInt(), 2);
        EXPECT_EQ(row.selectedIndex(), 2);
        // Options tile the row in order without overlapping.
        for (int i = 1; i < 3; ++i) EXPECT_GE(row.optionRect(i).left(), row.optionRect(i - 1).right() - 1e-9);
        if (c.style != SegmentedRow::Style::Compact) {
            EXPECT_NEAR(row.optionRect(0).width(), row.optionRect(2).width(), 1e-9) << "equal shares";
        }
        // Inset: 2 px padding and 4 px gaps; a click in a gap is no choice.
        if (c.style == SegmentedRow::Style::Inset) {
            EXPECT_EQ(row.optionRect(0).left(), 2);
            EXPECT_NEAR(row.optionRect(1).left() - row.optionRect(0).right(), 4, 1e-9);
            // Two pixels past option 0's right edge is the middle of the 4 px gap, at half the
            // row's height.
            const QPointF gap(row.optionRect(0).right() + 2, row.height() / 2.0);
            QTest::mouseClick(&row, Qt::LeftButton, {}, gap.toPoint());
            EXPECT_EQ(spy.count(), 1);
        }
    }
    // Highlight left to the owner.
    SegmentedRow row(SegmentedRow::Style::Inset);
    row.setOptions({{QStringLiteral("720p")}, {QStringLiteral("Custom")}});
    // With selection on click turned off, a click on option 1 must leave index 0 selected; the
    // test checks only the highlight, not whether activated still fires.
    row.setSelectsOnClick(false);
    row.resize(200, row.sizeHint().height());
    row.setSelectedIndex(0);
    QTest::mouseClick(&row, Qt::LeftButton, {}, row.optionRect(1).center().toPoint());
    EXPECT_EQ(row.selectedIndex(), 0);
}

TEST(SegmentedRow, SelectedOptionIsAmberOnAmber) {
    uiTestApp();
    SegmentedRow row(SegmentedRow::Style::Flush);
    row.setOptions({{QStringLiteral("S")}, {QStringLiteral("M")}});
    row.resize(200, row.sizeHint().height());
    row.setSelectedIndex(1);
    const QImage image = row.grab().toImage();
    // Both samples sit 6 px right and 3 px down from each option's top-left corner, so they read
    // the background behind the option rather than its label.
    const QColor selected = image.pixelColor(row.optionRect(1).topLeft().toPoint() + QPoint(6, 3));
    const QColor plain = image.pixelColor(row.optionRect(0).topLeft().toPoint() + QPoint(6, 3));
    EXPECT_GT(selected.red(), plain.red() + 10) << "amber at 12 % behind the selected option";
    // Red above blue tells the amber tint apart from a neutral grey lightening.
    EXPECT_GT(selected.red(), selected.blue());
}

TEST(PlainButton, ClicksComeFromTheUserAndNotWhenDisabled) {
    uiTestApp();
    PlainButton button(QStringLiteral("Library"));
    button.setSymbol(QStringLiteral("chevron.left"), 12);
    button.resize(button.sizeHint());
    button.show();
    QSignalSpy spy(&button, &QAbstractButton::clicked);
    QTest::mouseClick(&button, Qt::LeftButton, {}, button.rect().center());
    EXPECT_EQ(spy.count(), 1);
    button.setEnabled(false);
    // Once the button is disabled, a click in the same place must leave the count at one.
    QTest::mouseClick(&button, Qt::LeftButton, {}, button.rect().center());
    EXPECT_EQ(spy.count(), 1);
    // The label fits: symbol 12 + gap 4 + text.
    EXPECT_GT(button.sizeHint().width(), 16 + 20);
}

TEST(TopBar, IsFortyFourHighWithABorderLineAtTheBottom) {
    uiTestApp();
    TopBar bar;
    bar.setTitle(QStringLiteral("Settings"));
    bar.resize(400, 44);
    bar.show();
    EXPECT_EQ(bar.height(), TopBar::kHeight);
    const QImage image = bar.grab().toImage();
    const QColor surface = image.pixelColor(200, 5);
    const QColor line = image.pixelColor(200, 43);
    // Row 5 lies well inside the bar, so it must match the surface colour exactly; row 43 is the
    // last row of the 44 px bar, where the border line is.
    EXPECT_EQ(surface.rgb(), Theme::surface().rgb());
    EXPECT_GT(line.red(), surface.red()) << "6 % white over the surface";
    // The title label's left edge sits exactly at the bar's padding.
    EXPECT_EQ(bar.titleLabel()->geometry().left(), TopBar::kPadding);
}

TEST(DropShadow, BlurIsSymmetricAndFadesOutWithinItsReach) {
    uiTestApp();
    const Shadow shadow{QColor(0, 0, 0, 128), 12, {0, 4}};
    const QImage image = DropShadow::blurredShape(QSizeF(60, 40), 8, shadow);
    // The image is padded by the shadow's reach on each side, so the margin gives both the
    // expected width and the x position of the shape's edge.
    const int margin = int(DropShadow::reach(shadow));
    ASSERT_EQ(image.width(), 60 + 2 * margin);
    const int cy = image.height() / 2;
    // The shadow colour's alpha is 128, so under the middle of the shape the blur should give back
    // about that value.
    EXPECT_NEAR(qAlpha(image.pixel(image.width() / 2, cy)), 128, 3) << "full strength under the shape";
    EXPECT_LE(qAlpha(image.pixel(0, cy)), 2) << "faded out at the reach";
    EXPECT_NEAR(qAlpha(image.pixel(margin, cy)), 64, 16) << "about half at the shape's edge";
    // Stepping by 3 pixels, each column in the left half is compared with its mirror on the right,
    // at most 2 alpha apart.
    for (int x = 0; x < image.width() / 2; x += 3)
        EXPECT_NEAR(qAlpha(image.pixel(x, cy)), qAlpha(image.pixel(image.width() - 1 - x, cy)), 2);
}

}  // namespace
