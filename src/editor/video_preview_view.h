// VideoPreviewView: follows one MediaPlayer and holds the newest frame it shows
// (shared with the player, never copied), for the preview canvas to compose or
// draw with a fit or fill gravity. Takes no input. Main thread; the player is held,
// not owned (the editor's view model keeps it).
#pragma once

#include <QImage>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QRectF>

#include "platform/media/media_player.h"

class QPainter;

enum class VideoGravity {
    resizeAspect,      // the whole picture, aspect kept, transparent bars
    resizeAspectFill,  // the bounds filled, aspect kept, the excess cut off
};

class VideoPreviewView : public QObject {
    Q_OBJECT
public:
    explicit VideoPreviewView(QObject* parent = nullptr);

    // Follows `player` (none: shows nothing). The same player again changes nothing.
    void setPlayer(MediaPlayer* player);
    MediaPlayer* player() const { return player_; }
    void setVideoGravity(VideoGravity gravity);
    VideoGravity videoGravity() const { return gravity_; }

    // The newest frame; it stays when the player fails later (the last picture is kept).
    const QImage& frame() const { return frame_; }

    // Where a picture of `pictureSize` lands in `bounds` under `gravity`.
    static QRectF placedRect(QSizeF pictureSize, const QRectF& bounds, VideoGravity gravity);
    // Draws the frame into `bounds` under the gravity, clipped to them; nothing else.
    void paint(QPainter& painter, const QRectF& bounds) const;

signals:
    void frameChanged();

private:
    void takeFrame();

    QPointer<MediaPlayer> player_;
    QMetaObject::Connection frameConnection_;
    VideoGravity gravity_ = VideoGravity::resizeAspect;
    QImage frame_;
};
