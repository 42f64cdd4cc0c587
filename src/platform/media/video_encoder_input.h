// VideoEncoderInput: one video input of a MediaWriter: its encoder, the bounded
// queue in front of it, the thread that encodes from the queue, and the pool its
// frames come from and go back to. Producers append from one thread at a time;
// the encoder thread runs from start() until finish or stop.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "platform/media/media_muxer.h"
#include "platform/media/media_writer.h"
#include "platform/media/video_frame_pool.h"
#include "support/result.h"

class VideoEncoderInput {
public:
    // Opens the encoder and adds its track to the muxer's file.
    static Result<std::unique_ptr<VideoEncoderInput>, MediaError> create(const VideoInputSettings& settings,
                                                                         MediaMuxer& muxer);
    ~VideoEncoderInput();

    const VideoInputSettings& settings() const { return settings_; }

    // Starts the encoder thread; frames appended before are waiting in the queue.
    void start();
    // Room in the queue (by count and by time) and not finished.
    bool isReady() const;
    // Room for a frame at `ticks` (1/600 s), by count and by time, and not finished.
    bool isReadyFor(int64_t ticks) const;
    // Waits up to `timeoutMs` for room (or the end), for a frame at `ticks` when given.
    void waitForRoom(int timeoutMs, std::optional<int64_t> ticks = std::nullopt) const;
    // A pooled frame of the given size and format for the caller to fill.
    VideoFrame takeFrame(int width, int height, PixelFormat format) { return pool_.take(width, height, format); }
    // Queues a frame at `ticks` (1/600 s); false when finished, full, more than
    // maxQueuedSeconds after the oldest waiting frame, or not after the last frame's tick.
    bool append(VideoFrame&& frame, int64_t ticks);
    // No more frames: the thread drains the queue, flushes the encoder and ends.
    void markFinished();
    // Ends the thread and joins it; `cancel` leaves queued frames unencoded.
    void stopThread(bool cancel);

    int64_t encodedFrameCount() const { return encodedFrames_.load(); }

private:
    VideoEncoderInput(const VideoInputSettings& settings, MediaMuxer& muxer);
    // Adds the track the opened encoder's packets go to.
    Result<void, MediaError> addTrack();
    void run();
    // Whether the queue has room for a frame at `ticks` (any time when none is given).
    bool hasRoom(std::optional<int64_t> ticks) const;  // under mutex_

    struct Item {
        VideoFrame frame;
        int64_t ptsTicks = 0;
    };

    VideoInputSettings settings_;
    MediaMuxer& muxer_;
    AvCodecContextPtr codec_;
    AVStream* stream_ = nullptr;
    VideoFramePool pool_;

    std::thread thread_;
    mutable std::mutex mutex_;
    mutable std::condition_variable wake_;
    std::deque<Item> queue_;
    bool finished_ = false;  // no more frames will come
    bool stop_ = false;      // leave at once (cancel)
    int64_t lastQueuedTicks_ = INT64_MIN;
    int64_t maxQueuedTicks_ = 0;  // maxQueuedSeconds in ticks; 0 for no bound by time
    std::atomic<int64_t> encodedFrames_{0};
};
