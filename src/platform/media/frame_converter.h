// FrameConverter: converts and scales video frames between the media layer's
// pixel formats, one per thread.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "platform/media/av_handles.h"

class VideoFrame;

// How the values of a YUV or gray picture stand for colours: the matrix between
// YUV and RGB (one of swscale's SWS_CS_* tables) and whether the values span the
// full 0–255 or the limited 16–235 (chroma 16–240) most video uses.
struct PictureColours {
    int swsMatrix = SWS_CS_ITU709;
    bool isFullRange = false;
    bool operator==(const PictureColours&) const = default;
};

// The colours of every yuv420p VideoFrame: BT.709, limited range, as the media
// writer tags its movies. The media reader converts pictures stored otherwise.
inline constexpr PictureColours kVideoFrameColours{SWS_CS_ITU709, false};

// The colours a decoded picture states with its matrix and range tags (BT.601 or
// BT.709, and the other matrices swscale knows). An untagged picture is taken as
// BT.709 limited range, as this program has always taken it and writes its own,
// except that the yuvj formats and gray are full range (their format says so, as
// FFmpeg's own encoders write them). RGB pictures have no matrix or range of their
// own: they come back as kVideoFrameColours with isFullRange set.
PictureColours pictureColoursOf(const AVFrame& frame);

// Converts and scales pictures with cached swscale contexts, one per conversion seen
// (a few at most: a screen and a camera picture alternate on one converter), so
// repeated calls with the same sizes, formats and colours never rebuild a context.
// VideoFrames are converted as kVideoFrameColours; libav frames as pictureColoursOf
// says. Not thread-safe; one per thread.
class FrameConverter {
public:
    // Converts the whole of `src` into `dst` (any size, any of the formats).
    bool convert(const VideoFrame& src, VideoFrame& dst);
    // Converts raw BGRA memory into `dst`.
    bool convertBgra(const uint8_t* bgra, int strideBytes, int width, int height, VideoFrame& dst);
    // Converts any libav frame into `dst`, with the colours it states.
    bool convertAv(const AVFrame& src, VideoFrame& dst);

private:
    // Into `dst`, a BGRA or yuv420p picture with its memory.
    bool run(const uint8_t* const srcData[], const int srcStride[], int srcW, int srcH, AVPixelFormat srcFormat,
             PictureColours srcColours, AVFrame& dst);
    // Source size, format, matrix and range; destination size and format.
    using Key = std::array<int, 8>;
    struct Cached {
        Key key;
        SwsContextPtr context;
    };
    SwsContext* contextFor(const Key& key);
    static constexpr size_t kMaxContexts = 4;
    std::vector<Cached> contexts_;  // most recently used first
    // YUV pictures of another matrix than ours pass through this BGRA picture (see run).
    AvFramePtr matrixScratch_;
};
