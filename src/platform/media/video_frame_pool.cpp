#include "platform/media/video_frame_pool.h"

VideoFrame VideoFramePool::take(int width, int height, PixelFormat format) {
    {
        std::lock_guard lock(mutex_);
        for (auto it = free_.begin(); it != free_.end(); ++it) {
            if (it->width() == width && it->height() == height && it->format() == format) {
                VideoFrame frame = std::move(*it);
                free_.erase(it);
                return frame;
            }
        }
    }
    return VideoFrame::allocate(width, height, format);
}

void VideoFramePool::give(VideoFrame frame) {
    if (frame.isEmpty()) {
        return;
    }
    std::lock_guard lock(mutex_);
    if (free_.size() < capacity_) {
        free_.push_back(std::move(frame));
    }
}
