#include "platform/media/picture_hash_check.h"

#include <algorithm>
#include <cstring>

extern "C" {
#include <libavutil/pixdesc.h>
}

#include "platform/media/nal_units.h"

namespace {

constexpr int kSeiPrefix = 39;
constexpr int kSeiSuffix = 40;
constexpr int kDecodedPictureHash = 132;  // SEI payload type
constexpr int kMd5HashType = 0;
constexpr int kChecksumHashType = 2;
// Packets sent whose pictures have not come out yet: the decoder's frame threads
// and reordering hold a few dozen at most; older ones (whose pictures were
// dropped, or refused as damaged) go first.
constexpr size_t kMaxNoted = 64;

// The NAL unit's payload after its two-byte header, without the emulation
// prevention bytes (00 00 03 → 00 00).
void unescape(const uint8_t* nal, size_t size, std::vector<uint8_t>& out) {
    out.clear();
    int zeros = 0;
    for (size_t i = 2; i < size; ++i) {
        const uint8_t b = nal[i];
        if (zeros >= 2 && b == 3) {
            zeros = 0;
            continue;
        }
        zeros = b == 0 ? zeros + 1 : 0;
        out.push_back(b);
    }
}

// An SEI number at `at` (a run of 0xFF bytes, each 255, and a last byte, summed),
// moving `at` past it; false when the bytes end first.
bool readSeiNumber(const std::vector<uint8_t>& bytes, size_t& at, size_t& value) {
    value = 0;
    while (at < bytes.size() && bytes[at] == 0xff) {
        value += 255;
        ++at;
    }
    if (at >= bytes.size()) {
        return false;
    }
    value += bytes[at++];
    return true;
}

}  // namespace

PictureHashCheck::PictureHashCheck(const AVCodecParameters& par) {
    // Only the ISO configuration record (version 1): Annex B start codes are left alone.
    if (par.codec_id == AV_CODEC_ID_HEVC && par.extradata_size >= 23 && par.extradata[0] == 1) {
        lengthSize_ = (par.extradata[21] & 3) + 1;
        md5_.reset(av_md5_alloc());
        active_ = md5_ != nullptr;
    }
}

PictureHashCheck::~PictureHashCheck() = default;

void PictureHashCheck::prepareDecoder(AVCodecContext& codec) {
    if (active_) {
        cropFlags_ = codec.flags & AV_CODEC_FLAG_UNALIGNED ? AV_FRAME_CROP_UNALIGNED : 0;
        codec.apply_cropping = 0;
    }
}

PictureHashCheck::Noted PictureHashCheck::hashesOf(const uint8_t* data, int size) {
    Noted noted;
    forEachNalUnit(data, size, lengthSize_, [&](const uint8_t* nal, uint32_t length) {
        const int type = (nal[0] >> 1) & 0x3f;
        if (type != kSeiPrefix && type != kSeiSuffix) {
            return true;
        }
        unescape(nal, length, payload_);
        return !readHashMessage(payload_, noted);
    });
    return noted;
}

// The messages up to the payload's trailing bits: each a type and a size (SEI
// numbers), then its bytes.
bool PictureHashCheck::readHashMessage(const std::vector<uint8_t>& sei, Noted& noted) {
    size_t at = 0;
    while (at < sei.size() && !(at + 1 == sei.size() && sei[at] == 0x80)) {
        size_t payloadType = 0;
        size_t payloadSize = 0;
        if (!readSeiNumber(sei, at, payloadType) || !readSeiNumber(sei, at, payloadSize) ||
            payloadSize > sei.size() - at) {
            return false;
        }
        const int hashType = payloadSize > 0 ? sei[at] : -1;
        if (payloadType == kDecodedPictureHash && (hashType == kMd5HashType || hashType == kChecksumHashType)) {
            // One digest a plane: 16 bytes of MD5 or a 4-byte checksum.
            noted.kind = hashType == kMd5HashType ? Kind::md5 : Kind::checksum;
            const size_t digestSize = noted.kind == Kind::md5 ? 16 : 4;
            noted.planes = int(std::min<size_t>(kMaxPlanes, (payloadSize - 1) / digestSize));
            for (int p = 0; p < noted.planes; ++p) {
                std::copy_n(sei.begin() + std::ptrdiff_t(at + 1 + digestSize * size_t(p)), digestSize,
                            noted.digest[p].begin());
            }
            return true;
        }
        at += payloadSize;
    }
    return false;
}

bool PictureHashCheck::noteStreamStart(const uint8_t* data, int size) {
    if (active_ && data && size > 0 && hashesOf(data, size).planes > 0) {
        streamHasHashes_ = true;
    }
    return streamHasHashes_;
}

