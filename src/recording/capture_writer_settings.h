// The settings of the screen capture's file writer: the container, how the file
// is created and how the video track is encoded. One place, so every choice made
// for video.mov (codec, preset, key frames, queue) is read and changed together.
#pragma once

#include "platform/media/media_writer.h"

struct CaptureWriterSettings {
    MediaFileType fileType = MediaFileType::quickTimeMovie;
    MediaWriterOptions writerOptions;
    VideoInputSettings video;
};

// The writer settings for a capture of width × height pixels (the video is the
// size made even: a last odd column or row is left out).
CaptureWriterSettings captureWriterSettings(int width, int height);
