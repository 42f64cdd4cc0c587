#include "platform/media/media_reader.h"

#include <cmath>
#include <algorithm>
#include <deque>
#include <limits>
#include <optional>
#include <string>
#include <vector>

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/display.h>
#include <libavutil/pixdesc.h>
}

#include "platform/media/decoder_buffer_pool.h"
#include "platform/media/nal_units.h"
#include "platform/media/picture_hash_check.h"
#include "support/regular_file.h"

namespace {

// The tick of a stream's time base `base` (seconds a tick) at or before `seconds`.
// A time read from the file (a tick times base) may come back from the division a
// hair under its own tick: the slack keeps it on that tick.
int64_t tickAtOrBefore(double seconds, double base) { return static_cast<int64_t>(std::floor(seconds / base + 1e-6)); }

// One decoded stream of the file.
struct StreamDecoder {
    int index = -1;
    AVStream* stream = nullptr;
    AvCodecContextPtr codec;
    bool inputEnded = false;        // no more packets for it
    bool decoderEnded = false;      // the decoder has given its last frame
    bool drainAsked = false;        // the end of input was sent to the decoder
    double nextPts = 0;             // where the next frame starts when it carries no time
    int64_t lostPackets = 0;        // packets the decoder could not decode, skipped
    int lostInARow = 0;             // of them, since the last decoded frame
    int64_t lastReadPosition = -1;  // in the file, of the last packet read since opening or seeking
    // Damage met (a packet skipped, one the file holds only in part, or a picture
    // its decoder reported damaged): the earliest and the latest time of a lost or
    // damaged picture, until a key frame shown after the latest (every picture up
    // to it may refer to what was lost); and a loss whose picture is not known
    // (reported late by a threaded decoder), which counts from the next frame out
    // and may be of any packet sent so far.
    static constexpr int64_t kNoLoss = std::numeric_limits<int64_t>::max();
    int64_t lostFromPts = kNoLoss;
    int64_t lostToPts = std::numeric_limits<int64_t>::min();
    bool lostUnplaced = false;
    int64_t sentMaxPts = std::numeric_limits<int64_t>::min();  // of the packets sent since opening or seeking
    bool lastFrameDamaged = false;                             // of the frame decodeNext gave last
    std::optional<PictureHashCheck> hashes;                    // pictures checked against their stream's hashes
    // Of that frame when damaged: the time of the earliest picture whose loss or
    // damage it may show (its own, or one lost before it); none when not known.
    int64_t lastFrameDamagedFromPts = AV_NOPTS_VALUE;

    void noteDamage(int64_t pts) {
        if (pts == AV_NOPTS_VALUE) {
            lostUnplaced = true;
            lostToPts = std::max(lostToPts, sentMaxPts);
        } else {
            lostFromPts = std::min(lostFromPts, pts);
            lostToPts = std::max(lostToPts, pts);
        }
    }
    void forgetDamage() {
        lostFromPts = kNoLoss;
        lostToPts = std::numeric_limits<int64_t>::min();
        lostUnplaced = false;
    }
    // Whether the frame just decoded may show damage, or stand in for a lost
    // picture before it; moves the state past it.
    bool takeFrameDamage(const AVFrame& frame) {
#ifdef AV_FRAME_FLAG_KEY
        const bool keyFrame = (frame.flags & AV_FRAME_FLAG_KEY) != 0;
#else
        const bool keyFrame = frame.key_frame != 0;
#endif
        const int64_t pts = frame.best_effort_timestamp;
        if (lostUnplaced && pts != AV_NOPTS_VALUE) {
            // At the latest from this frame on.
            lostFromPts = std::min(lostFromPts, pts);
            lostToPts = std::max(lostToPts, pts);
        }
        const bool afterLoss = pts != AV_NOPTS_VALUE && pts >= lostFromPts;
        // Only a key frame shown after the latest lost picture is whole, and starts
        // whole ones again: after one shown before it, the pictures still refer to it.
        const bool refreshes = keyFrame && afterLoss && pts > lostToPts && !lostUnplaced;
        const bool reported = frame.decode_error_flags != 0 || (frame.flags & AV_FRAME_FLAG_CORRUPT) != 0;
        const bool damaged = reported || lostUnplaced || (afterLoss && !refreshes);
        lastFrameDamagedFromPts = afterLoss && !refreshes ? std::min(lostFromPts, pts) : pts;
        lostUnplaced = false;
        if (refreshes) {
            forgetDamage();
        }
        if (reported) {
            // The pictures after it up to the next key frame may be predicted from
            // it: their decoder reports nothing, yet they show its damage.
            noteDamage(pts);
        }
        return damaged;
    }
};

// Whether decoded pictures in `format` can be handed out: as they are (yuv420p,
// BGRA) or converted by swscale; a picture held in a graphics card's memory cannot.
bool convertiblePixelFormat(int format) {
    const auto f = static_cast<AVPixelFormat>(format);
    const AVPixFmtDescriptor* descriptor = av_pix_fmt_desc_get(f);
    return f == AV_PIX_FMT_YUV420P || f == AV_PIX_FMT_BGRA ||
           (descriptor && !(descriptor->flags & AV_PIX_FMT_FLAG_HWACCEL) && sws_isSupportedInput(f) > 0);
}

std::string unconvertiblePixelFormatText(int format) {
    const char* name = av_get_pix_fmt_name(static_cast<AVPixelFormat>(format));
    return std::string("Could not read the movie file: its pictures are stored as ") +
           (name ? name : "an unknown format") + ", a pixel format this program cannot convert";
}

// Length-prefixed H.264 and HEVC (as QuickTime stores them): a packet holding a
// picture that no other picture is predicted from. Such a picture, shown before
// the one a seek goes to, need not be decoded at all.
class DisposablePictures {
public:
    explicit DisposablePictures(const AVCodecParameters& par) {
        const uint8_t* extra = par.extradata;
        const int size = par.extradata_size;
        // Only the ISO configuration records (version 1); Annex B start codes are left alone.
        if (par.codec_id == AV_CODEC_ID_H264 && size >= 7 && extra[0] == 1) {
            codec_ = AV_CODEC_ID_H264;
            lengthSize_ = (extra[4] & 3) + 1;
        } else if (par.codec_id == AV_CODEC_ID_HEVC && size >= 23 && extra[0] == 1) {
            // A sub-layer non-reference picture may still be referred to by a higher
            // temporal sub-layer: only the highest layer's are disposable, which needs
            // the layer count (0: unknown).
            temporalLayers_ = (extra[21] >> 3) & 7;
            if (temporalLayers_ > 0) {
                codec_ = AV_CODEC_ID_HEVC;
                lengthSize_ = (extra[21] & 3) + 1;
            }
        }
    }

