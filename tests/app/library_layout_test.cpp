/*
 * Checks the library home grid's arithmetic: how many columns fit a width and how wide they
 * stretch, where each card sits, which card a point hits, which cards a rectangle touches, and how
 * a picture is fitted inside a card. The expected numbers assume outer margins of 16, gaps of 14
 * and columns at least 280 wide.
 */
#include <gtest/gtest.h>

#include "app/library/home_layout.h"

using namespace HomeLayout;

TEST(LibraryLayout, ColumnsAdaptToTheWidth) {
    struct Case {
        double width;
        int columns;
        double columnWidth;
    };
    const Case cases[] = {
        {200, 1, 168},  // narrower than one column: one, as wide as there is room
        {32 + 280, 1, 280},
        {32 + 280 + 14 + 279, 1, 573},
        {32 + 2 * 280 + 14, 2, 280},
        {1280, 4, (1280 - 32 - 3 * 14) / 4.0},
        {32 + 4 * 280 + 3 * 14 - 1, 3, (32 + 4 * 280 + 3 * 14 - 1 - 32 - 2 * 14) / 3.0},
    };
    for (const Case& c : cases) {
        const Grid grid = gridFor(c.width, 10, 230);
        EXPECT_EQ(grid.columns, c.columns) << c.width;
        EXPECT_DOUBLE_EQ(grid.columnWidth, c.columnWidth) << c.width;
    }
}

TEST(LibraryLayout, CardsRowsHitsAndVisibleRange) {
    // A width of 606 = 32 + 2*280 + 14 fits exactly two columns of 280, and five cards of height
    // 200 then take three rows.
    const Grid grid = gridFor(32 + 2 * 280 + 14, 5, 200);  // two columns of 280, three rows
    EXPECT_EQ(grid.rows(), 3);
    EXPECT_EQ(grid.cardRect(0), QRectF(16, 16, 280, 200));
    EXPECT_EQ(grid.cardRect(3), QRectF(16 + 294, 16 + 214, 280, 200));
    EXPECT_DOUBLE_EQ(grid.contentHeight(), 16 + 3 * 200 + 2 * 14 + 16 + 16);

    struct Hit {
        QPointF point;
        int index;
    };
    const Hit hits[] = {
        {{20, 20}, 0},   {{300, 100}, -1},  // the gap between columns
        {{320, 100}, 1}, {{100, 220}, -1},  // the gap between rows
        {{100, 460}, 4}, {{400, 460}, -1},  // no sixth card
        {{5, 100}, -1},  {{100, 5}, -1},
    };
    for (const Hit& h : hits) EXPECT_EQ(grid.cardAt(h.point), h.index) << h.point.x() << "," << h.point.y();

    EXPECT_EQ(grid.cardsIn(QRectF(0, 0, 600, 100)), std::make_pair(0, 2));
    // Row 0 ends at y 216 and row 1 starts at 230, so the band from 210 to 240 touches cards 0 to
    // 3; the pair is a half-open range of indices.
    EXPECT_EQ(grid.cardsIn(QRectF(0, 210, 600, 30)), std::make_pair(0, 4));  // the end of row 0, the start of row 1
    EXPECT_EQ(grid.cardsIn(QRectF(0, 225, 600, 10)), std::make_pair(2, 4));  // from the gap into row 1
    EXPECT_EQ(grid.cardsIn(QRectF(0, 218, 600, 10)), std::make_pair(0, 0));  // the gap alone
    EXPECT_EQ(grid.cardsIn(QRectF(0, 450, 600, 500)), std::make_pair(4, 5));
    EXPECT_EQ(gridFor(800, 0, 200).cardsIn(QRectF(0, 0, 800, 600)), std::make_pair(0, 0));
}

TEST(LibraryLayout, PicturesAreLetterboxed) {
    EXPECT_EQ(fitted(QSizeF(1920, 1080), QRectF(0, 0, 320, 180)), QRectF(0, 0, 320, 180));
    // A portrait 1080x1920 frame scales by 180/1920 to 101.25 wide and is centred on x 160.
    EXPECT_EQ(fitted(QSizeF(1080, 1920), QRectF(0, 0, 320, 180)), QRectF(160 - 50.625, 0, 101.25, 180));
    EXPECT_EQ(fitted(QSizeF(640, 160), QRectF(10, 0, 320, 180)), QRectF(10, 50, 320, 80));
}