void PictureHashCheck::notePacket(const AVPacket& packet) {
    if (!active_ || packet.pts == AV_NOPTS_VALUE || !packet.data) {
        return;
    }
    Noted noted = hashesOf(packet.data, packet.size);
    noted.pts = packet.pts;
    streamHasHashes_ = streamHasHashes_ || noted.planes > 0;
    if (!streamHasHashes_) {
        return;
    }
    if (noted_.size() >= kMaxNoted) {
        noted_.erase(noted_.begin());
    }
    noted_.push_back(noted);
}

bool PictureHashCheck::matches(const AVFrame& frame, const Noted& noted) {
    const AVPixFmtDescriptor* desc = av_pix_fmt_desc_get(static_cast<AVPixelFormat>(frame.format));
    if (!desc || (desc->flags & (AV_PIX_FMT_FLAG_HWACCEL | AV_PIX_FMT_FLAG_BITSTREAM | AV_PIX_FMT_FLAG_PAL))) {
        return true;  // not a picture in memory, planes of samples: nothing to check
    }
    const int bytesPerSample = desc->comp[0].depth > 8 ? 2 : 1;
    for (int p = 0; p < noted.planes; ++p) {
        if (!frame.data[p]) {
            return false;  // the hash has a plane the picture lacks
        }
        const int w = p == 0 ? frame.width : frame.width >> desc->log2_chroma_w;
        const int h = p == 0 ? frame.height : frame.height >> desc->log2_chroma_h;
        Digest digest{};
        if (noted.kind == Kind::md5) {
            av_md5_init(md5_.get());
            for (int y = 0; y < h; ++y) {
                av_md5_update(md5_.get(), frame.data[p] + std::ptrdiff_t(y) * frame.linesize[p],
                              size_t(w) * size_t(bytesPerSample));
            }
            av_md5_final(md5_.get(), digest.data());
        } else {
            const uint32_t sum = checksumOf(frame.data[p], frame.linesize[p], w, h, bytesPerSample);
            digest[0] = uint8_t(sum >> 24);
            digest[1] = uint8_t(sum >> 16);
            digest[2] = uint8_t(sum >> 8);
            digest[3] = uint8_t(sum);
        }
        if (digest != noted.digest[p]) {
            return false;
        }
    }
    return true;
}

// The sum of every sample's bytes, each XORed with a mask of its place
// ((x & 0xff) ^ (y & 0xff) ^ (x >> 8) ^ (y >> 8)), modulo 2^32; a sample of more than
// 8 bits counts its low byte and its high byte. A tenth of an MD5's cost.
uint32_t PictureHashCheck::checksumOf(const uint8_t* data, int linesize, int w, int h, int bytesPerSample) {
    if (columnMasks_.size() < size_t(w)) {
        columnMasks_.resize(size_t(w));
        for (int x = 0; x < w; ++x) {
            columnMasks_[size_t(x)] = uint8_t((x & 0xff) ^ (x >> 8));
        }
    }
    const uint8_t* masks = columnMasks_.data();
    uint32_t sum = 0;
    for (int y = 0; y < h; ++y) {
        const uint8_t rowMask = uint8_t((y & 0xff) ^ (y >> 8));
        const uint8_t* row = data + std::ptrdiff_t(y) * linesize;
        uint32_t rowSum = 0;
        if (bytesPerSample == 1) {
            for (int x = 0; x < w; ++x) {
                rowSum += uint8_t(row[x] ^ masks[x] ^ rowMask);
            }
        } else {
            for (int x = 0; x < w; ++x) {
                uint16_t sample = 0;
                std::memcpy(&sample, row + 2 * std::ptrdiff_t(x), sizeof sample);
                const uint8_t mask = masks[x] ^ rowMask;
                rowSum += uint8_t((sample & 0xff) ^ mask) + uint8_t((sample >> 8) ^ mask);
            }
        }
        sum += rowSum;
    }
    return sum;
}

int PictureHashCheck::checkAndCrop(AVFrame& frame, bool& damaged) {
    if (!active_) {
        return 0;
    }
    if (frame.pts != AV_NOPTS_VALUE) {
        const auto noted =
            std::find_if(noted_.begin(), noted_.end(), [&](const Noted& n) { return n.pts == frame.pts; });
        if (noted != noted_.end()) {
            if (noted->planes == 0 || !matches(frame, *noted)) {
                damaged = true;
            }
            noted_.erase(noted);
        }
    }
    return av_frame_apply_cropping(&frame, cropFlags_);
}
