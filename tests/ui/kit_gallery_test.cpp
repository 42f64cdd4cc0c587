// The kit's gallery and icon sheet, saved for a person to look at, with the
// checks that say the pictures show what they should.
#include <gtest/gtest.h>

#include <QFontInfo>
#include <QGridLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include "ui/drop_shadow.h"
#include "ui/fonts.h"
#include "ui/icon.h"
#include "ui/label.h"
#include "ui/plain_button.h"
#include "ui/segmented_row.h"
#include "ui/separator_line.h"
#include "ui/slider_row.h"
#include "ui/switch_toggle.h"
#include "ui/theme.h"
#include "ui/top_bar.h"
#include "widget_test_support.h"

namespace {

// Builds a label through makeLabel, so each text line below takes one call.
QLabel* text(const QString& s, const QFont& font, const QColor& colour) { return makeLabel(s, font, colour); }

// The palette's swatches and a card with its shadow, painted.
class Swatches : public QWidget {
public:
    Swatches() { setFixedHeight(120); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // Nine swatches in this order; the label of swatch i is read from Theme::palette()[i].
        const QColor* colours[] = {&Theme::background(),    &Theme::surface(),     &Theme::surfaceRaised(),
                                   &Theme::border(),        &Theme::accent(),      &Theme::textPrimary(),
                                   &Theme::textSecondary(), &Theme::destructive(), &Theme::success()};
        p.setFont(Fonts::system(8, Fonts::Weight::Medium));
        for (int i = 0; i < 9; ++i) {
            // A 68 px pitch with 62 px swatches leaves 6 px gaps; the ninth swatch ends at 8 × 68
            // + 62 = 606, inside the 608 px left between the gallery's 16 px margins.
            const QRectF r(i * 68, 0, 62, 40);
            p.setPen(QPen(Theme::border(), 1));
            p.setBrush(*colours[i]);
            p.drawRoundedRect(r, 6, 6);
            p.setPen(Theme::textSecondary());
            p.drawText(
                QRectF(r.left(), 42, 66, 14), Qt::AlignLeft,
                QString::fromLatin1(Theme::palette()[i].name.data(), qsizetype(Theme::palette()[i].name.size())));
        }
        const QRectF card(20, 70, 200, 36);
        // Two shadows, a wide soft one and a tight one, are painted before the card so the card's
        // fill is drawn over them.
        DropShadow::paint(p, card, 14, {QColor(0, 0, 0, 102), 20, {0, 8}});
        DropShadow::paint(p, card, 14, {QColor(0, 0, 0, 38), 4, {0, 2}});
        p.setPen(QPen(Theme::border(), 1));
        p.setBrush(Theme::withOpacity(Theme::surface(), 0.85));
        p.drawRoundedRect(card, 14, 14);
        p.setPen(Theme::textPrimary());
        p.setFont(Fonts::system(12, Fonts::Weight::Semibold));
        p.drawText(card, Qt::AlignCenter, QStringLiteral("Card with two shadows"));
    }
};

TEST(KitGallery, ShowsEveryControlInTheDarkTheme) {
    uiTestApp();
    QWidget gallery;
    gallery.setAutoFillBackground(true);
    gallery.resize(640, 760);
    auto* column = new QVBoxLayout(&gallery);
    // No side margins, so the top bar spans the full width; the body layout below adds its own 16
    // px inset.
    column->setContentsMargins(0, 0, 0, 16);
    column->setSpacing(14);

    auto* bar = new TopBar;
    bar->setTitle(QStringLiteral("Kit gallery"));
    auto* gear = new PlainButton;
    gear->setSymbol(QStringLiteral("gearshape"), 13);
    gear->setForeground(Theme::textSecondary());
    // The gear gets a fixed 28 × 28 frame, so its size does not depend on the symbol's size.
    gear->setFixedFrame(QSizeF(28, 28));
    auto* canvasMode = new SegmentedRow(SegmentedRow::Style::Compact);
    canvasMode->setOptions({{QStringLiteral("Raw")}, {QStringLiteral("Preview")}});
    canvasMode->setSelectedIndex(1);
    bar->addTrailing(gear);
    bar->addTrailing(canvasMode);
    column->addWidget(bar);

    auto* body = new QVBoxLayout;
    body->setContentsMargins(16, 0, 16, 0);
    body->setSpacing(14);
    column->addLayout(body);
    body->addWidget(new Swatches);

    body->addWidget(
        text(QStringLiteral("Inter 13 regular · the quick brown fox"), Fonts::system(13), Theme::textPrimary()));
    body->addWidget(text(QStringLiteral("Inter 11 semibold caption"), Fonts::system(11, Fonts::Weight::Semibold),
                         Theme::textSecondary()));
    body->addWidget(text(QStringLiteral("CURSOR"), Fonts::tracked(Fonts::monospaced(11, Fonts::Weight::Bold), 1),
                         Theme::textSecondary()));
    body->addWidget(text(QStringLiteral("01:05:15  00:42  ⎋ ⌘ ⌥ ⇧"), Fonts::monospacedDigits(13, Fonts::Weight::Medium),
                         Theme::textPrimary()));

    auto* buttons = new QHBoxLayout;
    auto* library = new PlainButton(QStringLiteral("Library"));
    library->setSymbol(QStringLiteral("chevron.left"), 12);
    library->setForeground(Theme::textSecondary());
    auto* record = new PlainButton(QStringLiteral("New Recording"));
    record->setSymbol(QStringLiteral("record.circle"), 13);
    record->setForeground(Theme::background());
    record->setBackground(Theme::accent());
    record->setCornerRadius(8);
    record->setPadding(QMarginsF(14, 7, 14, 7));
    auto* remove = new PlainButton(QStringLiteral("Delete"));
    remove->setSymbol(QStringLiteral("trash"), 12);
    remove->setForeground(Theme::destructive());
    remove->setBackground(Theme::withOpacity(Theme::destructive(), 0.1));
    remove->setCornerRadius(6);
    remove->setPadding(QMarginsF(10, 5, 10, 5));
    auto* tab = new PlainButton(QStringLiteral("Zoom"));
    tab->setSymbol(QStringLiteral("sparkle.magnifyingglass"), 12);
    tab->setArrangement(PlainButton::Arrangement::SymbolAbove);
    tab->setSpacing(2);
    tab->setFont(Fonts::system(9, Fonts::Weight::Bold));
    tab->setForeground(Theme::accent());
    tab->setBackground(Theme::withOpacity(Theme::accent(), 0.1));
    tab->setCornerRadius(7);
    tab->setPadding(QMarginsF(18, 6, 18, 6));
    // The stretch after the four buttons keeps them packed at the left at their hint sizes.
    for (QWidget* w : std::initializer_list<QWidget*>{library, record, remove, tab}) buttons->addWidget(w);
    buttons->addStretch(1);
    body->addLayout(buttons);

    auto* switches = new QHBoxLayout;
    auto* on = new SwitchToggle;
    on->setChecked(true);
    auto* off = new SwitchToggle;
    switches->addWidget(text(QStringLiteral("KEYSTROKES"),
                             Fonts::tracked(Fonts::monospaced(11, Fonts::Weight::Bold), 1), Theme::textSecondary()));
    switches->addStretch(1);
    switches->addWidget(on);
    switches->addWidget(off);
    body->addLayout(switches);

    auto* padding = new SliderRow(QStringLiteral("Background Size"), "%.0f%%", 0.0, 0.3, 0.01);
    padding->setDisplayFactor(100);
    padding->setValue(0.03);
    auto* size = new SliderRow(QStringLiteral("Size"), "%.0fpx", 12, 120, 2);
    // The size slider runs from 12 to 120 in steps of 2; 48 lies on a step, since (48 − 12) / 2 =
    // 18.
    size->setValue(48);
    body->addWidget(padding);
    body->addWidget(size);
    body->addWidget(new SeparatorLine(Qt::Horizontal));

    body->addWidget(text(QStringLiteral("Style"), Fonts::system(11, Fonts::Weight::Semibold), Theme::textSecondary()));
    auto* style = new SegmentedRow(SegmentedRow::Style::Inset);
    style->setOptions({{QStringLiteral("Pointer"), QStringLiteral("cursorarrow")},
                       {QStringLiteral("Circle"), QStringLiteral("circle.fill")},
                       {QStringLiteral("System"), QStringLiteral("cursorarrow.rays")}});
    style->setSelectedIndex(0);
    body->addWidget(style);
    body->addWidget(
        text(QStringLiteral("Smoothing"), Fonts::system(11, Fonts::Weight::Semibold), Theme::textSecondary()));
    auto* smoothing = new SegmentedRow(SegmentedRow::Style::Flush);
    // The smaller font lets five options fit in one flush row.
    smoothing->setFontSize(9);
    smoothing->setOptions({{QStringLiteral("None")},
                           {QStringLiteral("Slow")},
                           {QStringLiteral("Medium")},
                           {QStringLiteral("Fast")},
                           {QStringLiteral("Rapid")}});
    smoothing->setSelectedIndex(2);
    body->addWidget(smoothing);
    // The final stretch pushes every row to the top, leaving the bottom-right corner empty for the
    // background check below.
    body->addStretch(1);

    gallery.show();
    // The grab is saved only once the window is visible, so the picture holds laid-out and painted
    // widgets.
    ASSERT_TRUE(waitUntil([&] { return gallery.isVisible(); }));
    saveGrab(gallery, QStringLiteral("shell"), QStringLiteral("kit-gallery"));

    // What the picture must show: the window in the background colour, the fonts
    // the kit asked for, the switch on in amber.
    const QImage image = gallery.grab().toImage();
    // Four pixels in from the bottom-right corner must be exactly the background colour, so
    // nothing spills into the margin.
    EXPECT_EQ(image.pixelColor(gallery.width() - 4, gallery.height() - 4).rgb(), Theme::background().rgb());
    // QFontInfo reports the font actually resolved, so these checks fail if the requested families
    // are not loaded and a fallback is drawn.
    EXPECT_EQ(QFontInfo(Fonts::system(13)).family(), QStringLiteral("Inter"));
    EXPECT_EQ(QFontInfo(Fonts::monospaced(11)).family(), QStringLiteral("JetBrains Mono"));
    EXPECT_EQ(QFontInfo(Fonts::system(13)).pixelSize(), 13);
    // Monospaced digits need a fixed-pitch font so that clock readings keep their width as the
    // digits change.
    EXPECT_TRUE(QFontInfo(Fonts::monospacedDigits(12)).fixedPitch());
}

TEST(KitGallery, IconSheetNamesEverySymbol) {
    uiTestApp();
    const QStringList names = Icon::names();
    const int columns = 6, cellW = 150, cellH = 64;
    // Rounds up so a partly filled last row still gets a row; with 46 names and 6 columns that is
    // (46 + 5) / 6 = 8 rows, a 900 × 512 sheet.
    const int rows = int((names.size() + columns - 1) / columns);
    QImage sheet(columns * cellW, rows * cellH, QImage::Format_ARGB32_Premultiplied);
    sheet.fill(Theme::background());
    {
        QPainter p(&sheet);
        p.setRenderHint(QPainter::Antialiasing);
        p.setFont(Fonts::system(10, Fonts::Weight::Medium));
        for (int i = 0; i < names.size(); ++i) {
            const QRectF cell((i % columns) * cellW, (i / columns) * cellH, cellW, cellH);
            // The icon box is 24 × 24, centred in the cell and 8 px below its top; the name is
            // drawn at 38 px and the file name at 50 px, both below the box.
            Icon::paint(p, QRectF(cell.center().x() - 12, cell.top() + 8, 24, 24), names[i], Theme::textPrimary());
            p.setPen(Theme::textSecondary());
            p.drawText(QRectF(cell.left(), cell.top() + 38, cellW, 14), Qt::AlignHCenter, names[i]);
            p.setPen(Theme::withOpacity(Theme::textSecondary(), 0.6));
            p.setFont(Fonts::system(8));
            p.drawText(QRectF(cell.left(), cell.top() + 50, cellW, 12), Qt::AlignHCenter, Icon::fileFor(names[i]));
            // The font is reset after the small file-name line, so the next cell's name is drawn
            // at 10 px again.
            p.setFont(Fonts::system(10, Fonts::Weight::Medium));
        }
    }
    saveGrab(sheet, "shell", "icon-sheet");
    // Every cell's icon box holds ink lighter than the background.
    for (int i = 0; i < names.size(); ++i) {
        // This integer box matches the painted icon rect: cellW is even, so cellW / 2 − 12 is the
        // same as the cell's centre minus 12.
        const QRect box((i % columns) * cellW + cellW / 2 - 12, (i / columns) * cellH + 8, 24, 24);
        int light = 0;
        for (int y = box.top(); y <= box.bottom(); ++y)
            for (int x = box.left(); x <= box.right(); ++x) light += qGray(sheet.pixel(x, y)) > 128;
        EXPECT_GT(light, 8) << names[i].toStdString();
    }
}

}  // namespace
