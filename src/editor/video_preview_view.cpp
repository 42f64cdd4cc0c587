#include "editor/video_preview_view.h"

#include <QPainter>

VideoPreviewView::VideoPreviewView(QObject* parent) : QObject(parent) {}

void VideoPreviewView::setPlayer(MediaPlayer* player) {
    if (player_ == player) return;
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

void VideoPreviewView::setVideoGravity(VideoGravity gravity) {
    if (gravity_ == gravity) return;
    gravity_ = gravity;
    emit frameChanged();
}

void VideoPreviewView::takeFrame() {
    if (!player_) return;
    QImage frame = player_->currentFrame();
    if (frame.isNull()) return;  // nothing new (or the player failed): keep the last picture
    frame_ = std::move(frame);
    emit frameChanged();
}

QRectF VideoPreviewView::placedRect(QSizeF pictureSize, const QRectF& bounds, VideoGravity gravity) {
    if (pictureSize.isEmpty() || bounds.isEmpty()) return {};
    const QSizeF size = pictureSize.scaled(bounds.size(), gravity == VideoGravity::resizeAspect
                                                              ? Qt::KeepAspectRatio
                                                              : Qt::KeepAspectRatioByExpanding);
    return QRectF(bounds.center().x() - size.width() / 2, bounds.center().y() - size.height() / 2, size.width(),
                  size.height());
}

void VideoPreviewView::paint(QPainter& painter, const QRectF& bounds) const {
    if (frame_.isNull()) return;
    const QRectF target = placedRect(QSizeF(frame_.size()) / frame_.devicePixelRatio(), bounds, gravity_);
    painter.save();
    painter.setClipRect(bounds, Qt::IntersectClip);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(target, frame_);
    painter.restore();
}
