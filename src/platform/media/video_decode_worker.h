// VideoDecodeWorker: the decode thread of one player. It opens the file, goes to
// the frame a seek asks for and, while playing, decodes the frames after it into
// a short queue. Once the player has taken the open result and the first picture,
// it checks where the pictures really end (a second reader decodes the end of the
// file), serving seeks and playback between that reader's pictures. Frames come
// out converted to BGRA in pooled VideoFrames, each wrapped in a QImage that gives
// its frame back to the pool when the last copy of the image goes. Owned by the
// player; the destructor joins the thread.
#pragma once

#include <QImage>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>

#include "platform/media/media_error.h"
#include "platform/media/readable_video_end.h"
#include "platform/worker_thread.h"
#include "support/result.h"

struct DecodedFramePool;

struct OpenedVideo {
    // As far as the file's index places pictures within the file; the end check
    // (takeVideoEnd) may find them ending sooner.
    double durationSeconds = 0;
    int width = 0;
    int height = 0;
    double frameRate = 0;  // 0 when unknown
};

struct DecodedPicture {
    QImage image;  // Format_RGB32 over a pooled frame
    double ptsSeconds = 0;
    uint64_t serial = 0;        // of the seek this frame follows
    bool isSeekResult = false;  // the frame shown at the seek's target
};

class VideoDecodeWorker {
public:
    // `notify` is called on the worker thread whenever something new can be
    // taken (the open result, a frame); it must only post work elsewhere.
    explicit VideoDecodeWorker(std::function<void()> notify);
    ~VideoDecodeWorker();
    VideoDecodeWorker(const VideoDecodeWorker&) = delete;
    VideoDecodeWorker& operator=(const VideoDecodeWorker&) = delete;

    // Frames decoded ahead while playing.
    static constexpr int kQueueCapacity = 6;

    // Opens `path`; with `checkEnd`, the end of its pictures is checked after the
    // open and the first seek are answered.
    void open(const std::filesystem::path& path, bool checkEnd = true);
    // Goes to the last frame at or before `fileSeconds` (the first frame when
    // there is none before it). Frames of earlier seeks still queued are
    // dropped at once; a seek not yet started is replaced.
    void seek(double fileSeconds, uint64_t serial);
    // While playing, the frames after the sought one are decoded ahead.
    void setPlaying(bool playing);

    // The open result, once, when it is there.
    std::optional<Result<OpenedVideo, MediaError>> takeOpenResult();
    // Where the opened file's pictures end (MediaReader::probeReadableVideoEnd),
    // once, when the check is done; after the open result.
    std::optional<ReadableVideoEnd> takeVideoEnd();
    // The seek result of `serial`, when decoded.
    std::optional<DecodedPicture> takeSeekResult(uint64_t serial);
    // Takes every queued frame of `serial` due at `fileSeconds`; returns the last
    // of them and how many before it were never shown.
    std::optional<DecodedPicture> takeDue(uint64_t serial, double fileSeconds, int* skipped);
    // The time of the next queued frame of `serial`.
    std::optional<double> nextPts(uint64_t serial) const;
    // The newest queued time of `serial`, or none.
    std::optional<double> lastQueuedPts(uint64_t serial) const;
    // True when the decoder reached the end of the file for `serial`.
    bool reachedEnd(uint64_t serial) const;

private:
    struct Decoder;
    // What the thread does next: open a file, go to a seek's frame, check where
    // the opened file's pictures end, or decode the frame after the last one while
    // playing.
    struct Step {
        enum class Kind { open, seek, checkEnd, play };
        Kind kind = Kind::play;
        std::filesystem::path path;  // open
        double target = 0;           // seek
        uint64_t serial = 0;         // seek, play
    };

    void run();
    void runStep(Decoder& decoder, const Step& step);
    // Under the worker's lock. While the end is checked, only seeks and playback.
    std::optional<Step> takeStep(bool checkingEnd = false);
    void openFile(Decoder& decoder, const std::filesystem::path& path);
    void seekTo(Decoder& decoder, double target, uint64_t serial);
    void checkEnd(Decoder& decoder);
    void decodeAhead(Decoder& decoder, uint64_t serial);

    std::function<void()> notify_;
    std::shared_ptr<DecodedFramePool> pool_;

    // Shared with the thread, under the worker's lock.
    std::optional<std::filesystem::path> openPath_;
    bool checksEnd_ = true;         // of the open asked for
    bool endCheckPending_ = false;  // the opened file's end is to be checked
    std::optional<std::pair<double, uint64_t>> seek_;
    bool playing_ = false;
    bool canDecodeAhead_ = false;  // a seek has positioned the decoder and it is not at the end
    uint64_t serial_ = 0;          // of the latest seek asked for
    bool endReached_ = false;
    std::optional<Result<OpenedVideo, MediaError>> openResult_;
    std::optional<ReadableVideoEnd> videoEnd_;
    std::deque<DecodedPicture> frames_;

    WorkerThread worker_;  // last: stops and joins before everything above goes
};
