// Movie files and helpers for the player tests: 320×180 at 30 frames a second,
// frame k carrying k (media_test_patterns.h), a key frame every half second as
// recordings have, and an optional tone of 0.2 s bursts of 440 Hz at given
// times. Also the Qt application and an event-loop wait.
#pragma once

#include <unistd.h>

#include <QGuiApplication>
#include <QImage>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <functional>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "media_test_patterns.h"
#include "platform/media/media_writer.h"

namespace player_test {

namespace fs = std::filesystem;

constexpr int kWidth = 320;
constexpr int kHeight = 180;
constexpr int kFps = 30;
constexpr int kAudioRate = 48000;

struct MovieSpec {
    double seconds = 3.0;
    std::vector<double> bursts;  // start times of 0.2 s tone bursts; no sound track when empty
};

inline void writeMovie(const fs::path& file, const MovieSpec& spec) {
    auto created = MediaWriter::create(file, MediaFileType::quickTimeMovie);
    ASSERT_TRUE(created.ok());
    MediaWriter& writer = **created;
    VideoInputSettings video{VideoCodec::hevc, kWidth, kHeight, 2'000'000, double(kFps), {}, 256};
    video.keyframeIntervalSeconds = 0.5;
    auto input = writer.addVideoInput(video);
    ASSERT_TRUE(input.ok());
    int audio = -1;
    if (!spec.bursts.empty()) {
        auto added = writer.addAudioInput({kAudioRate, 1, 128'000});
        ASSERT_TRUE(added.ok());
        audio = *added;
    }
    ASSERT_TRUE(writer.startWriting().ok());
    writer.startSession(0);
    if (audio >= 0) {
        std::vector<float> samples(static_cast<size_t>(spec.seconds * kAudioRate), 0.0f);
        for (double start : spec.bursts) {
            for (size_t i = size_t(start * kAudioRate); i < size_t((start + 0.2) * kAudioRate) && i < samples.size();
                 ++i) {
                samples[i] = 0.5f * float(std::sin(2 * M_PI * 440 * double(i) / kAudioRate));
            }
        }
        for (size_t at = 0; at < samples.size(); at += 1024) {
            const int n = int(std::min<size_t>(1024, samples.size() - at));
            ASSERT_TRUE(writer.appendAudioSamples(audio, samples.data() + at, n, AudioSampleFormat::float32,
                                                  kAudioRate, 1, double(at) / kAudioRate));
        }
    }
    const int frames = int(std::lround(spec.seconds * kFps));
    for (int k = 0; k < frames; ++k) {
        const auto pixels = media_test::indexPatternFrame(kWidth, kHeight, k);
        while (!writer.isReadyForMoreMediaData(*input)) {
            usleep(1000);
        }
        ASSERT_TRUE(writer.appendPixelBuffer(*input, pixels.data(), kWidth * 4, kWidth, kHeight, double(k) / kFps));
    }
    auto finished = writer.finishWriting();
    ASSERT_TRUE(finished.ok()) << finished.error().message;
}

// The number a shown frame carries; -1 for none or an unreadable picture.
inline int frameIndex(const QImage& image) {
    if (image.isNull()) {
        return -1;
    }
    return media_test::readIndexPattern(image.constBits(), int(image.bytesPerLine()), 0, 0, image.width(),
                                        image.height());
}

inline QGuiApplication& app() {
    if (!QGuiApplication::instance()) {
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
        static int argc = 1;
        static char name[] = "platform_tests";
        static char* argv[] = {name, nullptr};
        static QGuiApplication* instance = new QGuiApplication(argc, argv);
        (void)instance;
    }
    return *qGuiApp;
}

// Runs the event loop until `done` holds or `timeout` passes; returns `done()`.
inline bool waitUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout = std::chrono::seconds(20)) {
    app();
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!done()) {
        if (std::chrono::steady_clock::now() >= deadline) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

}  // namespace player_test
