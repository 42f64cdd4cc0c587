// Small movies made at test time: 320×180 HEVC whose frame k carries k
// (media_test_patterns.h), and an optional mono tone track of 0.2 s bursts of
// 440 Hz at given times, written as the capture writes (audio in 1024-sample
// buffers, frames when the encoder is ready). Shared by the player, export and
// editor tests.
#pragma once

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <filesystem>
#include <vector>

#include <gtest/gtest.h>

#include "media_test_patterns.h"
#include "writer_room.h"
#include "platform/media/media_writer.h"

namespace media_test {

constexpr int kMovieWidth = 320;
constexpr int kMovieHeight = 180;
constexpr int kMovieAudioRate = 48000;

struct PatternMovie {
    double seconds = 2.0;
    int fps = 30;
    // Start times of 0.2 s tone bursts; no sound track when empty.
    std::vector<double> bursts;
    // Longest time between key frames; 0 leaves it to the encoder.
    double keyframeIntervalSeconds = 0;
    // Written in fragments, as a recording is (MediaWriterOptions::fragmented).
    bool fragmented = false;
    // No picture is written between pauseFrom and pauseFrom + pauseSeconds (a
    // capture that got none for a while): the one before stands until then.
    double pauseFrom = 0;
    double pauseSeconds = 0;
    // Whether the encoder may show pictures out of their decoding order.
    bool reorderedPictures = true;
    VideoCodec codec = VideoCodec::hevc;
    // A hash of every HEVC picture in the stream, as a recording is written.
    bool pictureHashes = false;
    // The lower half of every picture is the same fixed noise: each key frame then
    // takes tens of KiB, as a screen's do, instead of a few hundred bytes.
    bool noisyLowerHalf = false;
};

inline void writePatternMovie(const std::filesystem::path& file, const PatternMovie& movie) {
    auto created = MediaWriter::create(file, MediaFileType::quickTimeMovie, {.fragmented = movie.fragmented});
    ASSERT_TRUE(created.ok());
    MediaWriter& writer = **created;
    VideoInputSettings settings{movie.codec, kMovieWidth, kMovieHeight, 2'000'000, double(movie.fps), {}, 256};
    settings.keyframeIntervalSeconds = movie.keyframeIntervalSeconds;
    settings.reorderedPictures = movie.reorderedPictures;
    settings.pictureHashes = movie.pictureHashes;
    auto video = writer.addVideoInput(settings);
    ASSERT_TRUE(video.ok());
    int audio = -1;
    if (!movie.bursts.empty()) {
        auto input = writer.addAudioInput({kMovieAudioRate, 1, 128'000});
        ASSERT_TRUE(input.ok());
        audio = *input;
    }
    ASSERT_TRUE(writer.startWriting().ok());
    writer.startSession(0);
    if (audio >= 0) {
        std::vector<float> samples(static_cast<size_t>(movie.seconds * kMovieAudioRate), 0.0f);
        for (double start : movie.bursts) {
            for (size_t i = size_t(start * kMovieAudioRate);
                 i < size_t((start + 0.2) * kMovieAudioRate) && i < samples.size(); ++i) {
                samples[i] = 0.5f * float(std::sin(2 * M_PI * 440 * double(i) / kMovieAudioRate));
            }
        }
        // In 1024-sample buffers, as a microphone would deliver them.
        for (size_t at = 0; at < samples.size(); at += 1024) {
            const int n = int(std::min<size_t>(1024, samples.size() - at));
            ASSERT_TRUE(writer.appendAudioSamples(audio, samples.data() + at, n, AudioSampleFormat::float32,
                                                  kMovieAudioRate, 1, double(at) / kMovieAudioRate));
        }
    }
    const int frames = int(std::lround(movie.seconds * movie.fps));
    for (int k = 0; k < frames; ++k) {
        const double time = double(k) / movie.fps;
        if (time > movie.pauseFrom + 1e-6 && time < movie.pauseFrom + movie.pauseSeconds - 1e-6) continue;
        auto pixels = indexPatternFrame(kMovieWidth, kMovieHeight, k);
        if (movie.noisyLowerHalf) {
            uint32_t noise = 46;
            for (size_t i = pixels.size() / 2; i < pixels.size(); i += 4) {
                noise = noise * 1664525u + 1013904223u;
                pixels[i] = pixels[i + 1] = pixels[i + 2] = uint8_t(noise >> 24);
            }
        }
        ASSERT_TRUE(waitForWriterRoom(writer, *video));
        ASSERT_TRUE(writer.appendPixelBuffer(*video, pixels.data(), kMovieWidth * 4, kMovieWidth, kMovieHeight, time));
    }
    auto finished = writer.finishWriting();
    ASSERT_TRUE(finished.ok()) << finished.error().message;
}

// A movie whose video track holds no picture, as a recording stopped before its
// first frame leaves it: written in fragments, so the track and its size are there.
inline void writeMovieWithoutPictures(const std::filesystem::path& file) {
    auto created = MediaWriter::create(file, MediaFileType::quickTimeMovie, {.fragmented = true});
    ASSERT_TRUE(created.ok());
    MediaWriter& writer = **created;
    ASSERT_TRUE(writer.addVideoInput({VideoCodec::hevc, kMovieWidth, kMovieHeight, 1'000'000, 30, {}, 8}).ok());
    ASSERT_TRUE(writer.startWriting().ok());
    writer.startSession(0);
    auto finished = writer.finishWriting();
    ASSERT_TRUE(finished.ok()) << finished.error().message;
}

}  // namespace media_test