    enum class Kind { other, disposable, skippedLeading };

    // What the packet's picture is. `skippedLeading`: a picture the decoder drops
    // when it starts at the key frame before it (HEVC RASL), whether or not
    // another picture refers to it.
    Kind kindOf(const AVPacket& packet) const {
        if (codec_ == AV_CODEC_ID_NONE || !packet.data) {
            return Kind::other;
        }
        // The first slice of the picture tells; parameter sets and messages before it don't.
        Kind kind = Kind::other;
        forEachNalUnit(packet.data, packet.size, lengthSize_, [&](const uint8_t* nal, uint32_t) {
            if (codec_ == AV_CODEC_ID_H264) {
                const int type = nal[0] & 0x1f;
                if (type >= 1 && type <= 5) {
                    kind = (nal[0] & 0x60) == 0 ? Kind::disposable : Kind::other;  // nal_ref_idc 0
                    return false;
                }
            } else {
                const int type = (nal[0] >> 1) & 0x3f;
                const int temporalId = (nal[1] & 7) - 1;
                if (type < 32) {
                    if (type == 8 || type == 9) {  // RASL_N, RASL_R
                        kind = Kind::skippedLeading;
                        return false;
                    }
                    // TRAIL_N, TSA_N, STSA_N, RADL_N and the reserved non-reference
                    // types: even numbers up to 14.
                    const bool disposable = type <= 14 && type % 2 == 0 && temporalId == temporalLayers_ - 1;
                    kind = disposable ? Kind::disposable : Kind::other;
                    return false;
                }
            }
            return true;
        });
        return kind;
    }

private:
    AVCodecID codec_ = AV_CODEC_ID_NONE;
    int lengthSize_ = 4;
    int temporalLayers_ = 0;
};

}  // namespace

struct MediaReader::Impl {
    AvInputFormatContextPtr format;
    DecoderBufferPool videoBuffers;  // before the decoder that uses it, so it outlives it
    StreamDecoder video;
    StreamDecoder audio;
    AvPacketPtr packet;
    std::optional<MediaError> error;
    // Video frames decoded by a seek and not yet returned, in order.
    struct PendingFrame {
        AvFramePtr frame;
        double pts = 0;
        bool damaged = false;
        double damagedFrom = 0;  // when damaged: where its damage starts (StreamDecoder::lastFrameDamagedFromPts)
    };
    std::deque<PendingFrame> pendingVideo;
    FrameConverter converter;
    SwrContextPtr resampler;
    int resamplerRate = 0;
    int resamplerChannels = 0;
    int resamplerFormat = -1;
    AvFramePtr scratch;
    int decoderThreads = 0;
    int maxLostPacketsInARow = 0;
    bool decodeOnHugePages = false;
    bool checkPictureHashes = false;

    // While seekVideo decodes towards its target: a disposable picture shown
    // before a picture already sent that is at or before the target is never
    // returned, so its packet is not decoded. (Decoding order keeps every
    // picture's references ahead of it; pictures shown before the target are
    // only decoded for the pictures that refer to them.)
    struct SeekSkipping {
        bool active = false;
        int64_t targetPts = 0;                   // the target, in the video's time base (rounded down)
        int64_t latestSentPts = AV_NOPTS_VALUE;  // the latest picture sent, shown at or before the target
    };
    SeekSkipping seekSkipping;
    std::optional<DisposablePictures> disposable;

