#include "editor/video_preview_view.h"

#include <gtest/gtest.h>

#include <QPainter>

namespace {

// A player that shows what the test sets; only the frame matters here.
class StillPlayer : public MediaPlayer {
public:
    void open(const std::filesystem::path&) override {}
    double duration() const override { return 1; }
    QSize naturalSize() const override { return frame_.size(); }
    bool isLoaded() const override { return true; }
    double currentTime() const override { return 0; }
    void seek(double) override {}
    void setRate(double, double, double) override {}
    void pause() override {}
    double rate() const override { return 0; }
    void setStartOffset(double) override {}
    int addPeriodicTimeObserver(double, QObject*, std::function<void(double)>) override { return 0; }
    void removeTimeObserver(int) override {}
    QImage currentFrame() const override { return frame_; }

    void show(QImage frame) {
        frame_ = std::move(frame);
        emit frameChanged();
    }
    void fail() {
        frame_ = QImage();
        emit failed(MediaError{});
        emit frameChanged();
    }

private:
    QImage frame_;
};

QImage flat(int w, int h, QColor colour) {
    QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
    image.fill(colour);
    return image;
}

TEST(VideoPreviewView, HoldsThePlayersNewestFrameWithoutCopyingAndKeepsItOnFailure) {
    StillPlayer player;
    VideoPreviewView view;
    int changes = 0;
    QObject::connect(&view, &VideoPreviewView::frameChanged, [&] { ++changes; });
    view.setPlayer(&player);
    EXPECT_TRUE(view.frame().isNull());

    const QImage red = flat(160, 90, Qt::red);
    player.show(red);
    EXPECT_EQ(view.frame().constBits(), red.constBits());  // shared, not copied
    const int afterFirst = changes;
    view.setPlayer(&player);  // the same player again: nothing happens
    EXPECT_EQ(changes, afterFirst);

    player.fail();
    EXPECT_EQ(view.frame().constBits(), red.constBits());

    StillPlayer other;
    other.show(flat(16, 9, Qt::blue));
    view.setPlayer(&other);
    EXPECT_EQ(view.frame().pixelColor(0, 0), QColor(Qt::blue));
}

TEST(VideoPreviewView, GravityFitsWithTransparentBarsOrFills) {
    struct Case {
        const char* name;
        QSizeF picture;
        QRectF bounds;
        VideoGravity gravity;
        QRectF expected;
    };
    const Case cases[] = {
        {"fit wide into square", {160, 90}, {0, 0, 100, 100}, VideoGravity::resizeAspect, {0, 21.875, 100, 56.25}},
        {"fill wide into square", {160, 90}, {0, 0, 100, 100}, VideoGravity::resizeAspectFill,
         {-38.888888888888886, 0, 177.77777777777777, 100}},
        {"fit tall into wide", {90, 160}, {10, 10, 320, 90}, VideoGravity::resizeAspect,
         {144.6875, 10, 50.625, 90}},
    };
    for (const Case& c : cases) {
        const QRectF r = VideoPreviewView::placedRect(c.picture, c.bounds, c.gravity);
        EXPECT_NEAR(r.x(), c.expected.x(), 1e-9) << c.name;
        EXPECT_NEAR(r.y(), c.expected.y(), 1e-9) << c.name;
        EXPECT_NEAR(r.width(), c.expected.width(), 1e-9) << c.name;
        EXPECT_NEAR(r.height(), c.expected.height(), 1e-9) << c.name;
    }

    StillPlayer player;
    player.show(flat(160, 90, Qt::red));
    VideoPreviewView view;
    view.setPlayer(&player);
    QImage canvas(100, 100, QImage::Format_ARGB32_Premultiplied);
    canvas.fill(Qt::transparent);
    {
        QPainter painter(&canvas);
        view.paint(painter, QRectF(0, 0, 100, 100));
    }
    EXPECT_EQ(canvas.pixelColor(50, 5).alpha(), 0);  // the bar stays transparent
    EXPECT_EQ(canvas.pixelColor(50, 50), QColor(Qt::red));
}

}  // namespace
