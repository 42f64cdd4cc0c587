// Fragmented screen recordings (as the capture writes them) with bytes in their
// middle overwritten by garbage, or cut there, shared by the export and the
// editor tests. Each is a 4 s, 30 frames a second pattern movie with sound
// (export_fixture.h), whose frame k carries k, and key frames every 0.5 s.
#pragma once

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "../platform/media_damage.h"
#include "../platform/pattern_movie.h"

namespace export_test {

constexpr double kDamagedSeconds = 4.0;
constexpr int kDamagedFps = 30;

struct DamagedMovie {
    const char* name;
    enum class Damage {
        garbageFromFragmentHeader,    // a fragment header and what follows: the file's index stops before it
        garbageAcrossFragmentHeader,  // from the last picture before a fragment header over it
        garbageInFragmentData,        // a few pictures' data: the file reads on, their packets are skipped
        cutInFragmentData,            // the file ends within a fragment's pictures
    } damage;
    enum class Outcome {
        readsToTheDamage,  // the editor and the export stop where the damage starts
        failsAtTheDamage,  // the editor shows it all; the export fails there
    } outcome;
    const char* notice;  // the start of the editor's notice; empty: none
};

inline const std::vector<DamagedMovie>& damagedMovies() {
    using D = DamagedMovie::Damage;
    using O = DamagedMovie::Outcome;
    static const std::vector<DamagedMovie> movies = {
        {"garbage from a fragment header on", D::garbageFromFragmentHeader, O::readsToTheDamage,
         "The recording's video ends at "},
        {"garbage over the pictures before a fragment header", D::garbageAcrossFragmentHeader, O::readsToTheDamage,
         "The recording's video is damaged from "},
        {"garbage inside a fragment's pictures", D::garbageInFragmentData, O::failsAtTheDamage, ""},
        {"cut within a fragment's pictures", D::cutInFragmentData, O::readsToTheDamage,
         "The recording's video ends at "},
    };
    return movies;
}

// The file's top-level boxes: where each starts and its type.
inline std::vector<std::pair<uint64_t, std::string>> topLevelBoxes(const std::filesystem::path& file) {
    std::vector<std::pair<uint64_t, std::string>> boxes;
    std::ifstream in(file, std::ios::binary);
    const uint64_t size = std::filesystem::file_size(file);
    for (uint64_t at = 0; at + 8 <= size;) {
        unsigned char header[8];
        in.seekg(std::streamoff(at));
        if (!in.read(reinterpret_cast<char*>(header), 8)) break;
        const uint64_t boxSize =
            uint64_t(header[0]) << 24 | uint64_t(header[1]) << 16 | uint64_t(header[2]) << 8 | uint64_t(header[3]);
        if (boxSize < 8) break;  // the capture writes no 64-bit or open-ended boxes
        boxes.emplace_back(at, std::string(reinterpret_cast<char*>(header + 4), 4));
        at += boxSize;
    }
    return boxes;
}

// Overwrites [from, to) with pseudo-random bytes, the same on every run.
inline void writeGarbage(const std::filesystem::path& file, uint64_t from, uint64_t to) {
    std::mt19937 random(46);
    std::vector<char> junk(size_t(to - from));
    for (char& c : junk) c = char(random() & 0xff);
    std::fstream stream(file, std::ios::in | std::ios::out | std::ios::binary);
    stream.seekp(std::streamoff(from));
    stream.write(junk.data(), std::streamsize(junk.size()));
}

// The movie before the damage: kDamagedSeconds of kDamagedFps in fragments, key
// frames every 0.5 s.
using DamagedMovieWriter = std::function<void(const std::filesystem::path&)>;

// The screen's: the pattern movie with sound.
inline void writeDamagedMoviePattern(const std::filesystem::path& file) {
    media_test::writePatternMovie(file, {kDamagedSeconds, kDamagedFps, {0.5, 3.5}, 0.5, true});
}

// Writes the damaged movie; returns the earliest time of a picture whose data the
// damage reaches (what no reader can show as recorded).
inline double writeDamagedMovie(const std::filesystem::path& file, const DamagedMovie& movie,
                                const DamagedMovieWriter& write = writeDamagedMoviePattern) {
    using D = DamagedMovie::Damage;
    write(file);
    const auto pictures = media_test::packetPlaces(file, AVMEDIA_TYPE_VIDEO);
    EXPECT_GT(pictures.size(), 100u);
    const uint64_t size = std::filesystem::file_size(file);
    // The first fragment header past the middle of the file.
    uint64_t header = 0;
    for (const auto& [at, type] : topLevelBoxes(file)) {
        if (type == "moof" && at > size / 2) {
            header = at;
            break;
        }
    }
    EXPECT_GT(header, 0u);
    uint64_t from = 0;
    uint64_t to = 0;
    switch (movie.damage) {
    case D::garbageFromFragmentHeader:
        from = header;
        to = header + 4096;
        break;
    case D::garbageAcrossFragmentHeader: {
        // From the last picture before the header on.
        const media_test::PacketPlace* last = nullptr;
        for (const auto& p : pictures)
            if (uint64_t(p.position + p.size) <= header && (!last || p.position > last->position)) last = &p;
        EXPECT_NE(last, nullptr);
        from = last ? uint64_t(last->position) : header;
        to = header + 4096;
        break;
    }
    case D::garbageInFragmentData: {
        // Three pictures around 2 s, none of them a key frame.
        const auto middle = std::find_if(pictures.begin(), pictures.end(), [](const media_test::PacketPlace& p) {
            return p.ptsSeconds > 2.05 && !p.isKeyFrame;
        });
        EXPECT_LT(middle + 3, pictures.end());
        from = uint64_t(middle->position);
        to = uint64_t(middle[2].position + middle[2].size);
        break;
    }
    case D::cutInFragmentData: {
        // Within the data of a picture past the middle of the file.
        const auto cut = std::find_if(pictures.begin(), pictures.end(), [&](const media_test::PacketPlace& p) {
            return uint64_t(p.position) > size / 2 && p.size > 64;
        });
        EXPECT_NE(cut, pictures.end());
        from = uint64_t(cut->position + cut->size / 2);
        to = size;
        break;
    }
    }
    double earliest = kDamagedSeconds;
    for (const auto& p : pictures) {
        const bool reached = movie.damage == D::garbageFromFragmentHeader || movie.damage == D::cutInFragmentData
                                 ? uint64_t(p.position + p.size) > from  // unreadable from there on
                                 : uint64_t(p.position + p.size) > from && uint64_t(p.position) < to;
        if (reached) earliest = std::min(earliest, p.ptsSeconds);
    }
    if (movie.damage == D::cutInFragmentData) {
        std::filesystem::resize_file(file, from);
    } else {
        writeGarbage(file, from, to);
    }
    return earliest;
}

}  // namespace export_test
