// VideoFramePool: frames kept for reuse, so a steady stream of pictures (an
// encoder's input, an export's decoded pictures) allocates no frame memory once
// it runs. Any thread may take and give; a frame is handed out to one holder.
#pragma once

#include <cstddef>
#include <mutex>
#include <vector>

#include "platform/media/video_frame.h"

class VideoFramePool {
public:
    // Keeps at most `capacity` frames, or as many as its users once held at the same
    // time when that is more (an export holds dozens of encoder frames in flight, and
    // a pool smaller than that frees and allocates a frame for nearly every picture);
    // more given back are freed.
    explicit VideoFramePool(size_t capacity) : capacity_(capacity) {}

    // A kept frame of this size and format, or a newly allocated one (empty when
    // the allocation fails). Its pixels are whatever they were.
    VideoFrame take(int width, int height, PixelFormat format);
    // Keeps `frame` for a later take while there is room.
    void give(VideoFrame frame);

private:
    const size_t capacity_;
    std::mutex mutex_;
    std::vector<VideoFrame> free_;
    size_t out_ = 0;   // taken and not given back
    size_t peak_ = 0;  // the most out at once
};