    // Whether the video packet may go undecoded; a packet that is decoded is noted.
    bool skipsVideoPacket(const AVPacket& p) {
        SeekSkipping& k = seekSkipping;
        if (!k.active || !disposable || p.pts == AV_NOPTS_VALUE || p.pts > k.targetPts) {
            return false;
        }
        const auto kind = disposable->kindOf(p);
        if (kind == DisposablePictures::Kind::disposable && k.latestSentPts != AV_NOPTS_VALUE &&
            p.pts < k.latestSentPts) {
            return true;
        }
        // A picture the decoder may drop shows nothing: it vouches for no time.
        if (kind != DisposablePictures::Kind::skippedLeading &&
            (k.latestSentPts == AV_NOPTS_VALUE || p.pts > k.latestSentPts)) {
            k.latestSentPts = p.pts;
        }
        return false;
    }

    void failWith(std::string message) {
        if (!error) {
            error = MediaError{std::move(message)};
        }
    }

    // Shows the hash check the first packets of the video track, read where the
    // file's index places them, so that it knows before the first packet is read
    // whether the stream carries hashes: a reader that starts at a picture whose
    // hash message was lost (the first key frame's, or the one a seek lands on)
    // then counts that picture as damaged instead of checking nothing until a
    // hashed one comes. Only QuickTime's index gives each packet's own bytes; in
    // other files the check learns from the packets as they are read. Costs a read
    // of the first key frame and a picture or two after it, once per reader.
    void showStreamStart(PictureHashCheck& check, AVStream* stream) {
        // A few packets: a hash lost with the first one's data shows in the next.
        constexpr int kLookedAtPackets = 3;
        // A packet larger than this is not read (an index may claim any size).
        constexpr int kMaxLookedAtBytes = 16 << 20;
        AVIOContext* io = format->pb;
        if (!check.learnsFromStreamStart() || !io || format->iformat != av_find_input_format("mov")) {
            return;
        }
        const int64_t resumeAt = avio_tell(io);
        std::vector<uint8_t> bytes;
        const int count = std::min(kLookedAtPackets, avformat_index_get_entries_count(stream));
        for (int i = 0; i < count; ++i) {
            const AVIndexEntry* entry = avformat_index_get_entry(stream, i);
            if (!entry || entry->pos < 0 || entry->size <= 0 || entry->size > kMaxLookedAtBytes) {
                continue;
            }
            bytes.resize(size_t(entry->size));
            // A packet that cannot be read teaches nothing: the check then learns
            // from the packets as they are read, as in other files.
            if (avio_seek(io, entry->pos, SEEK_SET) < 0) {
                break;
            }
            const int got = avio_read(io, bytes.data(), entry->size);
            if (got > 0 && check.noteStreamStart(bytes.data(), got)) {
                break;
            }
        }
        // The QuickTime demuxer moves the file's reader to each packet it reads
        // (and to each fragment), so where it is left does not matter to it: put
        // back where it was all the same, and a failure to is no loss.
        if (resumeAt >= 0) {
            avio_seek(io, resumeAt, SEEK_SET);
        }
    }

    bool openDecoder(StreamDecoder& s) {
        if (s.codec) {
            return true;
        }
        const AVCodec* decoder = avcodec_find_decoder(s.stream->codecpar->codec_id);
        if (!decoder) {
            failWith("Could not read the movie file: no decoder for its track");
            return false;
        }
        s.codec.reset(avcodec_alloc_context3(decoder));
        if (!s.codec) {
            failWith("Could not read the movie file: out of memory");
            return false;
        }
        int rc = avcodec_parameters_to_context(s.codec.get(), s.stream->codecpar);
        if (rc < 0) {
            failWith(avErrorText("Could not read the movie file", rc));
            return false;
        }
        s.codec->pkt_timebase = s.stream->time_base;
        s.codec->thread_count = std::max(0, decoderThreads);
        if (checkPictureHashes && &s == &video) {
            s.hashes.emplace(*s.stream->codecpar);
            s.hashes->prepareDecoder(*s.codec);
            showStreamStart(*s.hashes, s.stream);
        }
        if (decodeOnHugePages && &s == &video) {
            videoBuffers.install(s.codec.get());
#if FF_API_THREAD_SAFE_CALLBACKS
            // It is: it only hands out buffers, under a lock. This libavcodec still asks
            // before threading frames.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
            s.codec->thread_safe_callbacks = 1;
#pragma GCC diagnostic pop
#endif
        }
        rc = avcodec_open2(s.codec.get(), decoder, nullptr);
        if (rc < 0) {
            failWith(avErrorText("Could not open the decoder", rc));
            s.codec.reset();
            return false;
        }
        return true;
    }

    // A packet the decoder refused as damaged: skipped, as players do, and counted.
    // Only a long stretch of them with no frame between fails the reading: past
    // that the file is damaged, not a packet. A decoder with frame threads reports
    // a packet's damage a few packets later, from whichever call comes next (a
    // packet sent, a frame asked for, the end of input sent): the same rule holds
    // for all three, so a reader fails on the same files with any thread count.
    bool noteLostPacket(StreamDecoder& s, int rc, int64_t pts = AV_NOPTS_VALUE) {
        ++s.lostPackets;
        s.noteDamage(s.codec && s.codec->thread_count == 1 ? pts : AV_NOPTS_VALUE);
        if (++s.lostInARow > maxLostPacketsInARow) {
            failWith(avErrorText(
                "Could not decode the movie file (" + std::to_string(s.lostInARow) + " damaged packets in a row)", rc));
            return false;
        }
        return true;
    }

