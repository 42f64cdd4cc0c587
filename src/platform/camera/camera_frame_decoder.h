// CameraFrameDecoder: turns the raw frames of a camera (YUYV or Motion-JPEG)
// into BGRA pictures mirrored left to right, as a person sees themselves in a
// mirror. Keeps its decoder, scaler and picture between calls; one per thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/camera/camera_frame_source.h"
#include "platform/media/av_handles.h"
#include "support/result.h"

struct BgraPicture {
    const uint8_t* data = nullptr;
    int width = 0;
    int height = 0;
    int bytesPerRow = 0;
};

class CameraFrameDecoder {
public:
    // The picture stays valid until the next call.
    Result<BgraPicture, std::string> decodeMirrored(const CameraPacket& packet);

private:
    Result<void, std::string> scaleToBgra(const uint8_t* const planes[], const int strides[], AVPixelFormat format,
                                          int width, int height);

    AvCodecContextPtr jpegDecoder_;
    AvPacketPtr jpegPacket_;
    AvFramePtr jpegFrame_;
    SwsContext* scaler_ = nullptr;  // owned; sws_getCachedContext replaces it in place
    SwsContextPtr scalerOwner_;
    std::vector<uint8_t> pixels_;
    int width_ = 0;
    int height_ = 0;
};
