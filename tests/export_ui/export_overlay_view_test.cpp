/*
 * Tests the export card, first its pure text helpers for percentage and time left, then the card
 * as it follows a real ExportViewModel. The fixture writes a one-second recording into a temporary
 * home and gives the model a chooser whose answers come from `script_` and a revealer that records
 * paths. It places the card on a backdrop widget. Each test starts an export, clicks at the
 * centres of the rects the card reports for its buttons, and checks visibility, content state,
 * button opacity and layout, saving grabs of the backdrop for a person to look at.
 */
#include "export_ui/export_overlay_view.h"

#include <fstream>

#include <gtest/gtest.h>

#include <QTest>

#include "../export/export_fixture.h"
#include "../platform/media_damage.h"
#include "../model/temp_home.h"
#include "export_ui/export_view_model.h"
#include "ui/animation.h"
#include "ui/dark_theme.h"
#include "export_ui_test_support.h"

namespace fs = std::filesystem;
using namespace export_ui_test;

namespace {

TEST(ExportCardTexts, PercentageAndTimeLeft) {
    struct Percent {
        double progress;
        const char* text;
    };
    // The percentage is truncated, not rounded: 0.999 shows 99% and 0.0049 shows 0%, so only a
    // finished export reads 100%.
    for (const Percent c :
         {Percent{0, "0%"}, Percent{0.5, "50%"}, Percent{0.999, "99%"}, Percent{1, "100%"}, Percent{0.0049, "0%"}}) {
        EXPECT_EQ(ExportOverlayView::percentText(c.progress), QString::fromLatin1(c.text)) << c.progress;
    }
    struct Left {
        std::optional<double> estimate;
        std::optional<QString> text;
    };
    // No text when the estimate is missing, NaN, 0.5 or 1.0; below a minute whole seconds are
    // truncated (45.8 gives 45s, 59.99 gives 59s); from 60 on it reads minutes and seconds with no
    // hours, so 125 gives 2m 5s and 3600 gives 60m 0s.
    const Left cases[] = {
        {std::nullopt, std::nullopt}, {0.5, std::nullopt},          {1.0, std::nullopt}, {1.5, "~1s left"},
        {45.8, "~45s left"},          {59.99, "~59s left"},         {60, "~1m 0s left"}, {125, "~2m 5s left"},
        {3600, "~60m 0s left"},       {std::nan(""), std::nullopt},
    };
    for (const Left& c : cases) {
        EXPECT_EQ(ExportOverlayView::timeRemainingText(c.estimate), c.text) << c.estimate.value_or(-1);
    }
}

class ExportOverlayViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        qtTestApp();
        applyDarkTheme(*qApp);
        // Animations off makes presses and the card's appearance take effect at once, so tests can
        // check state right after a click.
        Animations::setEnabled(false);
        folder_ = home_.root() / "rec";
        fs::create_directories(folder_);
        export_test::writeRecording(folder_ / "video.mov", {1.0, 30, {}});
        script_ = std::make_shared<ChooserScript>();
        model_ = std::make_unique<ExportViewModel>(std::make_unique<FakeChooser>(script_));
        model_->setRevealer([this](const fs::path& p) { revealed_.push_back(p); });
        // A dark backdrop the size of a canvas corner, so the grabs show the card as it sits.
        backdrop_ = std::make_unique<QWidget>();
        backdrop_->resize(420, 200);
        backdrop_->setAutoFillBackground(true);
        // The card is a child of the backdrop, which owns it; `card_` stays a plain pointer and is
        // valid only while `backdrop_` lives.
        card_ = new ExportOverlayView(model_.get(), backdrop_.get());
        backdrop_->show();
    }

    void grab(const QString& state) {
        // Centres the card horizontally along the backdrop's bottom edge, where it sits over a
        // canvas.
        card_->move((backdrop_->width() - card_->width()) / 2, backdrop_->height() - card_->height());
        saveGrab(*backdrop_, "export_card", state);
    }

    // Fails the test when the card's current content has no such button, since `buttonRect` is
    // then empty.
    void click(ExportOverlayView::Button button) {
        const auto rect = card_->buttonRect(button);
        ASSERT_TRUE(rect);
        QTest::mouseClick(card_, Qt::LeftButton, {}, rect->center().toPoint());
    }

    EditProject project() const { return export_test::plainProject(folder_, 30); }

    TempHome home_;
    fs::path folder_;
    std::shared_ptr<ChooserScript> script_;
    std::unique_ptr<ExportViewModel> model_;
    std::vector<fs::path> revealed_;
    std::unique_ptr<QWidget> backdrop_;
    ExportOverlayView* card_ = nullptr;
};

