// The settings of the screen capture's file writer: the container, how the file
// is created and how the video track is encoded. One place, so every choice made
// for video.mov (codec, preset, key frames, queue) is read and changed together.
#pragma once

#include <string>

#include "platform/media/media_writer.h"

// The video codec of a capture and its encoder's speed preset.
struct CaptureEncoding {
    VideoCodec codec = VideoCodec::hevc;
    std::string preset;

    bool operator==(const CaptureEncoding&) const = default;
};

// The two encodings a capture is written in (capture_codec_choice.h picks one):
// HEVC at libx265 "ultrafast", and H.264 at libx264 "superfast", which costs about
// half the CPU at the same bit rate and picture quality.
inline const CaptureEncoding kHevcCaptureEncoding{VideoCodec::hevc, "ultrafast"};
inline const CaptureEncoding kH264CaptureEncoding{VideoCodec::h264, "superfast"};

// Longest span of frames the capture's queue to the encoder holds.
constexpr double kMaxQueuedSeconds = 0.25;

struct CaptureWriterSettings {
    MediaFileType fileType = MediaFileType::quickTimeMovie;
    MediaWriterOptions writerOptions;
    VideoInputSettings video;
};

// The writer settings for a capture of width × height pixels at `fps` frames a
// second (the video is the size made even: a last odd column or row is left out),
// encoded as `encoding`; HEVC at a size where it is not safe becomes H.264.
CaptureWriterSettings captureWriterSettings(int width, int height, double fps, const CaptureEncoding& encoding);
