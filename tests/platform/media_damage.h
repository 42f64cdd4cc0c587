// Damages movie files for tests the way a bad disk or an interrupted copy does:
// the packets of one track are listed with where they lie in the file, and the
// bytes of chosen packets are overwritten in place (the file's index stays as it
// was, so the demuxer still hands every packet out).
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <vector>

extern "C" {
#include <libavformat/avformat.h>
}

namespace media_test {

struct PacketPlace {
    int64_t position = 0;  // byte offset in the file
    int size = 0;
    double ptsSeconds = 0;
    bool isKeyFrame = false;
};

// The packets of the file's first track of `type`, in file order.
inline std::vector<PacketPlace> packetPlaces(const std::filesystem::path& file, AVMediaType type) {
    std::vector<PacketPlace> places;
    AVFormatContext* context = nullptr;
    if (avformat_open_input(&context, file.c_str(), nullptr, nullptr) < 0) {
        return places;
    }
    if (avformat_find_stream_info(context, nullptr) >= 0) {
        const int stream = av_find_best_stream(context, type, -1, -1, nullptr, 0);
        AVPacket* packet = av_packet_alloc();
        while (stream >= 0 && packet && av_read_frame(context, packet) >= 0) {
            if (packet->stream_index == stream && packet->pos >= 0) {
                const AVRational base = context->streams[stream]->time_base;
                places.push_back(
                    {packet->pos, packet->size, packet->pts * av_q2d(base), (packet->flags & AV_PKT_FLAG_KEY) != 0});
            }
            av_packet_unref(packet);
        }
        av_packet_free(&packet);
    }
    avformat_close_input(&context);
    return places;
}

// Overwrites every byte of the given packets with a pattern no decoder reads as
// valid data.
inline void overwritePackets(const std::filesystem::path& file, const std::vector<PacketPlace>& packets) {
    std::fstream stream(file, std::ios::in | std::ios::out | std::ios::binary);
    for (const PacketPlace& p : packets) {
        stream.seekp(p.position);
        const std::vector<char> junk(static_cast<size_t>(p.size), '\x44');
        stream.write(junk.data(), static_cast<std::streamsize>(junk.size()));
    }
}

// Takes the picture-hash message out of an HEVC packet stored as our recordings
// store them (each NAL unit after its size in 4 bytes): its SEI unit gets a type
// that decoders pass over, so the picture decodes whole but without its hash, as
// when the message's bytes were lost. False when the packet holds no such message.
inline bool removePictureHashMessage(const std::filesystem::path& file, const PacketPlace& packet) {
    constexpr int kSeiPrefix = 39, kSeiSuffix = 40, kUnspecified = 48;
    constexpr uint8_t kDecodedPictureHash = 132;
    std::fstream stream(file, std::ios::in | std::ios::out | std::ios::binary);
    std::vector<uint8_t> bytes(static_cast<size_t>(packet.size));
    stream.seekg(packet.position);
    if (!stream.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()))) {
        return false;
    }
    for (size_t at = 0; at + 4 + 3 <= bytes.size();) {
        const size_t length =
            size_t(bytes[at]) << 24 | size_t(bytes[at + 1]) << 16 | size_t(bytes[at + 2]) << 8 | size_t(bytes[at + 3]);
        const size_t unit = at + 4;
        const int type = (bytes[unit] >> 1) & 0x3f;
        if ((type == kSeiPrefix || type == kSeiSuffix) && bytes[unit + 2] == kDecodedPictureHash) {
            const char header = char(kUnspecified << 1 | (bytes[unit] & 1));
            stream.seekp(packet.position + int64_t(unit));
            return bool(stream.write(&header, 1));
        }
        at = unit + length;
    }
    return false;
}

}  // namespace media_test

namespace media_test {

// Writes `from` again as `to` with the same packets, the file's index in front of
// its media data (as a movie prepared for streaming is laid out), so that a file
// cut short keeps its index. False when FFmpeg could not copy it.
inline bool copyWithIndexInFront(const std::filesystem::path& from, const std::filesystem::path& to) {
    AVFormatContext* in = nullptr;
    if (avformat_open_input(&in, from.c_str(), nullptr, nullptr) < 0) {
        return false;
    }
    bool ok = avformat_find_stream_info(in, nullptr) >= 0;
    AVFormatContext* out = nullptr;
    ok = ok && avformat_alloc_output_context2(&out, nullptr, "mov", to.c_str()) >= 0;
    for (unsigned i = 0; ok && i < in->nb_streams; ++i) {
        AVStream* stream = avformat_new_stream(out, nullptr);
        ok = stream && avcodec_parameters_copy(stream->codecpar, in->streams[i]->codecpar) >= 0;
        if (ok) {
            stream->time_base = in->streams[i]->time_base;
        }
    }
    ok = ok && avio_open(&out->pb, to.c_str(), AVIO_FLAG_WRITE) >= 0;
    AVDictionary* options = nullptr;
    av_dict_set(&options, "movflags", "faststart", 0);
    ok = ok && avformat_write_header(out, &options) >= 0;
    av_dict_free(&options);
    AVPacket* packet = av_packet_alloc();
    while (ok && packet && av_read_frame(in, packet) >= 0) {
        av_packet_rescale_ts(packet, in->streams[packet->stream_index]->time_base,
                             out->streams[packet->stream_index]->time_base);
        packet->pos = -1;
        ok = av_interleaved_write_frame(out, packet) >= 0;
        av_packet_unref(packet);
    }
    av_packet_free(&packet);
    ok = ok && av_write_trailer(out) >= 0;
    if (out) {
        avio_closep(&out->pb);
        avformat_free_context(out);
    }
    avformat_close_input(&in);
    return ok;
}

}  // namespace media_test
