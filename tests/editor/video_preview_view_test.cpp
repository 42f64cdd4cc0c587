/*
 * Checks that a preview view shows whatever frame its MediaPlayer currently has. StillPlayer
 * stands in for a player: show stores an image and emits frameChanged, and fail clears the image,
 * emitting failed and then frameChanged. The test checks four things: the view shares the player's
 * image buffer, setting the same player again emits nothing, a failure keeps the last good frame,
 * and a new player's frame is taken at once.
 */
#include "editor/video_preview_view.h"

#include <gtest/gtest.h>

#include <QImage>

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

    // The frame is stored before the signal, so a listener that calls currentFrame sees the new
    // image.
    void show(QImage frame) {
        frame_ = std::move(frame);
        emit frameChanged();
    }
    // After a failure the player reports a null frame and still signals a change; the view must
    // not take that null image.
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
    // constBits compares buffer addresses, so equality means the view holds an implicitly shared
    // QImage rather than a copy.
    EXPECT_EQ(view.frame().constBits(), red.constBits());  // shared, not copied
    const int afterFirst = changes;
    view.setPlayer(&player);  // the same player again: nothing happens
    EXPECT_EQ(changes, afterFirst);

    player.fail();
    EXPECT_EQ(view.frame().constBits(), red.constBits());

    StillPlayer other;
    // The frame is shown before the view attaches, so setPlayer itself must read the player's
    // current frame.
    other.show(flat(16, 9, Qt::blue));
    view.setPlayer(&other);
    EXPECT_EQ(view.frame().pixelColor(0, 0), QColor(Qt::blue));
}

}  // namespace