TEST_F(ExportOverlayViewTest, HiddenUntilAnExportStartsAndCancelHidesAtOnce) {
    EXPECT_FALSE(card_->isVisible());
    // With the chooser held open the export is still waiting for its file when Cancel is clicked;
    // the later answer checks that a cancelled start ignores it and writes nothing.
    script_->answersAtOnce = false;
    model_->startExport(project());
    EXPECT_TRUE(card_->isVisible());
    EXPECT_EQ(card_->content(), ExportOverlayView::Content::exporting);
    EXPECT_TRUE(card_->buttonRect(ExportOverlayView::Button::cancel));
    EXPECT_FALSE(card_->buttonRect(ExportOverlayView::Button::dismiss));
    EXPECT_DOUBLE_EQ(card_->cardRect().width(), 260);
    grab("exporting");

    click(ExportOverlayView::Button::cancel);
    EXPECT_FALSE(model_->isExporting());
    EXPECT_FALSE(card_->isVisible());
    // The file dialog then answers: nothing starts.
    script_->pending(home_.root() / "late.mp4");
    EXPECT_FALSE(card_->isVisible());
    EXPECT_FALSE(fs::exists(home_.root() / "late.mp4"));
}

TEST_F(ExportOverlayViewTest, PressedButtonsFadeToSevenTenths) {
    // Turns animations on for this test only; the destructor turns them off again even when an
    // ASSERT returns early.
    struct AnimationsOn {
        AnimationsOn() { Animations::setEnabled(true); }
        ~AnimationsOn() { Animations::setEnabled(false); }
    } animations;
    script_->answersAtOnce = false;
    model_->startExport(project());
    // Waits until the card is fully shown, so the press lands on a settled button.
    ASSERT_TRUE(waitUntil([&] { return card_->presence() == 1; }));
    const auto cancel = card_->buttonRect(ExportOverlayView::Button::cancel);
    ASSERT_TRUE(cancel);
    QTest::mousePress(card_, Qt::LeftButton, {}, cancel->center().toPoint());
    EXPECT_EQ(card_->buttonOpacity(ExportOverlayView::Button::cancel), 1) << "the press eases in, it does not jump";
    ASSERT_TRUE(waitUntil([&] { return card_->buttonOpacity(ExportOverlayView::Button::cancel) <= 0.7 + 1e-9; }));
    EXPECT_NEAR(card_->buttonOpacity(ExportOverlayView::Button::cancel), 0.7, 1e-9);
    grab("cancel-pressed");
    QTest::mouseRelease(card_, Qt::LeftButton, {}, cancel->center().toPoint());
    EXPECT_FALSE(model_->isExporting()) << "the release on the button cancels";
    // Answers the chooser left pending, with no file, so no request outlives the test.
    script_->pending(std::nullopt);
}

TEST_F(ExportOverlayViewTest, CompleteShowsTheFileRevealsItAndDismisses) {
    const fs::path file = home_.root() / "A rather long export name that will not fit on the card line.mp4";
    script_->answer = file;
    model_->startExport(project());
    ASSERT_TRUE(waitUntil([&] { return !model_->isExporting(); }));
    ASSERT_EQ(card_->content(), ExportOverlayView::Content::complete);
    EXPECT_TRUE(card_->isVisible());
    EXPECT_FALSE(card_->buttonRect(ExportOverlayView::Button::cancel));
    grab("complete");

    // Pressed, the folder button fades to 0.7 (and shrinks) with its spring.
    const QPoint folderButton = card_->buttonRect(ExportOverlayView::Button::reveal)->center().toPoint();
    // Animations are off here, so unlike the test above the press drops the opacity straight to
    // 0.7.
    QTest::mousePress(card_, Qt::LeftButton, {}, folderButton);
    EXPECT_NEAR(card_->buttonOpacity(ExportOverlayView::Button::reveal), 0.7, 1e-9);
    EXPECT_EQ(card_->buttonOpacity(ExportOverlayView::Button::dismiss), 1);
    QTest::mouseRelease(card_, Qt::LeftButton, {}, folderButton);
    // The release restores full opacity and reveals the exported file exactly once.
    EXPECT_EQ(card_->buttonOpacity(ExportOverlayView::Button::reveal), 1);
    ASSERT_EQ(revealed_.size(), 1u);
    EXPECT_EQ(revealed_[0], file);

    click(ExportOverlayView::Button::dismiss);
    // Dismissing clears the finished export's URL as well as hiding the card.
    EXPECT_FALSE(model_->exportedURL());
    EXPECT_FALSE(card_->isVisible());
}

TEST_F(ExportOverlayViewTest, FailedShowsAShortMessageOnACompactCard) {
    // A regular file named `file` makes `file/out.mp4` a path whose parent is not a directory, so
    // the export fails.
    std::ofstream(home_.root() / "file") << "x";
    script_->answer = home_.root() / "file" / "out.mp4";
    model_->startExport(project());
    ASSERT_TRUE(waitUntil([&] { return !model_->isExporting(); }));
    ASSERT_EQ(card_->content(), ExportOverlayView::Content::failed);
    ASSERT_TRUE(model_->error());
    const double oneMessageHeight = card_->cardRect().height();
    grab("failed");
    // A single message keeps the card compact: taller than one line of title, shorter than a long
    // wrapped message.
    EXPECT_GT(oneMessageHeight, 60);
    EXPECT_LT(oneMessageHeight, 130);
    click(ExportOverlayView::Button::dismiss);
    EXPECT_FALSE(model_->error());
    EXPECT_FALSE(card_->isVisible());
}

