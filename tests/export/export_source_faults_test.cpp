#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <vector>

#include <gtest/gtest.h>

#include "../platform/coded_movie.h"
#include "../platform/media_damage.h"
#include "cut_short_movies.h"
#include "damaged_movies.h"
#include "export/export_plan.h"
#include "export/frame_composer_factory.h"
#include "export/frame_pipeline.h"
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

// One picture the export's compose threads handed the encoder: its source time
// and its yuv420p planes, row after row without the strides' padding.
struct ComposedPicture {
    double src = 0;
    std::vector<uint8_t> planes;
};

// The pictures the export's frame pipeline composes for `project` (whose recording
// holds a pattern movie of the fixture's size, exported at 30 fps) with `threads`
// compose threads, in the order the export takes them. The pipeline takes its
// frames from a writer's pool; that writer never starts, so `writerPath` is never
// written.
void composePictures(EditProject project, int threads, const fs::path& writerPath,
                     std::vector<ComposedPicture>& pictures) {
    const fs::path video = project.recordingPath / "video.mov";
    auto source = MediaReader::open(video);
    ASSERT_TRUE(source.ok());
    const double duration = (*source)->durationSeconds();
    const ExportPlan plan = makeExportPlan(project.trimState, duration, 30);
    project.trimState = plan.trim;  // as the export composes

    auto created = MediaWriter::create(writerPath, MediaFileType::mpeg4);
    ASSERT_TRUE(created.ok());
    const int width = int(project.outputSettings.resolution.width);
    const int height = int(project.outputSettings.resolution.height);
    auto input = (*created)->addVideoInput({VideoCodec::h264, width, height, 1'000'000, 30.0, {}, 4});
    ASSERT_TRUE(input.ok());

    FramePipeline::Setup setup;
    setup.videoPath = video;
    setup.plan = &plan;
    setup.fps = 30;
    setup.sourceWidth = kWidth;
    setup.sourceHeight = kHeight;
    setup.outputWidth = width;
    setup.outputHeight = height;
    FramePipeline pipeline(setup);
    ASSERT_TRUE(pipeline.open().ok());
    pipeline.startDecoding();
    FrameComposerSetup composerSetup;
    composerSetup.sourceSize = Size{double(kWidth), double(kHeight)};
    composerSetup.outputSize = project.outputSettings.resolution;
    composerSetup.outputClock = true;
    composerSetup.sourceDuration = duration;
    pipeline.startComposing(makeFrameComposers(project, composerSetup, threads));
    pipeline.attachWriter(created->get(), *input);
    while (auto frame = pipeline.next([] { return false; })) {
        ComposedPicture picture;
        picture.src = frame->job.src;
        const VideoFrame& yuv = frame->yuv;
        ASSERT_FALSE(yuv.isEmpty()) << "frame at " << picture.src;
        for (int p = 0; p < 3; ++p) {
            const int planeWidth = p == 0 ? yuv.width() : (yuv.width() + 1) / 2;
            const int planeHeight = p == 0 ? yuv.height() : (yuv.height() + 1) / 2;
            for (int y = 0; y < planeHeight; ++y) {
                const uint8_t* row = yuv.data(p) + ptrdiff_t(y) * yuv.stride(p);
                picture.planes.insert(picture.planes.end(), row, row + planeWidth);
            }
        }
        pictures.push_back(std::move(picture));
    }
    pipeline.stop();
    ASSERT_FALSE(pipeline.error()) << pipeline.error()->errorDescription();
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
    for (int threads : {1, 3}) {
        SCOPED_TRACE(threads);
        VideoExportService::Options options;
        options.composeThreads = threads;
        VideoExportService service(logFile());
        auto result = service.exportProject(project, out(), {}, options);
        ASSERT_TRUE(result.ok()) << result.error().errorDescription();
        const auto frames = readFrames(out());
        fs::remove(out());
        ASSERT_EQ(frames.size(), size_t(30 + 45));
        for (size_t j = 0; j < frames.size(); ++j) {
            const int expected = j < 30 ? int(j) : int(135 + (j - 30));
            EXPECT_EQ(frames[j].index, expected) << "frame " << j;
        }
    }
    // The movies are not compared pixel for pixel: libx265's frame threads do not
    // encode the same pictures to the same bits on every run (on a busy machine a
    // level or two of some pictures differ). What the compose threads hand the
    // encoder is compared instead, and has to be the same to the bit: with the
    // default look (blurred background, rounded corners) and a shadow, on a larger
    // canvas, composing is slower than decoding, so the helper threads take frames.
    EditProject looked = project;
    looked.appearanceSettings = AppearanceSettings{};
    looked.appearanceSettings.shadowEnabled = true;
    looked.outputSettings.resolution = Size{1280, 720};
    std::vector<ComposedPicture> one;
    std::vector<ComposedPicture> three;
    ASSERT_NO_FATAL_FAILURE(composePictures(looked, 1, out("unused.mp4"), one));
    ASSERT_NO_FATAL_FAILURE(composePictures(looked, 3, out("unused.mp4"), three));
    ASSERT_EQ(one.size(), size_t(30 + 45));
    ASSERT_EQ(three.size(), one.size());
    for (size_t j = 0; j < one.size(); ++j) {
        EXPECT_EQ(three[j].src, one[j].src) << "frame " << j;
        EXPECT_TRUE(three[j].planes == one[j].planes)
            << "frame " << j << " differs between one compose thread and three";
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
