// Owning handles for the libav objects of the media layer: each deletes its
// object with the matching libav free call, so no path can leak one.
#pragma once

#include <memory>
#include <string>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/frame.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

struct AvCodecContextDeleter {
    void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};
struct AvFrameDeleter {
    void operator()(AVFrame* f) const { av_frame_free(&f); }
};
struct AvPacketDeleter {
    void operator()(AVPacket* p) const { av_packet_free(&p); }
};
struct SwsContextDeleter {
    void operator()(SwsContext* s) const { sws_freeContext(s); }
};
struct SwrContextDeleter {
    void operator()(SwrContext* s) const { swr_free(&s); }
};
// An input format context (opened with avformat_open_input).
struct AvInputFormatContextDeleter {
    void operator()(AVFormatContext* f) const { avformat_close_input(&f); }
};

using AvCodecContextPtr = std::unique_ptr<AVCodecContext, AvCodecContextDeleter>;
using AvFramePtr = std::unique_ptr<AVFrame, AvFrameDeleter>;
using AvPacketPtr = std::unique_ptr<AVPacket, AvPacketDeleter>;
using SwsContextPtr = std::unique_ptr<SwsContext, SwsContextDeleter>;
using SwrContextPtr = std::unique_ptr<SwrContext, SwrContextDeleter>;
using AvInputFormatContextPtr = std::unique_ptr<AVFormatContext, AvInputFormatContextDeleter>;

// An options dictionary handed to a libav open call, freed with what it still holds.
struct AvDictionaryOwner {
    AVDictionary* dict = nullptr;
    AvDictionaryOwner() = default;
    AvDictionaryOwner(const AvDictionaryOwner&) = delete;
    AvDictionaryOwner& operator=(const AvDictionaryOwner&) = delete;
    ~AvDictionaryOwner() { av_dict_free(&dict); }
};

// The text of a libav error code, prefixed with what was being done:
// "Could not open the video file: No such file or directory".
std::string avErrorText(const std::string& doing, int code);
