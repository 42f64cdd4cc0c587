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

}  // namespace media_test