    // Decodes the next frame of `s` into `out`; false at the end or on failure.
    bool decodeNext(StreamDecoder& s, AVFrame* out) {
        if (s.index < 0 || !openDecoder(s)) {
            return false;
        }
        while (!s.decoderEnded) {
            const int rc = avcodec_receive_frame(s.codec.get(), out);
            if (rc >= 0) {
                return takeDecodedFrame(s, *out);
            }
            if (rc == AVERROR_EOF) {
                s.decoderEnded = true;
                return false;
            }
            if (rc != AVERROR(EAGAIN)) {
                if (!noteLostPacket(s, rc)) {
                    return false;
                }
                continue;
            }
            if (s.inputEnded ? !drainDecoder(s) : !sendNextPacket(s)) {
                return false;
            }
        }
        return false;
    }

    // The frame the decoder of `s` just gave: checked against its hash, cropped,
    // and its damage noted; false when it cannot be cropped (the reader has failed).
    bool takeDecodedFrame(StreamDecoder& s, AVFrame& frame) {
        s.lostInARow = 0;
        if (s.hashes) {
            bool differs = false;
            if (const int cropped = s.hashes->checkAndCrop(frame, differs); cropped < 0) {
                failWith(avErrorText("Could not decode the movie file", cropped));
                return false;
            }
            if (differs) {
                // Damage its decoder concealed: counted as damage it reported.
                frame.decode_error_flags |= FF_DECODE_ERROR_INVALID_BITSTREAM;
            }
        }
        s.lastFrameDamaged = s.takeFrameDamage(frame);
        return true;
    }

    // With no more packets for `s`: tells its decoder so once, after which it
    // gives out the frames it holds. False when the decoder has ended or the
    // reading failed.
    bool drainDecoder(StreamDecoder& s) {
        if (s.drainAsked) {
            s.decoderEnded = true;  // a draining decoder never asks for more
            return false;
        }
        s.drainAsked = true;
        const int rc = avcodec_send_packet(s.codec.get(), nullptr);
        return rc >= 0 || rc == AVERROR_EOF || noteLostPacket(s, rc);
    }

    // Reads packets until one of `s` went into its decoder, or the file ended
    // (then its input has ended); a damaged packet the decoder refuses is skipped.
    // False when the reading failed.
    bool sendNextPacket(StreamDecoder& s) {
        while (readPacketOf(s)) {
            const int64_t pts = packet->pts;
            if (pts != AV_NOPTS_VALUE) {
                s.sentMaxPts = std::max(s.sentMaxPts, pts);
            }
            if (packet->flags & AV_PKT_FLAG_CORRUPT) {
                s.noteDamage(pts);  // the file holds only part of it: decoded as far as it goes
            }
            if (s.hashes) {
                s.hashes->notePacket(*packet);
            }
            const int rc = avcodec_send_packet(s.codec.get(), packet.get());
            av_packet_unref(packet.get());
            if (rc >= 0 || rc == AVERROR(EAGAIN)) {
                return true;
            }
            // A damaged packet: skip it and go on with the next.
            if (!noteLostPacket(s, rc, pts)) {
                return false;
            }
        }
        return true;
    }

    // Reads the file on to the next packet of `s` to decode, into `packet`; false
    // at the end of the file or when it cannot be read (the reader has failed),
    // either way the end of its input. Packets of other tracks, and pictures a
    // seek need not decode, are passed over.
    bool readPacketOf(StreamDecoder& s) {
        while (true) {
            const int rc = av_read_frame(format.get(), packet.get());
            if (rc < 0) {
                if (rc != AVERROR_EOF) {
                    failWith(avErrorText("Could not read the movie file", rc));
                }
                s.inputEnded = true;
                return false;
            }
            if (packet->stream_index == s.index) {
                s.lastReadPosition = packet->pos;
            }
            if (packet->stream_index == s.index && !(&s == &video && skipsVideoPacket(*packet))) {
                return true;
            }
            av_packet_unref(packet.get());
        }
    }

    double ptsOf(StreamDecoder& s, const AVFrame* frame) {
        const int64_t ts = frame->best_effort_timestamp;
        if (ts == AV_NOPTS_VALUE) {
            return s.nextPts;
        }
        return ts * av_q2d(s.stream->time_base);
    }

    // The next video picture as decoded, in presentation order: one a seek holds
    // back first; none at the end or on failure.
    std::optional<PendingFrame> nextVideo() {
        if (!pendingVideo.empty()) {
            PendingFrame pending = std::move(pendingVideo.front());
            pendingVideo.pop_front();
            return pending;
        }
        AvFramePtr frame(av_frame_alloc());
        if (!frame) {
            failWith("Could not decode the movie file: out of memory");
            return std::nullopt;
        }
        if (!decodeNext(video, frame.get())) {
            return std::nullopt;
        }
        return pendingOf(std::move(frame));
    }

