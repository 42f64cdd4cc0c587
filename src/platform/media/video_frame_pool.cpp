/*
 * Keeps frames for reuse, matched on exact width, height and format, and counts frames out so the
 * kept list may grow to the most ever out at once.
 */
#include "platform/media/video_frame_pool.h"

#include <algorithm>

VideoFrame VideoFramePool::take(int width, int height, PixelFormat format) {
    {
        std::lock_guard lock(mutex_);
        peak_ = std::max(peak_, ++out_);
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
    std::lock_guard lock(mutex_);
    out_ -= std::min<size_t>(out_, 1);  // frames made elsewhere may be given too
    // Capacity 4 with a peak of 30 frames out keeps up to 30; empty frames are never kept.
    if (!frame.isEmpty() && free_.size() < std::max(capacity_, peak_)) {
        free_.push_back(std::move(frame));
    }
}
