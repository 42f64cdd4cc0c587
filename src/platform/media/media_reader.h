// MediaReader: reads one movie file: its tracks, duration and size, decoded
// video frames (optionally converted to a size and pixel format) with seeking,
// and decoded audio as interleaved float samples. One reader serves one thread;
// open two readers to read video and audio of the same file side by side.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "platform/media/media_error.h"
#include "platform/media/readable_video_end.h"
#include "platform/media/video_frame.h"
#include "support/result.h"

struct MediaReaderOptions {
    // Recording files are only ever QuickTime/MPEG-4 on the local disk: a crafted
    // file must not make the demuxer open other files or network URLs.
    bool recordingFileOnly = true;
    // Threads of each decoder; 0 lets libavcodec choose (one per core, frame-threaded).
    // Every decoder thread holds back a frame, so a seek waits for that many frames to
    // decode before its first is out: a reader that seeks while its other threads keep
    // the cores busy is quicker with one or two; one that has the cores to itself
    // (a paused player) is quicker with one per core.
    int decoderThreads = 0;
    // A packet the decoder refuses as damaged is skipped (the picture before it
    // stands in, as in any player) and counted; more than this many in a row, with
    // no frame decoded between them, fail the reading.
    int maxLostPacketsInARow = 30;
    // Decoded pictures of 2 MiB and more on huge pages (see allocateHugePageBuffer),
    // from buffers the reader keeps through seeks, instead of the decoder's
    // zero-filled buffers: a fresh decoder then touches a few pages instead of
    // thousands, which is most of its cost when a reader is opened for one frame or
    // when a pipeline holds dozens of pictures ahead. The pictures are the same.
    bool decodeOnHugePages = false;
    // HEVC pictures are checked against the hash of each that the stream carries
    // (our recordings carry a checksum; MD5 is checked too): a picture that
    // differs, damage its decoder concealed, counts as damaged as one the decoder
    // reports; so does a picture without its hash in a stream whose first
    // pictures carry them, wherever reading starts. A stream without hashes reads
    // as without the check. Costs the reading thread about 0.3 ms a 1080p picture
    // for a checksum, 5 ms for an MD5.
    bool checkPictureHashes = false;
};

struct DecodedVideoFrame {
    // As decoded when that is BGRA or yuv420p in BT.709 limited range; pictures
    // decoded in any other format (4:4:4, 10-bit, RGB...) or colours (full range,
    // BT.601) converted to that yuv420p; or converted as asked. Either way with the
    // colours the stream states (see pictureColoursOf).
    VideoFrame frame;
    double ptsSeconds = 0;
    // The decoder reported this picture damaged (or, with checkPictureHashes, it
    // differs from its hash), or it comes after a damaged picture or a damaged
    // packet that was skipped and before the next key frame: it may show (or
    // stand in for) a broken picture.
    bool damaged = false;
};

struct DecodedAudio {
    std::vector<float> samples;  // interleaved
    int frameCount = 0;
    int sampleRateHz = 0;
    int channelCount = 0;
    double ptsSeconds = 0;
    double durationSeconds() const { return sampleRateHz > 0 ? double(frameCount) / sampleRateHz : 0; }
};

class MediaReader {
public:
    // Largest picture side read (the export's own limit): a larger picture is
    // refused when the file is opened, before any picture is decoded.
    static constexpr int kMaxPictureSide = 8192;

    // Opens a regular file (or a link to one); anything else (a FIFO, a device)
    // is refused with an error that says what it is, before it is ever opened.
    static Result<std::unique_ptr<MediaReader>, MediaError> open(const std::filesystem::path& path,
                                                                 MediaReaderOptions options = {});
    ~MediaReader();
    MediaReader(const MediaReader&) = delete;
    MediaReader& operator=(const MediaReader&) = delete;

    double durationSeconds() const;
    // The video track's own length by the file's index: its start and duration
    // (shorter than durationSeconds() when the sound lasts longer); 0 without video.
    double videoDurationSeconds() const;
    bool hasVideo() const;
    bool hasAudio() const;
    int videoWidth() const;
    int videoHeight() const;
    double videoFrameRate() const;  // average, 0 when unknown
    // The clockwise turn (0, 90, 180 or 270 degrees) with which the video is meant
    // to be shown, from the track's display matrix; 0 without one. Frames are
    // handed out as stored, unturned.
    int videoRotationDegrees() const;
    int audioSampleRateHz() const;
    int audioChannelCount() const;

    // Moves video reading so that the next frame read is the last frame at or
    // before `seconds` (or the first frame when there is none before it). H.264
    // and HEVC pictures that no other picture refers to and that are shown before
    // it are not decoded on the way.
    Result<void, MediaError> seekVideo(double seconds);
    // The first key frame after `seconds` in the file's index, by its decoding time
    // (at or before the time it is shown); +inf when there is none or no index.
    // A reader going forward to a time before it may just decode on instead of seeking.
    double nextVideoKeyframeAfter(double seconds) const;

    // Where the video's pictures stop being in the file, found from its index
    // alone (no packet is read): the time of the first picture whose data the
    // index places past the file's end, as in a file cut short after it was
    // written; +inf when the index places every picture within the file.
    double videoMissingFromSeconds() const;
    // Whether video reading has come to the end of the file with the last picture
    // the index lists read: its pictures then last to the video's length (the
    // last one shown until the track ends, however long after its own time that
    // is). False when the index is not known to the end or the file was cut short.
    bool videoReadToItsLastPacket() const;

    // Where the good pictures end, found by decoding the last second or so before
    // the length the file's index gives (a movie cut short, or with damaged data
    // that stopped the index, shows there). Damage that lasts to the last picture
    // ends them at its first lost or damaged picture, also one shown before that
    // second. Damage followed by whole pictures, and damage earlier in the file, is
    // no end: it is found only by decoding it.
    // Leaves video reading at that end: seek before reading on.
    ReadableVideoEnd probeReadableVideoEnd();
    // The same, asking `goOn` after each picture decoded whether to go on: none
    // when it says no (the check is then left unfinished).
    std::optional<ReadableVideoEnd> probeReadableVideoEnd(const std::function<bool()>& goOn);

    // The next video frame in presentation order, as decoded (see DecodedVideoFrame);
    // none at the end or after a failure (then error() tells which).
    std::optional<DecodedVideoFrame> readVideoFrame();
    // The next video frame converted to the given size and format; `reuse` may
    // hold a frame from an earlier call whose memory is reused.
    std::optional<DecodedVideoFrame> readVideoFrame(int width, int height, PixelFormat format, VideoFrame reuse = {});
    // The frame shown at `seconds` (the last at or before it), converted.
    Result<DecodedVideoFrame, MediaError> frameAt(double seconds, int width, int height, PixelFormat format);

    // The next decoded audio buffer (the audio track's own rate and channels);
    // none at the end or after a failure.
    std::optional<DecodedAudio> readAudio();
    Result<void, MediaError> seekAudio(double seconds);

    // A failure met while reading; none at a clean end.
    std::optional<MediaError> error() const;
    // Damaged packets skipped so far (both tracks).
    int64_t lostPacketCount() const;

    struct Impl;

private:
    MediaReader();
    std::unique_ptr<Impl> impl_;
};