    // The video picture decodeNext just gave, with its time and damage.
    PendingFrame pendingOf(AvFramePtr frame) {
        const double pts = ptsOf(video, frame.get());
        video.nextPts = pts;
        const int64_t from = video.lastFrameDamagedFromPts;
        const double damagedFrom = from == AV_NOPTS_VALUE ? pts : std::min(pts, from * av_q2d(video.stream->time_base));
        return PendingFrame{std::move(frame), pts, video.lastFrameDamaged, damagedFrom};
    }

    // Converts a decoded picture, in whatever format its decoder gave, into `out`;
    // false when it cannot (the reader has failed with why).
    bool convertDecoded(const AVFrame& decoded, VideoFrame& out) {
        if (!convertiblePixelFormat(decoded.format)) {
            failWith(unconvertiblePixelFormatText(decoded.format));
            return false;
        }
        if (out.isEmpty() || !converter.convertAv(decoded, out)) {
            failWith("Could not convert a decoded video frame");
            return false;
        }
        return true;
    }

    Result<void, MediaError> seek(StreamDecoder& s, double seconds) {
        if (s.index < 0) {
            return fail(MediaError{"Could not seek: the file has no such track"});
        }
        if (!openDecoder(s)) {
            return fail(*error);
        }
        const int64_t ts = tickAtOrBefore(std::max(0.0, seconds), av_q2d(s.stream->time_base));
        int rc = av_seek_frame(format.get(), s.index, ts, AVSEEK_FLAG_BACKWARD);
        if (rc < 0) {
            // Some files seek only by bytes or not at all: start from the beginning.
            rc = av_seek_frame(format.get(), s.index, 0, AVSEEK_FLAG_BACKWARD | AVSEEK_FLAG_ANY);
            if (rc < 0) {
                return fail(MediaError{avErrorText("Could not seek in the movie file", rc)});
            }
        }
        avcodec_flush_buffers(s.codec.get());
        s.inputEnded = false;
        s.decoderEnded = false;
        s.lastReadPosition = -1;
        s.drainAsked = false;
        s.nextPts = 0;
        s.lostInARow = 0;
        s.forgetDamage();
        if (s.hashes) {
            s.hashes->forgetPackets();
        }
        s.sentMaxPts = std::numeric_limits<int64_t>::min();
        return {};
    }
};

namespace {

// A video track whose picture is larger than kMaxPictureSide on a side, as an
// error; nothing for any other track.
std::optional<MediaError> refusePictureSize(const AVStream* stream) {
    const AVCodecParameters* p = stream->codecpar;
    if (p->codec_type != AVMEDIA_TYPE_VIDEO || (stream->disposition & AV_DISPOSITION_ATTACHED_PIC)) {
        return std::nullopt;
    }
    if (p->width <= MediaReader::kMaxPictureSide && p->height <= MediaReader::kMaxPictureSide) {
        return std::nullopt;
    }
    return MediaError{"Could not read the movie file: its picture is " + std::to_string(p->width) + " × " +
                      std::to_string(p->height) + " pixels, larger than " +
                      std::to_string(MediaReader::kMaxPictureSide) + " on a side"};
}

}  // namespace

MediaReader::MediaReader() : impl_(std::make_unique<Impl>()) {}
MediaReader::~MediaReader() = default;

