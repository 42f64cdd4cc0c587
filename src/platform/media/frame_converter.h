// FrameConverter: converts and scales video frames between the media layer's
// pixel formats, one per thread.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "platform/media/av_handles.h"

class VideoFrame;

// Converts and scales pictures with cached swscale contexts, one per conversion seen
// (a few at most: a screen and a camera picture alternate on one converter), so
// repeated calls with the same sizes and formats never rebuild a context. YUV is taken as BT.709 limited range, the
// colours the media writer tags its files with. Not thread-safe; one per thread.
class FrameConverter {
public:
    // Converts the whole of `src` into `dst` (any size, any of the formats).
    bool convert(const VideoFrame& src, VideoFrame& dst);
    // Converts raw BGRA memory into `dst`.
    bool convertBgra(const uint8_t* bgra, int strideBytes, int width, int height, VideoFrame& dst);
    // Converts any libav frame into `dst`.
    bool convertAv(const AVFrame& src, VideoFrame& dst);

private:
    bool run(const uint8_t* const srcData[], const int srcStride[], int srcW, int srcH, AVPixelFormat srcFormat,
             VideoFrame& dst);
    using Key = std::array<int, 6>;  // source size and format, destination size and format
    struct Cached {
        Key key;
        SwsContextPtr context;
    };
    SwsContext* contextFor(const Key& key);
    static constexpr size_t kMaxContexts = 4;
    std::vector<Cached> contexts_;  // most recently used first
};