// The longest messages the card shows, from real failures (a recording damaged
// inside the export, and one whose pictures stop at damage), are shown whole,
// every line inside the card and the card inside the widget it lies in: a canvas
// corner and a whole window; a short window gets a wider card. A window too
// short and narrow for them shows the card whole with the message's end left out.
TEST_F(ExportOverlayViewTest, FailedShowsTheWholeMessageWithinTheWindow) {
    // `whole` and `wider` are the expected outcomes for `window`; the damaged packet range starts
    // at `firstDamaged`.
    struct Case {
        const char* name;
        int firstDamaged;
        int damagedCount;  // -1: to the end
        QSize window;
        bool whole;  // the whole message fits
        bool wider;  // the card is wider than usual, to be short enough
    };
    const Case cases[] = {
        {"damaged-corner", 40, 3, QSize(420, 200), true, false},
        {"damaged-window", 40, 3, QSize(1280, 720), true, false},
        {"ends-early-corner", 40, -1, QSize(420, 200), true, false},
        {"ends-early-wide-short-window", 40, -1, QSize(640, 170), true, true},
        {"ends-early-short-window", 40, -1, QSize(300, 130), false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(folder_);
        fs::create_directories(folder_);
        // 4 s at 30 fps: 120 video packets, a key frame every second (damage followed
        // by whole pictures fails the export; damage to the end would end the video).
        export_test::writeRecording(folder_ / "video.mov", {4.0, 30, {}, 1.0});
        const auto places = media_test::packetPlaces(folder_ / "video.mov", AVMEDIA_TYPE_VIDEO);
        // At least four packets must follow the first damaged one, so both ranges lie inside the
        // file.
        ASSERT_GT(places.size(), size_t(c.firstDamaged + 4));
        // With 120 packets, -1 damages packets 40 to 119; a count of 3 damages 40, 41 and 42.
        const size_t end = c.damagedCount < 0 ? places.size() : size_t(c.firstDamaged + c.damagedCount);
        media_test::overwritePackets(folder_ / "video.mov", {places.begin() + c.firstDamaged, places.begin() + end});
        // Each case starts from a full-size window, since the previous one left the backdrop at
        // its own size.
        backdrop_->resize(1280, 720);
        script_->answer = home_.root() / "out.mp4";
        model_->startExport(project());
        ASSERT_TRUE(waitUntil([&] { return !model_->isExporting(); }));
        ASSERT_EQ(card_->content(), ExportOverlayView::Content::failed);
        ASSERT_TRUE(model_->error());
        // The window changes size with the card shown: the card follows.
        backdrop_->resize(c.window);
        // After the resize the card's size must equal its recomputed size hint.
        EXPECT_EQ(card_->size(), card_->sizeHint());
        grab(QStringLiteral("failed-") + QLatin1String(c.name));

        const QRectF card = card_->cardRect();
        // Only the wide, short window makes the card widen beyond `kCardWidth` so its message fits
        // in less height.
        EXPECT_EQ(card.width() > ExportOverlayView::kCardWidth, c.wider) << card.width();
        const QRectF cardInWindow = card.translated(card_->pos());
        EXPECT_TRUE(QRectF(QPointF(0, 0), QSizeF(c.window)).contains(cardInWindow))
            << "the card lies at " << cardInWindow.x() << "," << cardInWindow.y() << " " << cardInWindow.width() << "x"
            << cardInWindow.height();
        // Every line must lie inside the card, fit its rect's width within half a pixel, and be at
        // least one line of the message font tall.
        const QFontMetricsF metrics(ExportOverlayView::messageFont());
        QStringList shown;
        for (const ExportOverlayView::TextLine& line : card_->messageLines()) {
            EXPECT_TRUE(card.contains(line.rect)) << line.text.toStdString();
            EXPECT_LE(metrics.horizontalAdvance(line.text), line.rect.width() + 0.5) << line.text.toStdString();
            EXPECT_GE(line.rect.height(), metrics.height() - 0.5) << line.text.toStdString();
            shown << line.text;
        }
        const QString message = model_->error()->simplified();
        if (c.whole) {
            // `simplified` collapses whitespace, so joining the shown lines with single spaces
            // must rebuild the message exactly.
            EXPECT_EQ(shown.join(QLatin1Char(' ')), message);
        } else {
            ASSERT_FALSE(shown.isEmpty());
            // A cut message ends in an ellipsis (U+2026); with it chopped off, the lines kept must
            // be the message's start.
            EXPECT_TRUE(shown.last().endsWith(QChar(0x2026))) << shown.last().toStdString();
            const QString kept = shown.join(QLatin1Char(' ')).chopped(1);
            EXPECT_TRUE(message.startsWith(kept)) << kept.toStdString();
        }
        click(ExportOverlayView::Button::dismiss);
        EXPECT_FALSE(card_->isVisible());
    }
}

}  // namespace
