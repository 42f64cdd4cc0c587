// MediaMuxer: the output side of a MediaWriter: the format context and the lock
// its packets are written under, the writer's status and its first failure.
// Encoder inputs hand it frames to encode; any thread may write through it.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <map>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "platform/media/av_handles.h"
#include "platform/media/media_error.h"
#include "platform/media/media_writer.h"

// The output context owns its I/O context only once startWriting opened it.
struct OutputContextDeleter {
    void operator()(AVFormatContext* f) const {
        if (f->pb && !(f->oformat->flags & AVFMT_NOFILE)) {
            avio_closep(&f->pb);
        }
        avformat_free_context(f);
    }
};
using OutputContextPtr = std::unique_ptr<AVFormatContext, OutputContextDeleter>;

class MediaMuxer {
public:
    explicit MediaMuxer(OutputContextPtr output) : output_(std::move(output)) {}

    AVFormatContext* context() { return output_.get(); }
    bool needsGlobalHeader() const { return output_->oformat->flags & AVFMT_GLOBALHEADER; }

    // Opens `path` (created owner-only first when asked) and writes the header,
    // of a fragmented movie when asked. `picturesInOrder`: no video track shows
    // pictures out of their decoding order.
    Result<void, MediaError> open(const std::filesystem::path& path, const MediaWriterOptions& options, bool hasVideo,
                                  bool picturesInOrder);
    bool headerWritten() const { return headerWritten_; }
    // Writes the trailer and closes the file; failures go to failWith.
    void finish();
    // Status becomes cancelled (false when it was already completed or cancelled);
    // no packet is written after it.
    bool cancel();
    // Closes the file as it is, after a cancel.
    void closeAfterCancel();

    // Sends one frame (or, with none, the flush signal) and writes every packet
    // it yields; false (and the writer failed) on any error. `decodedAsShown`:
    // each packet is decoded at its presentation time, whatever decoding time the
    // encoder gave it.
    bool encode(AVCodecContext* codec, AVStream* stream, AVFrame* frame, AVPacket* packet, bool decodedAsShown = false);

    MediaWriterStatus status() const { return status_.load(); }
    void setStatus(MediaWriterStatus status) { status_.store(status); }
    bool isWriting() const { return status_.load() == MediaWriterStatus::writing; }
    // Records the first failure; the status becomes failed.
    void failWith(const std::string& message);
    std::optional<MediaError> error() const;

    // Longest fragment of a fragmented movie: a kill loses the fragment being
    // written, so this bounds what it loses beyond the encoder's own delay. Only
    // where every picture is decoded at its own time may a fragment end between
    // key frames: with pictures reordered, a fragment cut off by a kill could
    // leave one shown before a picture it depends on that is lost.
    static constexpr int64_t kMaxFragmentMicroseconds = 250'000;
    static constexpr int64_t kMaxReorderedFragmentMicroseconds = 1'000'000;

private:
    // A video track's last packet so far and the end of its last picture shown.
    struct HeldPicture {
        AvPacketPtr packet;
        int64_t shownUntil = INT64_MIN;  // in the stream's time base
        int64_t decodingLead = 0;        // the first picture's time shown less its decoding time
        bool hasLead = false;
    };
    bool write(AVPacket* packet, bool isPicture);
    bool writeHeldPicture(AVStream* stream);
    bool writeToMuxer(AVPacket* packet);  // under muxMutex_
    // Sound timed after the video written so far waits for it (all of it once the
    // video has ended): a fragment cut off by a kill then holds no sound past its
    // pictures. Under muxMutex_.
    bool writeHeldSoundUntil(int64_t microseconds);

    OutputContextPtr output_;
    std::mutex muxMutex_;  // guards the output context once writing started
    std::atomic<MediaWriterStatus> status_{MediaWriterStatus::unknown};
    mutable std::mutex errorMutex_;
    std::optional<MediaError> firstError_;
    bool headerWritten_ = false;
    bool isFragmented_ = false;
    std::map<int, HeldPicture> heldPictures_;  // by stream index, under muxMutex_
    bool hasVideo_ = false;
    std::deque<AvPacketPtr> heldSound_;      // in order, under muxMutex_
    int64_t videoWrittenUntil_ = INT64_MIN;  // microseconds, under muxMutex_
};
