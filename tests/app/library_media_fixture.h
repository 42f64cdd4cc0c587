// Movies for the library's thumbnail tests: frames that carry their number (see
// media_test_patterns.h) at any size, and a copy of a movie whose track carries a
// display matrix that turns it.
#pragma once

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/display.h>
}

#include "../platform/media_test_patterns.h"
#include "../platform/writer_room.h"
#include "platform/media/media_writer.h"

namespace library_test {

// `frames` frames at `fps`, frame k showing the number k.
inline void writeIndexVideo(const std::filesystem::path& file, int width, int height, int fps, int frames) {
    auto created = MediaWriter::create(file, MediaFileType::quickTimeMovie);
    ASSERT_TRUE(created.ok());
    MediaWriter& writer = **created;
    auto video = writer.addVideoInput({VideoCodec::hevc, width, height, 2'000'000, double(fps), "ultrafast", 256});
    ASSERT_TRUE(video.ok());
    ASSERT_TRUE(writer.startWriting().ok());
    writer.startSession(0);
    for (int k = 0; k < frames; ++k) {
        const auto pixels = media_test::indexPatternFrame(width, height, k);
        ASSERT_TRUE(media_test::waitForWriterRoom(writer, *video));
        ASSERT_TRUE(writer.appendPixelBuffer(*video, pixels.data(), width * 4, width, height, double(k) / fps));
    }
    auto finished = writer.finishWriting();
    ASSERT_TRUE(finished.ok()) << finished.error().message;
}

// Copies the movie `in` to `out` (packets unchanged) with a display matrix on its
// video track that shows it turned clockwise by `clockwiseDegrees`.
inline void copyWithRotation(const std::filesystem::path& in, const std::filesystem::path& out,
                             double clockwiseDegrees) {
    AVFormatContext* input = nullptr;
    ASSERT_GE(avformat_open_input(&input, in.c_str(), nullptr, nullptr), 0);
    ASSERT_GE(avformat_find_stream_info(input, nullptr), 0);
    AVFormatContext* output = nullptr;
    ASSERT_GE(avformat_alloc_output_context2(&output, nullptr, "mov", out.c_str()), 0);
    for (unsigned i = 0; i < input->nb_streams; ++i) {
        AVStream* stream = avformat_new_stream(output, nullptr);
        ASSERT_NE(stream, nullptr);
        ASSERT_GE(avcodec_parameters_copy(stream->codecpar, input->streams[i]->codecpar), 0);
        stream->codecpar->codec_tag = input->streams[i]->codecpar->codec_tag;
        stream->time_base = input->streams[i]->time_base;
        if (stream->codecpar->codec_type == AVMEDIA_TYPE_VIDEO) {
            auto* matrix = reinterpret_cast<int32_t*>(
                av_stream_new_side_data(stream, AV_PKT_DATA_DISPLAYMATRIX, 9 * sizeof(int32_t)));
            ASSERT_NE(matrix, nullptr);
            // What ffmpeg's tools then report as a rotation of -clockwiseDegrees, and
            // turn clockwise when they show the video.
            av_display_rotation_set(matrix, clockwiseDegrees);
        }
    }
    ASSERT_GE(avio_open(&output->pb, out.c_str(), AVIO_FLAG_WRITE), 0);
    ASSERT_GE(avformat_write_header(output, nullptr), 0);
    AVPacket* packet = av_packet_alloc();
    while (av_read_frame(input, packet) >= 0) {
        av_packet_rescale_ts(packet, input->streams[packet->stream_index]->time_base,
                             output->streams[packet->stream_index]->time_base);
        packet->pos = -1;
        ASSERT_GE(av_interleaved_write_frame(output, packet), 0);
    }
    av_packet_free(&packet);
    ASSERT_GE(av_write_trailer(output), 0);
    avio_closep(&output->pb);
    avformat_free_context(output);
    avformat_close_input(&input);
}

// Overwrites the bytes of every packet from the `first`-th on (in file order)
// with 0xFF: the movie still opens, but its stream breaks off there.
inline void damagePacketsFrom(const std::filesystem::path& file, std::size_t first) {
    AVFormatContext* input = nullptr;
    ASSERT_GE(avformat_open_input(&input, file.c_str(), nullptr, nullptr), 0);
    AVPacket* packet = av_packet_alloc();
    std::vector<std::pair<int64_t, int>> spans;
    while (av_read_frame(input, packet) >= 0) {
        spans.emplace_back(packet->pos, packet->size);
        av_packet_unref(packet);
    }
    av_packet_free(&packet);
    avformat_close_input(&input);
    ASSERT_GT(spans.size(), first);
    std::fstream out(file, std::ios::in | std::ios::out | std::ios::binary);
    for (std::size_t i = first; i < spans.size(); ++i) {
        out.seekp(spans[i].first);
        const std::string junk(static_cast<std::size_t>(spans[i].second), char(0xFF));
        out.write(junk.data(), std::streamsize(junk.size()));
    }
    ASSERT_TRUE(out.good());
}

}  // namespace library_test
