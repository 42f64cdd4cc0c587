// Movie files and helpers for the player tests: 320×180 at 30 frames a second,
// frame k carrying k (media_test_patterns.h), a key frame every half second as
// recordings have, and an optional tone of 0.2 s bursts of 440 Hz at given
// times. Also the Qt application and an event-loop wait.
#pragma once

#include <QGuiApplication>
#include <QImage>

#include <chrono>
#include <filesystem>
#include <functional>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "media_test_patterns.h"
#include "pattern_movie.h"

namespace player_test {

namespace fs = std::filesystem;

constexpr int kWidth = media_test::kMovieWidth;
constexpr int kHeight = media_test::kMovieHeight;
constexpr int kFps = 30;
constexpr int kAudioRate = media_test::kMovieAudioRate;

struct MovieSpec {
    double seconds = 3.0;
    std::vector<double> bursts;  // start times of 0.2 s tone bursts; no sound track when empty
};

inline void writeMovie(const fs::path& file, const MovieSpec& spec) {
    media_test::writePatternMovie(file, {spec.seconds, kFps, spec.bursts, 0.5});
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
