// Recording folders made at test time for the export tests: a small video.mov
// whose frames carry their number (see media_test_patterns.h), an optional tone
// track of short bursts at known source times, an optional camera.mov whose
// frames are flat grey levels, and a project that shows the video unchanged
// (no padding, corners, shadow or cursor) so output pixels are source pixels.
#pragma once

#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "../platform/media_test_patterns.h"
#include "../platform/pattern_movie.h"
#include "model/edit_project.h"
#include "platform/media/media_reader.h"
#include "platform/media/media_writer.h"
#include "../support/temporary_folder.h"
#include "../ui/qt_test_app.h"

namespace export_test {

namespace fs = std::filesystem;

constexpr int kWidth = media_test::kMovieWidth;
constexpr int kHeight = media_test::kMovieHeight;
constexpr int kAudioRate = media_test::kMovieAudioRate;

struct RecordingShape {
    double seconds = 2.0;
    int fps = 30;
    // Source times at which a 0.2 s burst of 440 Hz starts; no audio track when empty.
    std::vector<double> bursts;
    // Longest time between key frames; 0 leaves it to the encoder.
    double keyframeIntervalSeconds = 0;
};

inline void writeRecording(const fs::path& file, const RecordingShape& shape) {
    media_test::writePatternMovie(file, {shape.seconds, shape.fps, shape.bursts, shape.keyframeIntervalSeconds});
}

// Camera frame c is flat grey 20 + 20 c (c < 12), at `fps`.
inline int cameraGrey(int c) { return 20 + 20 * c; }

inline void writeCamera(const fs::path& file, int frames, int fps) {
    auto created = MediaWriter::create(file, MediaFileType::quickTimeMovie);
    ASSERT_TRUE(created.ok());
    MediaWriter& writer = **created;
    auto video = writer.addVideoInput({VideoCodec::hevc, 128, 128, 1'000'000, double(fps), {}, 256});
    ASSERT_TRUE(video.ok());
    ASSERT_TRUE(writer.startWriting().ok());
    std::vector<uint8_t> pixels(128 * 128 * 4);
    for (int c = 0; c < frames; ++c) {
        for (size_t i = 0; i < pixels.size(); i += 4) {
            pixels[i] = pixels[i + 1] = pixels[i + 2] = uint8_t(cameraGrey(c));
            pixels[i + 3] = 255;
        }
        ASSERT_TRUE(writer.appendPixelBuffer(*video, pixels.data(), 128 * 4, 128, 128, double(c) / fps));
    }
    ASSERT_TRUE(writer.finishWriting().ok());
}

// camera.mov as the capture writes it (H.264 in fragments, key frames every 0.5 s,
// no reordered pictures), every frame flat grey `grey` but for noise in its top
// eighth that changes from frame to frame (so that every picture takes room).
inline void writeFlatCamera(const fs::path& file, double seconds, int fps, int grey) {
    auto created = MediaWriter::create(file, MediaFileType::quickTimeMovie, {.fragmented = true});
    ASSERT_TRUE(created.ok());
    MediaWriter& writer = **created;
    VideoInputSettings settings{VideoCodec::h264, 128, 128, 1'000'000, double(fps), {}, 256};
    settings.keyframeIntervalSeconds = 0.5;
    settings.reorderedPictures = false;
    auto video = writer.addVideoInput(settings);
    ASSERT_TRUE(video.ok());
    ASSERT_TRUE(writer.startWriting().ok());
    writer.startSession(0);
    std::vector<uint8_t> pixels(128 * 128 * 4, uint8_t(grey));
    for (size_t i = 3; i < pixels.size(); i += 4) pixels[i] = 255;
    uint32_t noise = 46;
    for (int c = 0; c < int(std::lround(seconds * fps)); ++c) {
        for (size_t i = 0; i < pixels.size() / 8; i += 4) {
            noise = noise * 1664525u + 1013904223u;
            pixels[i] = pixels[i + 1] = pixels[i + 2] = uint8_t(noise >> 24);
        }
        ASSERT_TRUE(media_test::waitForWriterRoom(writer, *video));
        ASSERT_TRUE(writer.appendPixelBuffer(*video, pixels.data(), 128 * 4, 128, 128, double(c) / fps));
    }
    ASSERT_TRUE(writer.finishWriting().ok());
}

// A project over `folder` that shows the video as it is, at the source size.
inline EditProject plainProject(const fs::path& folder, int fps) {
    EditProject project;
    project.recordingPath = folder;
    project.outputSettings.resolution = Size{double(kWidth), double(kHeight)};
    project.outputSettings.fps = fps;
    project.appearanceSettings.backgroundStyle = BackgroundStyle::solidBlack;
    project.appearanceSettings.padding = 0;
    project.appearanceSettings.cornerRadius = 0;
    project.appearanceSettings.shadowEnabled = false;
    project.cursorSettings.showCursor = false;
    project.cursorSettings.showClickEffect = false;
    project.cursorSettings.showKeystrokes = false;
    return project;
}

struct OutputFrame {
    double pts = 0;
    VideoFrame bgra;
    int index = -1;  // the source frame number read from the pattern
};

inline std::vector<OutputFrame> readFrames(const fs::path& file) {
    std::vector<OutputFrame> frames;
    auto reader = MediaReader::open(file);
    EXPECT_TRUE(reader.ok());
    if (!reader.ok()) {
        return frames;
    }
    const int w = (*reader)->videoWidth();
    const int h = (*reader)->videoHeight();
    while (auto frame = (*reader)->readVideoFrame(w, h, PixelFormat::bgra)) {
        OutputFrame out;
        out.pts = frame->ptsSeconds;
        out.index = media_test::readIndexPattern(frame->frame.data(), frame->frame.stride(), 0, 0, w, h);
        out.bgra = std::move(frame->frame);
        frames.push_back(std::move(out));
    }
    return frames;
}

// Grey value (green channel) of an output pixel, y measured from the top.
inline int greyAt(const VideoFrame& frame, int x, int yFromTop) {
    return frame.data()[static_cast<ptrdiff_t>(yFromTop) * frame.stride() + x * 4 + 1];
}

// Mono samples of the file's audio track from its start.
inline std::vector<float> readMono(const fs::path& file, int* rate) {
    std::vector<float> mono;
    auto reader = MediaReader::open(file);
    if (!reader.ok() || !(*reader)->hasAudio()) {
        return mono;
    }
    while (auto buffer = (*reader)->readAudio()) {
        *rate = buffer->sampleRateHz;
        for (int i = 0; i < buffer->frameCount; ++i) {
            mono.push_back(buffer->samples[size_t(i) * buffer->channelCount]);
        }
    }
    return mono;
}

inline double meanLevel(const std::vector<float>& mono, int rate, double from, double to) {
    double sum = 0;
    size_t n = 0;
    for (size_t i = size_t(std::max(0.0, from) * rate); i < size_t(to * rate) && i < mono.size(); ++i) {
        sum += std::fabs(mono[i]);
        ++n;
    }
    return n ? sum / double(n) : 0;
}

class ExportTest : public ::testing::Test {
protected:
    void SetUp() override {
        qtTestApp();
        ASSERT_FALSE(dir_.empty()) << folder_.error();
        fs::create_directories(dir_ / "rec");
        fs::create_directories(dir_ / "out");
    }
    fs::path recording() const { return dir_ / "rec"; }
    fs::path out(const std::string& name = "export.mp4") const { return dir_ / "out" / name; }
    fs::path logFile() const { return dir_ / "export_debug.log"; }
    // Files left in the output folder, other than `expected`.
    std::vector<std::string> strayOutputFiles(const std::string& expected) const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(dir_ / "out")) {
            if (entry.path().filename() != expected) {
                names.push_back(entry.path().filename().string());
            }
        }
        return names;
    }
    TemporaryFolder folder_{"ostraval_export"};
    const fs::path dir_ = folder_.path();
};

}  // namespace export_test
