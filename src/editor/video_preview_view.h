// VideoPreviewView: follows one MediaPlayer and holds the newest frame it shows
// (shared with the player, never copied), for the preview canvas to compose.
// Takes no input. Main thread; the player is held,
// not owned (the editor's view model keeps it).
#pragma once

#include <QImage>
#include <QMetaObject>
#include <QObject>
#include <QPointer>

#include "platform/media/media_player.h"

class VideoPreviewView : public QObject {
    Q_OBJECT
public:
    explicit VideoPreviewView(QObject* parent = nullptr);

    // Follows `player` (none: shows nothing). The same player again changes nothing.
    void setPlayer(MediaPlayer* player);
    MediaPlayer* player() const { return player_; }

    // The newest frame; it stays when the player fails later (the last picture is kept).
    const QImage& frame() const { return frame_; }

signals:
    void frameChanged();

private:
    void takeFrame();

    QPointer<MediaPlayer> player_;
    QMetaObject::Connection frameConnection_;
    QImage frame_;
};
