#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "../platform/coded_movie.h"
#include "../platform/media_damage.h"
#include "cut_short_movies.h"
#include "damaged_movies.h"
#include "export/video_export_service.h"
#include "export_fixture.h"

using namespace export_test;

namespace {

std::string fileText(const fs::path& file) {
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Overwrites packets [first, first + count) of the recording's track of `type`
// (count -1: to the end of the track).
void damage(const fs::path& file, AVMediaType type, int first, int count) {
    const auto places = media_test::packetPlaces(file, type);
    ASSERT_GT(int(places.size()), first + 4);
    const int end = count < 0 ? int(places.size()) : first + count;
    media_test::overwritePackets(file, {places.begin() + first, places.begin() + end});
}

}  // namespace

TEST_F(ExportTest, DamagedSourceFailsTheExportUnlessOnlyAFewAudioPacketsAreLost) {
    struct Case {
        const char* name;
        AVMediaType track;
        int firstDamaged;
        int damagedCount;                                      // -1: to the end
        const char* errorPart;                                 // empty: the export succeeds
        const char* loggedLoss;                                // a log line that must be there on success
        ExportError::Code code = ExportError::Code::platform;  // of the failure
    };
    const Case cases[] = {
        {"video damaged from the middle on", AVMEDIA_TYPE_VIDEO, 40, -1, "damaged packets in a row", "",
         ExportError::Code::videoEndsEarly},
        {"audio damaged from the middle on", AVMEDIA_TYPE_AUDIO, 80, -1, "damaged packets in a row", ""},
        // The picture before them would stand in for theirs, and the pictures after
        // them lean on them until the next key frame.
        {"three video packets", AVMEDIA_TYPE_VIDEO, 40, 3, "The recording's video is damaged from 0:01.", "",
         ExportError::Code::videoDamaged},
        {"three audio packets", AVMEDIA_TYPE_AUDIO, 80, 3, "", "damaged audio packets skipped"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(recording());
        fs::create_directories(recording());
        // 4 s at 30 fps with sound: 120 video packets, about 190 audio packets; a key
        // frame every second, so that whole pictures follow the damaged ones (damage
        // that lasts to the last picture ends the video there instead).
        writeRecording(recording() / "video.mov", {4.0, 30, {0.5, 3.5}, 1.0});
        damage(recording() / "video.mov", c.track, c.firstDamaged, c.damagedCount);

        VideoExportService service(logFile());
        auto result = service.exportProject(plainProject(recording(), 30), out(), {});
        if (*c.errorPart) {
            ASSERT_FALSE(result.ok()) << "a damaged recording never exports as a success";
            EXPECT_EQ(result.error().code, c.code);
            EXPECT_NE(result.error().errorDescription().find(c.errorPart), std::string::npos)
                << result.error().errorDescription();
            EXPECT_TRUE(strayOutputFiles("").empty()) << "the temporary file is removed";
            continue;
        }
        ASSERT_TRUE(result.ok()) << result.error().errorDescription();
        EXPECT_NE(fileText(logFile()).find(c.loggedLoss), std::string::npos) << fileText(logFile());
        const auto frames = readFrames(out());
        ASSERT_EQ(frames.size(), 120u);
        // Well before the damage (packets run a few frames ahead of display) and
        // well after it (past the next key frame or the concealed stretch), the
        // frames are the source's.
        for (int j = 0; j < 30; ++j) {
            EXPECT_EQ(frames[size_t(j)].index, j) << "frame " << j;
        }
        EXPECT_TRUE(strayOutputFiles("export.mp4").empty());
        fs::remove(out());
    }
}

TEST_F(ExportTest, ComposeThreadCountAndALongCutChangeNoFrame) {
    // A cut longer than the pipeline decodes through: the reader seeks between ranges.
    writeRecording(recording() / "video.mov", {6.0, 30, {}});
    EditProject project = plainProject(recording(), 30);
    project.trimState.cutSegments.push_back(TimeRange{Uuid::generate(), 1.0, 4.5});
    std::vector<std::vector<OutputFrame>> runs;
    for (int threads : {1, 3}) {
        SCOPED_TRACE(threads);
        VideoExportService::Options options;
        options.composeThreads = threads;
        VideoExportService service(logFile());
        auto result = service.exportProject(project, out(), {}, options);
        ASSERT_TRUE(result.ok()) << result.error().errorDescription();
        runs.push_back(readFrames(out()));
        fs::remove(out());
        const auto& frames = runs.back();
        ASSERT_EQ(frames.size(), size_t(30 + 45));
        for (size_t j = 0; j < frames.size(); ++j) {
            const int expected = j < 30 ? int(j) : int(135 + (j - 30));
            EXPECT_EQ(frames[j].index, expected) << "frame " << j;
        }
    }
    ASSERT_EQ(runs.size(), 2u);
    for (size_t j = 0; j < runs[0].size(); ++j) {
        const VideoFrame& a = runs[0][j].bgra;
        const VideoFrame& b = runs[1][j].bgra;
        bool same = a.width() == b.width() && a.height() == b.height();
        for (int y = 0; same && y < a.height(); ++y) {
            same = std::memcmp(a.data() + ptrdiff_t(y) * a.stride(), b.data() + ptrdiff_t(y) * b.stride(),
                               size_t(a.width()) * 4) == 0;
        }
        EXPECT_TRUE(same) << "frame " << j << " differs between one compose thread and three";
    }
}

TEST_F(ExportTest, AMovieWhosePicturesStopEarlyExportsThemOrFailsNamingWhereTheyEndAndAMendedOneExports) {
    for (const CutShortMovie& movie : cutShortMovies()) {
        SCOPED_TRACE(movie.name);
        fs::remove_all(recording());
        fs::create_directories(recording());
        const fs::path file = recording() / "video.mov";
        writeCutShortMovie(file, movie);
        const double picturesEnd = decodedPicturesEnd(file);

        VideoExportService service(logFile());
        auto result = service.exportProject(plainProject(recording(), 60), out(), {});
        EXPECT_TRUE(strayOutputFiles(result.ok() ? "export.mp4" : "").empty()) << "no file is left on a failure";
        switch (movie.outcome) {
        case CutShortOutcome::stopsEarly: {
            // Held to where the pictures stop, as the editor shows it: each the
            // one recorded for its time, twice at 60 frames a second.
            ASSERT_TRUE(result.ok()) << result.error().errorDescription();
            ASSERT_GT(picturesEnd, 0.5);
            ASSERT_LT(picturesEnd, kCutShortSeconds - 0.2);
            const auto frames = readFrames(out());
            // Up to a few pictures less than a plain decoding gives: the one the file
            // holds in part, and those shown after it (which may refer to it).
            EXPECT_LE(double(frames.size()), picturesEnd * 60 + 1.5);
            EXPECT_GE(double(frames.size()), (picturesEnd - 0.25) * 60);
            for (size_t j = 0; j < frames.size(); ++j) {
                EXPECT_EQ(frames[j].index, int(j / 2)) << "frame " << j;
            }
            fs::remove(out());
            break;
        }
        case CutShortOutcome::endsEarly: {
            ASSERT_FALSE(result.ok()) << "a movie cut short never exports as a success";
            EXPECT_EQ(result.error().code, ExportError::Code::videoEndsEarly);
            const std::string message = result.error().errorDescription();
            EXPECT_EQ(message.rfind("The recording's video ends at ", 0), 0u) << message;
            EXPECT_NE(message.find(", before the end of the export."), std::string::npos) << message;
            // The time named is where the pictures that decode stop (by the file's
            // index, in decoding order, when the file itself is cut short).
            ASSERT_GT(picturesEnd, 0.5);
            ASSERT_LT(picturesEnd, kCutShortSeconds - 0.2);
            EXPECT_NEAR(namedEndTime(message), picturesEnd, 0.25) << message;
            break;
        }
        case CutShortOutcome::unreadable:
            ASSERT_FALSE(result.ok());
            EXPECT_EQ(result.error().errorDescription().rfind("Could not open the movie file: ", 0), 0u)
                << result.error().errorDescription();
            break;
        case CutShortOutcome::whole: {
            ASSERT_TRUE(result.ok()) << result.error().errorDescription();
            // Every picture the mended movie holds, each shown twice at 60 frames a
            // second; the last one stands in while its sound lasts longer.
            const auto frames = readFrames(out());
            const int sourceFrames = int(std::lround(picturesEnd * kCutShortFps));
            ASSERT_GT(sourceFrames, 30);
            ASSERT_LT(sourceFrames, 120);
            auto mended = MediaReader::open(recording() / "video.mov");
            ASSERT_TRUE(mended.ok());
            EXPECT_EQ(int(frames.size()), int(std::ceil((*mended)->durationSeconds() * 60 - 1e-6)));
            EXPECT_GE(int(frames.size()), 2 * sourceFrames);
            for (size_t j = 0; j < frames.size(); ++j) {
                EXPECT_EQ(frames[j].index, std::min(int(j / 2), sourceFrames - 1)) << "frame " << j;
            }
            fs::remove(out());
            break;
        }
        }
    }
}

TEST_F(ExportTest, AMendedRecordingWhoseLastPictureStoodForAWhileExportsToItsEnd) {
    // Killed during a pause in its pictures (a busy machine, a still screen): the
    // last whole fragment ends with the picture of 2.0 s, which stood until the
    // next one came at 2.6 s. The mended movie lasts until 2.6 s.
    const fs::path file = recording() / "video.mov";
    media_test::PatternMovie recipe{kCutShortSeconds, kCutShortFps, {}, 0.5, true};
    recipe.pauseFrom = 2.0;
    recipe.pauseSeconds = 0.6;
    recipe.reorderedPictures = false;
    media_test::writePatternMovie(file, recipe);
    const auto places = media_test::packetPlaces(file, AVMEDIA_TYPE_VIDEO);
    const auto beforePause = std::find_if(places.begin(), places.end(), [](const media_test::PacketPlace& p) {
        return std::abs(p.ptsSeconds - 2.0) < 1e-3;
    });
    ASSERT_NE(beforePause, places.end());
    // The kill leaves a few bytes of the next fragment's header.
    fs::resize_file(file, uintmax_t(beforePause->position + beforePause->size + 8));
    auto mended = trimToWholeFragments(file);
    ASSERT_TRUE(mended.ok() && *mended);
    {
        auto reader = MediaReader::open(file);
        ASSERT_TRUE(reader.ok());
        ASSERT_NEAR((*reader)->durationSeconds(), 2.6, 0.01);
    }

    VideoExportService service(logFile());
    auto result = service.exportProject(plainProject(recording(), kCutShortFps), out(), {});
    ASSERT_TRUE(result.ok()) << result.error().errorDescription();
    const auto frames = readFrames(out());
    ASSERT_EQ(frames.size(), 78u);
    for (size_t j = 0; j < frames.size(); ++j) {
        EXPECT_EQ(frames[j].index, std::min(int(j), 60)) << "frame " << j;
    }
}

TEST_F(ExportTest, ADamagedKeyFrameFailsNamingItsWholeStretchAndACutOfItExportsCleanPictures) {
    struct Case {
        const char* name;
        media_test::PatternMovie take;
    };
    // Key frames every second. Noise below the pattern makes a key frame of tens
    // of KiB, which the garbage lies inside: the HEVC decoder conceals that
    // without a word, and only the picture's hash tells.
    media_test::PatternMovie h264{4.0, 30, {}, 1.0};
    h264.codec = VideoCodec::h264;
    h264.noisyLowerHalf = true;
    media_test::PatternMovie hevc{4.0, 30, {}, 1.0};
    hevc.pictureHashes = true;
    hevc.noisyLowerHalf = true;
    const Case cases[] = {
        {"H.264 take", h264},
        {"HEVC take with picture hashes", hevc},
        {"HEVC take with small key frames", {4.0, 30, {}, 1.0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // 4 KiB of garbage from a quarter into the key frame at 2 s, which may
        // reach the pictures after it too.
        const fs::path whole = recording().parent_path() / "whole.mov";
        media_test::writePatternMovie(whole, c.take);
        fs::copy_file(whole, recording() / "video.mov", fs::copy_options::overwrite_existing);
        const auto places = media_test::packetPlaces(whole, AVMEDIA_TYPE_VIDEO);
        const auto key = std::find_if(places.begin(), places.end(), [](const media_test::PacketPlace& p) {
            return p.isKeyFrame && p.ptsSeconds > 1.5;
        });
        ASSERT_NE(key, places.end());
        const auto nextKey = std::find_if(places.begin(), places.end(), [&](const media_test::PacketPlace& p) {
            return p.isKeyFrame && p.ptsSeconds > key->ptsSeconds + 0.1;
        });
        ASSERT_NE(nextKey, places.end());
        const uint64_t from = uint64_t(key->position + key->size / 4);
        writeGarbage(recording() / "video.mov", from, std::min<uint64_t>(from + 4096, fs::file_size(whole)));

        VideoExportService service(logFile());
        auto result = service.exportProject(plainProject(recording(), 30), out(), {});
        ASSERT_FALSE(result.ok()) << "a damaged recording never exports as a success";
        ASSERT_EQ(result.error().code, ExportError::Code::videoDamaged) << result.error().errorDescription();
        const std::string message = result.error().errorDescription();
        unsigned m0 = 0, s0 = 0, h0 = 0, m1 = 0, s1 = 0, h1 = 0;
        ASSERT_EQ(std::sscanf(message.c_str(),
                              "The recording's video is damaged from %u:%2u.%2u to %u:%2u.%2u, inside the export.", &m0,
                              &s0, &h0, &m1, &s1, &h1),
                  6)
            << message;
        const double damagedFrom = m0 * 60 + s0 + h0 / 100.0;
        const double goodAgainAt = m1 * 60 + s1 + h1 / 100.0;
        // From the damaged key frame (or the pictures shown just before it and decoded
        // after it, which the garbage reaches too) to the next key frame: every picture
        // between is predicted from it.
        EXPECT_GE(damagedFrom, key->ptsSeconds - 0.1) << message;
        EXPECT_LE(damagedFrom, key->ptsSeconds + 0.1) << message;
        EXPECT_GE(goodAgainAt, nextKey->ptsSeconds) << message;
        EXPECT_LE(goodAgainAt, nextKey->ptsSeconds + 0.01) << message;
        EXPECT_NE(message.find("Trim the damaged part out to export the rest."), std::string::npos) << message;

        // Cut as named, it exports the pictures the undamaged movie gives with that cut.
        EditProject project = plainProject(recording(), 30);
        project.trimState.cutSegments.push_back(TimeRange{Uuid::generate(), damagedFrom, goodAgainAt});
        auto trimmed = service.exportProject(project, out(), {});
        ASSERT_TRUE(trimmed.ok()) << trimmed.error().errorDescription();
        const auto frames = readFrames(out());
        fs::remove(out());
        fs::copy_file(whole, recording() / "video.mov", fs::copy_options::overwrite_existing);
        auto undamaged = service.exportProject(project, out(), {});
        ASSERT_TRUE(undamaged.ok()) << undamaged.error().errorDescription();
        const auto expected = readFrames(out());
        fs::remove(out());
        ASSERT_EQ(frames.size(), expected.size());
        ASSERT_GT(frames.size(), 60u);
        for (size_t j = 0; j < frames.size(); ++j) {
            const VideoFrame& a = frames[j].bgra;
            const VideoFrame& b = expected[j].bgra;
            EXPECT_EQ(frames[j].index, expected[j].index) << "frame " << j;
            EXPECT_GE(media_test::bgraPsnr(a.data(), a.stride(), b.data(), b.stride(), a.width(), a.height()), 40.0)
                << "frame " << j << " (source frame " << expected[j].index << ")";
        }
    }
}
