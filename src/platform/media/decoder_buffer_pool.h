// The picture buffers a video decoder decodes into, pictures of 2 MiB and more on
// huge pages (smaller ones take the decoder's own buffers). libavcodec's own pool
// zeroes each new buffer through small pages: at 1080p hundreds of page faults a
// buffer, dear under virtualisation, and an export's decoder makes a few dozen of
// them while the pipeline holds pictures ahead. Kept for the reader's whole life,
// through seeks. Installed on a codec context with install(); the pool must outlive
// the context. Buffers still held when the pool goes are freed when their last
// holder lets go.
#pragma once

#include <mutex>

#include "platform/media/av_handles.h"

class DecoderBufferPool {
public:
    DecoderBufferPool() = default;
    ~DecoderBufferPool();
    DecoderBufferPool(const DecoderBufferPool&) = delete;
    DecoderBufferPool& operator=(const DecoderBufferPool&) = delete;

    // Makes `codec` (not yet opened) take its video pictures from this pool.
    void install(AVCodecContext* codec);

private:
    static int getBuffer(AVCodecContext* codec, AVFrame* frame, int flags);
    // Fills frame's planes from the pool; false for a picture it does not lay out
    // (small, hardware or paletted), which libavcodec's default then takes.
    bool fill(AVCodecContext* codec, AVFrame* frame);

    std::mutex mutex_;  // the decoder's threads ask for buffers concurrently
    AVBufferPool* pool_ = nullptr;
    // The layout the pool's buffers were made for.
    int width_ = 0;
    int height_ = 0;
    int format_ = -1;
    int linesize_[4] = {};
    size_t offset_[4] = {};  // of each plane in a buffer
    size_t size_ = 0;
};
