/*
 * Follows one player's frameChanged signal and keeps the newest non-null frame in frame_,
 * announcing each change through its own frameChanged.
 */
#include "editor/video_preview_view.h"

VideoPreviewView::VideoPreviewView(QObject* parent) : QObject(parent) {}

void VideoPreviewView::setPlayer(MediaPlayer* player) {
    if (player_ == player) return;
    // Drops the old player's connection first so that a replaced player can no longer push frames
    // here.
    disconnect(frameConnection_);
    player_ = player;
    if (player_) {
        frameConnection_ = connect(player_, &MediaPlayer::frameChanged, this, &VideoPreviewView::takeFrame);
        takeFrame();
    } else {
        frame_ = QImage();
        emit frameChanged();
    }
}

void VideoPreviewView::takeFrame() {
    if (!player_) return;
    QImage frame = player_->currentFrame();
    if (frame.isNull()) return;  // nothing new (or the player failed): keep the last picture
    frame_ = std::move(frame);
    emit frameChanged();
}
