// Movie files and helpers for the player tests: 320×180 at 30 frames a second,
// frame k carrying k (media_test_patterns.h), a key frame every half second as
// recordings have, and an optional tone of 0.2 s bursts of 440 Hz at given
// times. The Qt application and its waits are ../ui/qt_test_app.h.
#pragma once

#include <QGuiApplication>
#include <QImage>

#include <chrono>
#include <filesystem>
#include <functional>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "../ui/qt_test_app.h"
#include "media_test_patterns.h"
#include "pattern_movie.h"

namespace player_test {

namespace fs = std::filesystem;

constexpr int kWidth = media_test::kMovieWidth;
constexpr int kHeight = media_test::kMovieHeight;
constexpr int kFps = 30;
constexpr int kAudioRate = media_test::kMovieAudioRate;

struct MovieShape {
    double seconds = 3.0;
    std::vector<double> bursts;  // start times of 0.2 s tone bursts; no sound track when empty
};

inline void writeMovie(const fs::path& file, const MovieShape& shape) {
    media_test::writePatternMovie(file, {shape.seconds, kFps, shape.bursts, 0.5});
}

// The number a shown frame carries; -1 for none or an unreadable picture.
inline int frameIndex(const QImage& image) {
    if (image.isNull()) {
        return -1;
    }
    return media_test::readIndexPattern(image.constBits(), int(image.bytesPerLine()), 0, 0, image.width(),
                                        image.height());
}

}  // namespace player_test
