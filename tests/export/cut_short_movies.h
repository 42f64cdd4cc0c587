// Screen recordings whose media data stops part-way, as a disk, a copy or a kill
// leaves them: the index in front of the data and the file cut at several points,
// the index at the end and the file cut (the index goes with it), a run of
// damaged packets in the middle, and a fragmented recording cut by a kill and
// mended as the library mends it. Each is a 4 s, 30 frames a second pattern movie
// with sound (export_fixture.h), whose frame k carries k.
#pragma once

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "../platform/media_damage.h"
#include "../platform/pattern_movie.h"
#include "platform/media/media_reader.h"
#include "platform/media/movie_fragments.h"

namespace export_test {

enum class CutShortOutcome {
    stopsEarly,  // the pictures stop before the movie's length says: it is as long as they last
    endsEarly,   // the pictures stop in the middle, found only by decoding them
    unreadable,  // the file cannot be opened at all
    whole,       // mended: reads to its (new) end
};

struct CutShortMovie {
    const char* name;
    enum class Damage { indexInFrontCut, indexAtEndCut, damagedRun, mendedFragments } damage;
    double keptFraction;  // of the file's bytes, for the cuts
    CutShortOutcome outcome;
};

inline const std::vector<CutShortMovie>& cutShortMovies() {
    using D = CutShortMovie::Damage;
    static const std::vector<CutShortMovie> movies = {
        {"index in front, cut at 35%", D::indexInFrontCut, 0.35, CutShortOutcome::stopsEarly},
        {"index in front, cut at 70%", D::indexInFrontCut, 0.70, CutShortOutcome::stopsEarly},
        {"index in front, cut at 93%", D::indexInFrontCut, 0.93, CutShortOutcome::stopsEarly},
        {"index at the end, cut at 70%", D::indexAtEndCut, 0.70, CutShortOutcome::unreadable},
        {"a run of damaged packets mid-file", D::damagedRun, 0, CutShortOutcome::endsEarly},
        {"fragmented, cut by a kill and mended", D::mendedFragments, 0.70, CutShortOutcome::whole},
    };
    return movies;
}

constexpr double kCutShortSeconds = 4.0;
constexpr int kCutShortFps = 30;

inline void cutFile(const std::filesystem::path& file, double keptFraction) {
    std::filesystem::resize_file(file, static_cast<uintmax_t>(double(std::filesystem::file_size(file)) * keptFraction));
}

inline void writeCutShortMovie(const std::filesystem::path& file, const CutShortMovie& movie) {
    using D = CutShortMovie::Damage;
    const media_test::PatternMovie recipe{
        kCutShortSeconds, kCutShortFps, {0.5, 3.5}, 0.5, movie.damage == D::mendedFragments};
    const std::filesystem::path whole = file.string() + ".whole";
    media_test::writePatternMovie(movie.damage == D::indexInFrontCut ? whole : file, recipe);
    switch (movie.damage) {
    case D::indexInFrontCut:
        ASSERT_TRUE(media_test::copyWithIndexInFront(whole, file));
        std::filesystem::remove(whole);
        cutFile(file, movie.keptFraction);
        break;
    case D::indexAtEndCut: cutFile(file, movie.keptFraction); break;
    case D::damagedRun: {
        // 40 pictures from the 40th on: more in a row than the reader skips.
        const auto places = media_test::packetPlaces(file, AVMEDIA_TYPE_VIDEO);
        ASSERT_GT(places.size(), 80u);
        media_test::overwritePackets(file, {places.begin() + 40, places.begin() + 80});
        break;
    }
    case D::mendedFragments: {
        cutFile(file, movie.keptFraction);
        auto mended = trimToWholeFragments(file);
        ASSERT_TRUE(mended.ok()) << mended.error().message;
        ASSERT_TRUE(*mended);
        break;
    }
    }
}

// Where the movie's pictures really end, found by decoding it to its end: the
// last picture's time and one frame interval (0 when none decodes).
inline double decodedPicturesEnd(const std::filesystem::path& file) {
    auto reader = MediaReader::open(file);
    if (!reader) return 0;
    double end = 0;
    while (auto frame = (*reader)->readVideoFrame()) end = frame->ptsSeconds + 1.0 / kCutShortFps;
    return end;
}

// The time a message names as "ends at M:SS.CC"; NaN when it names none.
inline double namedEndTime(const std::string& message) {
    const std::size_t at = message.find("ends at ");
    unsigned minutes = 0, seconds = 0, hundredths = 0;
    if (at == std::string::npos ||
        std::sscanf(message.c_str() + at, "ends at %u:%2u.%2u", &minutes, &seconds, &hundredths) != 3)
        return std::numeric_limits<double>::quiet_NaN();
    return minutes * 60 + seconds + hundredths / 100.0;
}

}  // namespace export_test
