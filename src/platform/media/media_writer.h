// MediaWriter: writes one QuickTime (.mov) or MPEG-4 (.mp4) file from video
// frames and audio samples. Each video input encodes on its own thread behind a
// bounded queue; audio is resampled and encoded as it is appended. Owned by the
// service that records or exports; one thread appends to an input at a time.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "platform/media/media_error.h"
#include "platform/media/video_frame.h"
#include "support/result.h"

enum class MediaFileType { quickTimeMovie, mpeg4 };

enum class VideoCodec {
    hevc,  // libx265, tagged hvc1, yuv420p
    h264,  // libx264, yuv420p
};

enum class AudioSampleFormat {
    float32,  // interleaved 32-bit float
    int16,    // interleaved signed 16-bit
};

// Numbers as the recording and export logs print them.
enum class MediaWriterStatus { unknown = 0, writing = 1, completed = 2, failed = 3, cancelled = 4 };

struct VideoInputSettings {
    VideoCodec codec = VideoCodec::hevc;
    int width = 0;  // encoded size; frames of another size are scaled to it
    int height = 0;
    int64_t averageBitRate = 10'000'000;  // bit/s
    double expectedFrameRate = 60;
    // The encoder's speed preset; empty takes the writer's default for the codec.
    std::string encoderPreset;
    // Frames that may wait for the encoder; when all are taken the input is not
    // ready for more.
    int queueCapacity = 8;
    // Longest time between key frames; 0 leaves it to the encoder (seconds apart).
    // A player seeking to a frame decodes from the key frame before it.
    double keyframeIntervalSeconds = 0;
    // Whether the encoder may show pictures out of their decoding order (B-frames).
    // Without them every picture is decoded at its own time, so a movie written in
    // fragments, whose track lasts from its first decoding time to its last, lasts
    // exactly as long as its pictures are shown, however unevenly they came.
    bool reorderedPictures = true;
    // Longest span of frame times the queue may hold, from the oldest waiting frame
    // to a new one; a frame that would make it longer is refused (dropped by its
    // producer), so that the encoder never falls further behind the frames offered
    // than this. 0 bounds the queue by queueCapacity alone.
    double maxQueuedSeconds = 0;
    // HEVC only: the stream carries a hash of every picture (a decoded-picture-hash
    // message), by which a reader tells a picture its decoder concealed damage in
    // (MediaReaderOptions::checkPictureHashes). The hash is the picture checksum
    // (libx265 hash=3). MD5 (hash=1), which FFmpeg's own crccheck would verify,
    // costs 5.4 to 6.1 ms of CPU to check a 1080p picture (export_bench's
    // stage_picture_check_ms; the export's CPU grew 8 %), and libx265 13 % more CPU
    // to write; the checksum costs 0.13 to 0.5 ms to check, and libx265 6 % more.
    bool pictureHashes = false;
};

struct AudioInputSettings {
    int sampleRateHz = 44100;  // of the encoded AAC stream
    int channelCount = 1;
    int64_t bitRate = 128'000;
};

struct MediaWriterOptions {
    bool ownerOnly = false;  // create the file with mode 0600
    // Writes the movie as a run of fragments (QuickTime and MPEG-4), each a key
    // frame interval long and never over a quarter second, handed to the system as soon
    // as it is complete: a process killed while writing leaves a file that reads
    // up to its last whole fragment. A finished file reads, seeks and decodes as
    // fast as one written in one piece (it ends with an index of its fragments).
    bool fragmented = false;
};

class MediaWriter {
public:
    // Creates the writer for a new file at `path` (created at startWriting).
    static Result<std::unique_ptr<MediaWriter>, MediaError> create(const std::filesystem::path& path,
                                                                   MediaFileType type, MediaWriterOptions options = {});
    // Cancels an unfinished file and joins the encoder threads.
    ~MediaWriter();
    MediaWriter(const MediaWriter&) = delete;
    MediaWriter& operator=(const MediaWriter&) = delete;

    // Inputs are added before startWriting; each returns the input's number.
    Result<int, MediaError> addVideoInput(const VideoInputSettings& settings);
    Result<int, MediaError> addAudioInput(const AudioInputSettings& settings);

    // Opens the file, writes the header and starts the encoder threads.
    Result<void, MediaError> startWriting();
    // Source time that becomes time zero of the file; samples before it are dropped.
    void startSession(double atSourceTime);

    // True while the input can take another frame or buffer without blocking.
    bool isReadyForMoreMediaData(int input) const;
    // Waits up to `timeoutMs` for the input to become ready (a video input's
    // encoder taking a frame); returns isReadyForMoreMediaData.
    bool waitUntilReady(int input, int timeoutMs) const;
    // Waits up to `timeoutMs` for a video input to have room for a frame at
    // `ptsSeconds` (its queue's span of times included); returns whether it has.
    bool waitUntilReadyFor(int input, double ptsSeconds, int timeoutMs) const;

    // Video, copying path: BGRA pixels are copied into a pooled frame and encoded
    // on the input's thread. Returns false (the frame is dropped) when the input
    // is not ready, is finished, or the writer has failed.
    bool appendPixelBuffer(int input, const uint8_t* bgra, int strideBytes, int width, int height, double ptsSeconds);
    // Video, zero-copy path: a pooled frame of the encoder's size and pixel format
    // (yuv420p) for the caller to fill, then handed over with appendVideoFrame.
    // A frame of another format or size is converted on the encoder thread.
    VideoFrame makeVideoFrame(int input);
    bool appendVideoFrame(int input, VideoFrame&& frame, double ptsSeconds);

    // Audio: interleaved samples at any rate and channel count, resampled to the
    // input's settings. Samples are laid one after another: a buffer that starts
    // after the audio already written is preceded by silence, one that overlaps it
    // loses its overlapping start.
    bool appendAudioSamples(int input, const void* interleaved, int frameCount, AudioSampleFormat format,
                            int sampleRateHz, int channelCount, double ptsSeconds);

    // No more data for this input; its encoder is flushed.
    void markAsFinished(int input);
    // Marks every input finished, flushes the encoders, writes the trailer and
    // closes the file. Any failure of the whole writing (open, header, a packet,
    // the trailer) is returned here.
    Result<void, MediaError> finishWriting();
    // Stops encoding and closes the file as it is; status becomes cancelled.
    void cancelWriting();
    // For work whose result is no longer wanted; unlike the rest, callable from any
    // thread while the owner appends or finishes. The status becomes cancelled: the
    // encoders stop at the next picture they give out and leave what waits
    // unencoded, appends fail, and the owner's finishWriting fails and closes the
    // file as it is written so far.
    void abandon();

    MediaWriterStatus status() const;
    // The first failure, once the status is failed.
    std::optional<MediaError> error() const;

    // Number of video frames handed to the encoder so far (for tests and logs).
    int64_t encodedVideoFrameCount(int input) const;

    // Media times are counted in 1/600 s.
    static constexpr int kTimeScale = 600;

    struct Impl;

private:
    MediaWriter();
    std::unique_ptr<Impl> impl_;
};