Result<std::unique_ptr<MediaReader>, MediaError> MediaReader::open(const std::filesystem::path& path,
                                                                   MediaReaderOptions options) {
    // Only a regular file (or a link to one) is a movie: FFmpeg's open of a FIFO or
    // a device would block for good, or read without end.
    if (auto file = openRegularFile(path, kNoFileSizeLimit); !file) {
        return fail(MediaError{"Could not open the movie file: " + file.error()});
    }
    std::unique_ptr<MediaReader> reader(new MediaReader());
    Impl& impl = *reader->impl_;
    impl.packet.reset(av_packet_alloc());
    impl.scratch.reset(av_frame_alloc());
    impl.decoderThreads = options.decoderThreads;
    impl.maxLostPacketsInARow = std::max(0, options.maxLostPacketsInARow);
    impl.decodeOnHugePages = options.decodeOnHugePages;
    impl.checkPictureHashes = options.checkPictureHashes;
    if (!impl.packet || !impl.scratch) {
        return fail(MediaError{"Could not open the movie file: out of memory"});
    }
    AVFormatContext* context = avformat_alloc_context();
    if (!context) {
        return fail(MediaError{"Could not open the movie file: out of memory"});
    }
    AvDictionaryOwner opts;
    const AVInputFormat* forced = nullptr;
    if (options.recordingFileOnly) {
        av_dict_set(&opts.dict, "protocol_whitelist", "file", 0);
        av_dict_set(&opts.dict, "format_whitelist", "mov,mp4,m4a,3gp,3g2,mj2", 0);
        forced = av_find_input_format("mov");
    }
    // The "file:" prefix keeps a path that looks like another protocol a path.
    const std::string url = "file:" + path.string();
    int rc = avformat_open_input(&context, url.c_str(), forced, &opts.dict);
    if (rc < 0) {  // avformat_open_input frees the context on failure
        return fail(MediaError{avErrorText("Could not open the movie file", rc)});
    }
    impl.format.reset(context);
    // The header names each picture's size: one too large is refused before the
    // stream probe below decodes (and allocates) a first picture of it.
    for (unsigned i = 0; i < context->nb_streams; ++i) {
        if (auto refused = refusePictureSize(context->streams[i])) return fail(*refused);
    }
    rc = avformat_find_stream_info(context, nullptr);
    if (rc < 0) {
        return fail(MediaError{avErrorText("Could not read the movie file", rc)});
    }
    rc = av_find_best_stream(context, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (rc >= 0) {
        impl.video.index = rc;
        impl.video.stream = context->streams[rc];
        if (auto refused = refusePictureSize(impl.video.stream)) return fail(*refused);
        // The probe above decoded a first picture: its format is known, and one that
        // cannot be converted is refused now rather than at the first picture read.
        const int pixelFormat = impl.video.stream->codecpar->format;
        if (pixelFormat != AV_PIX_FMT_NONE && !convertiblePixelFormat(pixelFormat)) {
            return fail(MediaError{unconvertiblePixelFormatText(pixelFormat)});
        }
    }
    rc = av_find_best_stream(context, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    if (rc >= 0) {
        impl.audio.index = rc;
        impl.audio.stream = context->streams[rc];
    }
    return reader;
}

double MediaReader::durationSeconds() const {
    const AVFormatContext* f = impl_->format.get();
    if (f->duration != AV_NOPTS_VALUE && f->duration > 0) {
        return double(f->duration) / AV_TIME_BASE;
    }
    double longest = 0;
    for (unsigned i = 0; i < f->nb_streams; ++i) {
        const AVStream* s = f->streams[i];
        if (s->duration != AV_NOPTS_VALUE) {
            longest = std::max(longest, s->duration * av_q2d(s->time_base));
        }
    }
    return longest;
}

double MediaReader::videoDurationSeconds() const {
    if (!hasVideo()) {
        return 0;
    }
    const AVStream* s = impl_->video.stream;
    if (s->duration == AV_NOPTS_VALUE || s->duration <= 0) {
        return durationSeconds();
    }
    const int64_t start = s->start_time != AV_NOPTS_VALUE && s->start_time > 0 ? s->start_time : 0;
    return double(start + s->duration) * av_q2d(s->time_base);
}

bool MediaReader::hasVideo() const { return impl_->video.index >= 0; }
bool MediaReader::hasAudio() const { return impl_->audio.index >= 0; }
int MediaReader::videoWidth() const { return hasVideo() ? impl_->video.stream->codecpar->width : 0; }
int MediaReader::videoHeight() const { return hasVideo() ? impl_->video.stream->codecpar->height : 0; }
double MediaReader::videoFrameRate() const {
    if (!hasVideo()) {
        return 0;
    }
    const AVRational rate = impl_->video.stream->avg_frame_rate;
    return rate.den > 0 ? av_q2d(rate) : 0;
}
int MediaReader::videoRotationDegrees() const {
    if (!hasVideo()) {
        return 0;
    }
    size_t size = 0;
    const uint8_t* matrix = av_stream_get_side_data(impl_->video.stream, AV_PKT_DATA_DISPLAYMATRIX, &size);
    if (!matrix || size < 9 * sizeof(int32_t)) {
        return 0;
    }
    // The matrix turns counter-clockwise by this angle; shown upright means turning back.
    const double counterClockwise = av_display_rotation_get(reinterpret_cast<const int32_t*>(matrix));
    if (!std::isfinite(counterClockwise)) {
        return 0;
    }
    const long quarter = std::lround(-counterClockwise / 90.0);
    return static_cast<int>(((quarter % 4) + 4) % 4) * 90;
}
int MediaReader::audioSampleRateHz() const { return hasAudio() ? impl_->audio.stream->codecpar->sample_rate : 0; }
int MediaReader::audioChannelCount() const {
    return hasAudio() ? impl_->audio.stream->codecpar->ch_layout.nb_channels : 0;
}

std::optional<MediaError> MediaReader::error() const { return impl_->error; }

double MediaReader::nextVideoKeyframeAfter(double seconds) const {
    if (!hasVideo()) {
        return std::numeric_limits<double>::infinity();
    }
    AVStream* stream = impl_->video.stream;
    const double base = av_q2d(stream->time_base);
    const int64_t ts = tickAtOrBefore(seconds, base) + 1;
    // Without AVSEEK_FLAG_BACKWARD: the first key frame entry at or after ts.
    const AVIndexEntry* entry = avformat_index_get_entry_from_timestamp(stream, ts, 0);
    if (!entry) {
        return std::numeric_limits<double>::infinity();
    }
    return entry->timestamp * base;
}

double MediaReader::videoMissingFromSeconds() const {
    double missingFrom = std::numeric_limits<double>::infinity();
    if (!hasVideo()) {
        return missingFrom;
    }
    AVIOContext* io = impl_->format->pb;
    const int64_t fileSize = io ? avio_size(io) : -1;
    if (fileSize <= 0) {
        return missingFrom;
    }
    AVStream* stream = impl_->video.stream;
    const double base = av_q2d(stream->time_base);
    const int count = avformat_index_get_entries_count(stream);
    for (int i = 0; i < count; ++i) {
        const AVIndexEntry* entry = avformat_index_get_entry(stream, i);
        if (entry && entry->pos >= 0 && entry->pos + entry->size > fileSize) {
            missingFrom = std::min(missingFrom, std::max(0.0, entry->timestamp * base));
        }
    }
    return missingFrom;
}

bool MediaReader::videoReadToItsLastPacket() const {
    if (!hasVideo() || !impl_->video.inputEnded || impl_->video.lastReadPosition < 0) {
        return false;
    }
    AVStream* stream = impl_->video.stream;
    const int count = avformat_index_get_entries_count(stream);
    const AVIndexEntry* last = count > 0 ? avformat_index_get_entry(stream, count - 1) : nullptr;
    return last && last->pos == impl_->video.lastReadPosition;
}

int64_t MediaReader::lostPacketCount() const { return impl_->video.lostPackets + impl_->audio.lostPackets; }

Result<void, MediaError> MediaReader::seekVideo(double seconds) {
    Impl& impl = *impl_;
    // The file's index places key frames at their decoding times, which come
    // before their presentation times when frames are reordered: a seek can land
    // on a key frame shown after `seconds`. Then it goes back one key frame.
    double seekAt = seconds;
    for (int attempt = 0;; ++attempt) {
        impl.pendingVideo.clear();
        auto sought = impl.seek(impl.video, seekAt);
        if (!sought) {
            return sought;
        }
        if (!impl.disposable) {
            impl.disposable.emplace(*impl.video.stream->codecpar);
        }
        const double base = av_q2d(impl.video.stream->time_base);
        impl.seekSkipping = {true, tickAtOrBefore(seconds, base), AV_NOPTS_VALUE};
        // Decode forward to the last frame at or before `seconds`; it and the frame
        // after it wait to be read.
        while (true) {
            AvFramePtr frame(av_frame_alloc());
            if (!frame) {
                impl.seekSkipping.active = false;
                return fail(MediaError{"Could not seek in the movie file: out of memory"});
            }
            if (!impl.decodeNext(impl.video, frame.get())) {
                break;
            }
            Impl::PendingFrame decoded = impl.pendingOf(std::move(frame));
            if (decoded.pts > seconds + 1e-9) {
                // The first frame after `seconds`; a frame before it (if any) stays first.
                impl.pendingVideo.push_back(std::move(decoded));
                break;
            }
            impl.pendingVideo.clear();
            impl.pendingVideo.push_back(std::move(decoded));
        }
        impl.seekSkipping.active = false;
        if (impl.error) {
            return fail(*impl.error);
        }
        if (impl.pendingVideo.empty() || impl.pendingVideo.front().pts <= seconds + 1e-9 || seekAt <= 0 ||
            attempt >= 16) {
            return {};
        }
        AVStream* stream = impl.video.stream;
        const AVIndexEntry* landed = avformat_index_get_entry_from_timestamp(
            stream, tickAtOrBefore(std::max(0.0, seekAt), base), AVSEEK_FLAG_BACKWARD);
        if (!landed) {
            return {};  // the first key frame: nothing shows before it
        }
        seekAt = std::min(seekAt - base, (landed->timestamp - 1) * base);
    }
}

std::optional<DecodedVideoFrame> MediaReader::readVideoFrame() {
    Impl& impl = *impl_;
    auto next = impl.nextVideo();
    if (!next) {
        return std::nullopt;
    }
    const AVFrame& decoded = *next->frame;
    if (VideoFrame::canAdopt(decoded)) {
        return DecodedVideoFrame{VideoFrame::adopt(std::move(next->frame)), next->pts, next->damaged};
    }
    // Other decoded formats (4:4:4, 10-bit, RGB...) and colours (full range, BT.601)
    // are handed out as our yuv420p, so that every picture is in the format it states.
    VideoFrame converted = VideoFrame::allocate(decoded.width, decoded.height, PixelFormat::yuv420p);
    if (!impl.convertDecoded(decoded, converted)) {
        return std::nullopt;
    }
    return DecodedVideoFrame{std::move(converted), next->pts, next->damaged};
}

std::optional<DecodedVideoFrame> MediaReader::readVideoFrame(int width, int height, PixelFormat format,
                                                             VideoFrame reuse) {
    auto next = impl_->nextVideo();
    if (!next) {
        return std::nullopt;
    }
    VideoFrame out = std::move(reuse);
    if (out.isEmpty() || out.width() != width || out.height() != height || out.format() != format ||
        !out.makeWritable()) {
        out = VideoFrame::allocate(width, height, format);
    }
    // Straight from the decoded picture: one conversion, whatever its format.
    if (!impl_->convertDecoded(*next->frame, out)) {
        return std::nullopt;
    }
    return DecodedVideoFrame{std::move(out), next->pts, next->damaged};
}

Result<DecodedVideoFrame, MediaError> MediaReader::frameAt(double seconds, int width, int height, PixelFormat format) {
    auto sought = seekVideo(seconds);
    if (!sought) {
        return fail(sought.error());
    }
    auto frame = readVideoFrame(width, height, format);
    if (!frame) {
        return fail(impl_->error.value_or(MediaError{"Could not read a frame: the file has no frame there"}));
    }
    return std::move(*frame);
}

ReadableVideoEnd MediaReader::probeReadableVideoEnd() {
    // Without a question to ask, the check always finishes.
    return *probeReadableVideoEnd(std::function<bool()>());
}

std::optional<ReadableVideoEnd> MediaReader::probeReadableVideoEnd(const std::function<bool()>& goOn) {
    // A movie cut short after it was written keeps the length it was written with:
    // its pictures last at most until the index places them past the file's end.
    const double missingFrom = videoMissingFromSeconds();
    const double length = std::min(durationSeconds(), missingFrom);
    if (!hasVideo() || !(length > 0)) {
        return ReadableVideoEnd{std::max(0.0, length), ReadableVideoEnd::Stop::none};
    }
    // The last fragment of a recording lasts up to a second: a second before the
    // end (and the key frame before that) reaches into it.
    constexpr double kProbedTailSeconds = 1.0;
    const double rate = videoFrameRate();
    const double interval = rate > 0 ? 1.0 / rate : 1.0 / 30;
    const double from = std::max(0.0, length - kProbedTailSeconds);
    double goodEnd = from;              // where the good pictures read so far end
    std::optional<double> damagedFrom;  // of damage that lasts to the last picture
    bool stopped = false;
    if (seekVideo(from).ok()) {
        // The pictures as decoded: only their times and damage count.
        while (auto frame = impl_->nextVideo()) {
            if (goOn && !goOn()) {
                stopped = true;
                break;
            }
            if (!frame->damaged) {
                if (damagedFrom && frame->pts > *damagedFrom) {
                    damagedFrom.reset();  // whole pictures after it: damage within, not an end
                }
                if (!damagedFrom) {
                    goodEnd = frame->pts + interval;
                }
            } else if (!damagedFrom) {
                // A picture lost before it stood in from where the good ones end, and
                // from the lost one's own time when the seek decoded that one unseen
                // (a loss shown just before `from`, whose damage lasts on).
                damagedFrom = std::min({frame->pts, goodEnd, frame->damagedFrom});
            }
        }
    }
    if (stopped) {
        return std::nullopt;
    }
    if (damagedFrom) {
        return ReadableVideoEnd{std::clamp(*damagedFrom, 0.0, length), ReadableVideoEnd::Stop::damaged};
    }
    if (!impl_->error && !std::isfinite(missingFrom)) {
        // Read to the end of the file: its last picture stands until the video ends.
        return ReadableVideoEnd{length, ReadableVideoEnd::Stop::none};
    }
    return ReadableVideoEnd{std::clamp(goodEnd, 0.0, length), ReadableVideoEnd::Stop::cutShort};
}

Result<void, MediaError> MediaReader::seekAudio(double seconds) { return impl_->seek(impl_->audio, seconds); }

std::optional<DecodedAudio> MediaReader::readAudio() {
    Impl& impl = *impl_;
    AVFrame* frame = impl.scratch.get();
    av_frame_unref(frame);
    if (!impl.decodeNext(impl.audio, frame)) {
        return std::nullopt;
    }
    const int rate = frame->sample_rate;
    const int channels = frame->ch_layout.nb_channels;
    if (rate <= 0 || channels <= 0 || frame->nb_samples <= 0) {
        impl.failWith("Could not decode the movie file: an audio buffer has no samples");
        return std::nullopt;
    }
    if (!impl.resampler || impl.resamplerRate != rate || impl.resamplerChannels != channels ||
        impl.resamplerFormat != frame->format) {
        SwrContext* swr = nullptr;
        int rc = swr_alloc_set_opts2(&swr, &frame->ch_layout, AV_SAMPLE_FMT_FLT, rate, &frame->ch_layout,
                                     static_cast<AVSampleFormat>(frame->format), rate, 0, nullptr);
        SwrContextPtr owner(swr);
        if (rc < 0 || !swr || (rc = swr_init(swr)) < 0) {
            impl.failWith(avErrorText("Could not convert audio", rc));
            return std::nullopt;
        }
        impl.resampler = std::move(owner);
        impl.resamplerRate = rate;
        impl.resamplerChannels = channels;
        impl.resamplerFormat = frame->format;
    }
    DecodedAudio audio;
    audio.sampleRateHz = rate;
    audio.channelCount = channels;
    audio.ptsSeconds = impl.ptsOf(impl.audio, frame);
    audio.samples.resize(static_cast<size_t>(frame->nb_samples) * channels);
    uint8_t* out[1] = {reinterpret_cast<uint8_t*>(audio.samples.data())};
    const int converted = swr_convert(impl.resampler.get(), out, frame->nb_samples,
                                      const_cast<const uint8_t**>(frame->extended_data), frame->nb_samples);
    if (converted < 0) {
        impl.failWith(avErrorText("Could not convert audio", converted));
        return std::nullopt;
    }
    audio.frameCount = converted;
    audio.samples.resize(static_cast<size_t>(converted) * channels);
    impl.audio.nextPts = audio.ptsSeconds + audio.durationSeconds();
    return audio;
}
