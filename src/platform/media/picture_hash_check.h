// PictureHashCheck: checks each decoded HEVC picture against the hash its stream
// carries of it (a decoded-picture-hash SEI message): a checksum, as our
// recordings are written (libx265 hash=3), or an MD5 (hash=1). FFmpeg's HEVC
// decoder conceals damaged data without a word (with err_detect crccheck it only
// logs an MD5 mismatch, and checks no checksum), so a picture that differs from
// its hash is the one sign of it. Owned by a reader's video decoder and used on
// the reader's thread.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/md5.h>
}

class PictureHashCheck {
public:
    // For a stream of `par`: only HEVC as QuickTime stores it (length-prefixed)
    // is checked; for any other stream the check passes every picture.
    explicit PictureHashCheck(const AVCodecParameters& par);
    ~PictureHashCheck();
    PictureHashCheck(const PictureHashCheck&) = delete;
    PictureHashCheck& operator=(const PictureHashCheck&) = delete;

    // Sets the decoder up before it is opened: its pictures come out uncropped
    // (the hash covers the whole decoded picture), and check() crops them.
    void prepareDecoder(AVCodecContext& codec);
    // Whether the check has yet to learn that the stream carries hashes: an HEVC
    // stream in which none has been seen so far.
    bool learnsFromStreamStart() const { return active_ && !streamHasHashes_; }
    // Looks at one of the stream's first packets (`size` bytes as the file stores
    // it) before any is decoded: a hash in it shows that the stream carries them,
    // so that a packet read without one, wherever reading starts, gives a damaged
    // picture. True once the stream is known to carry hashes.
    bool noteStreamStart(const uint8_t* data, int size);
    // Notes the hash the packet about to be sent to the decoder carries. Once
    // the stream has shown hashes (at its start, or in a packet noted here), a
    // packet without one (its hash lost with its data) gives a damaged picture.
    void notePacket(const AVPacket& packet);
    // Sets `damaged` when the decoded picture differs from its hash (not when
    // the stream carries none, or the picture's packet was not noted), then crops
    // the picture as the decoder would have; an AVERROR when it cannot be cropped.
    int checkAndCrop(AVFrame& frame, bool& damaged);
    // Forgets the packets noted (after a seek, before the decoder is flushed).
    void forgetPackets() { noted_.clear(); }

private:
    static constexpr int kMaxPlanes = 3;
    enum class Kind { md5, checksum };
    using Digest = std::array<uint8_t, 16>;  // an MD5, or a checksum in its first 4 bytes
    struct Noted {
        int64_t pts = 0;
        int planes = 0;  // hashed planes; 0: the packet carried no hash
        Kind kind = Kind::checksum;
        std::array<Digest, kMaxPlanes> digest{};
    };

    // The hashes of a packet's decoded-picture-hash message; planes 0 when it has none.
    Noted hashesOf(const uint8_t* data, int size);
    // Whether one of the messages of an SEI unit's payload (without emulation
    // prevention) is a picture hash; then `noted` holds its hashes.
    static bool readHashMessage(const std::vector<uint8_t>& sei, Noted& noted);
    bool matches(const AVFrame& frame, const Noted& noted);
    // The picture checksum of one plane of w × h samples.
    uint32_t checksumOf(const uint8_t* data, int linesize, int w, int h, int bytesPerSample);

    bool active_ = false;
    int cropFlags_ = 0;
    int lengthSize_ = 4;
    bool streamHasHashes_ = false;
    std::vector<Noted> noted_;          // packets sent whose picture has not come out yet, oldest first
    std::vector<uint8_t> payload_;      // a message's bytes without emulation prevention
    std::vector<uint8_t> columnMasks_;  // the checksum's mask of each column
    struct Md5Free {
        void operator()(AVMD5* md5) const { av_free(md5); }
    };
    std::unique_ptr<AVMD5, Md5Free> md5_;
};
