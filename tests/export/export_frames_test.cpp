/*
 * Exercises VideoExportService from end to end against the fixture's pattern recordings: each test
 * writes a small video.mov, exports it to the fixture's output folder, and reads the result back
 * as frames, streams, audio samples or log lines. Checks cover which source frame each output
 * frame shows across trims, cuts and frame rates, the stream format and bit-rate tier, where audio
 * lands after a cut, and the exact log of a run. They also cover projects rejected before writing,
 * a destination that cannot be created, and cancellation at several points. The decoder-thread
 * test calls a static function directly and needs no files.
 */
#include <cmath>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "../platform/media_probe.h"
#include "export/export_bit_rate.h"
#include "export/video_export_service.h"
#include "export_fixture.h"

using namespace export_test;

namespace {

// Reads the debug log line by line and strips a dated prefix: a dash at offsets 4 and 7, a space
// at 10, a colon at 13 and " +0000: " at 19, so the message starts at offset 27. A line must be
// longer than 27 characters to count as dated. Once any line fails the check, the flag stays false
// for the rest of the file.
std::vector<std::string> logMessages(const fs::path& file, bool* datesWellFormed) {
    std::vector<std::string> messages;
    std::ifstream in(file);
    std::string line;
    *datesWellFormed = true;
    while (std::getline(in, line)) {
        // "2026-12-14 18:25:03 +0000: message"
        const bool dated = line.size() > 27 && line[4] == '-' && line[7] == '-' && line[10] == ' ' && line[13] == ':' &&
                           line.compare(19, 8, " +0000: ") == 0;
        *datesWellFormed = *datesWellFormed && dated;
        // Undated lines are kept whole, so an unexpected line still shows up when the list is
        // compared.
        messages.push_back(dated ? line.substr(27) : line);
    }
    return messages;
}

}  // namespace

// Key frames every half second, as recordings are written: a cut with a key frame
// in it is sought over, a cut without one decoded through.
TEST_F(ExportTest, FramesShowTheSourceFrameOfTheirTimeAcrossTrimsCutsAndRates) {
    // Two seconds at 30 fps with a key frame every 0.5 s: source frames 0 to 59.
    writeRecording(recording() / "video.mov", {2.0, 30, {}, 0.5});
    struct Case {
        const char* name;
        int fps;
        double inPoint;
        std::optional<double> outPoint;
        std::vector<std::pair<double, double>> cuts;
        std::vector<std::pair<double, double>> expectedRanges;
        int expectedFrames;
    };
    // expectedFrames sums ceil(length x fps) over the kept ranges. For "one cut", [0, 0.5) gives
    // 15 and [1.0, 2.0) gives 30, so 45. For "cut at 60", 0.2 x 60 = 12 and 1.3 x 60 = 78. For
    // "rounded-up", 30.3 rounds up to 31 and 28.5 to 29, so 60.
    const Case cases[] = {
        {"untrimmed 30", 30, 0, {}, {}, {{0, 2}}, 60},
        {"untrimmed 60 repeats", 60, 0, {}, {}, {{0, 2}}, 120},
        {"untrimmed 15 drops", 15, 0, {}, {}, {{0, 2}}, 30},
        {"untrimmed 7", 7, 0, {}, {}, {{0, 2}}, 14},
        {"in and out at 24", 24, 0.5, 1.5, {}, {{0.5, 1.5}}, 24},
        {"one cut", 30, 0, {}, {{0.5, 1.0}}, {{0, 0.5}, {1.0, 2.0}}, 45},
        {"cut ending just past a key frame", 30, 0, {}, {{0.3, 1.1}}, {{0, 0.3}, {1.1, 2.0}}, 36},
        {"cut between key frames", 30, 0, {}, {{1.1, 1.3}}, {{0, 1.1}, {1.3, 2.0}}, 54},
        // 1.01 s x 30 rounds up to 31 frames; the next range must not collide with it.
        {"rounded-up range before a cut", 30, 0, {}, {{1.01, 1.05}}, {{0, 1.01}, {1.05, 2.0}}, 60},
        {"cut at 60 with float dust", 60, 0.1, {}, {{0.3, 0.7}}, {{0.1, 0.3}, {0.7, 2.0}}, 12 + 78},
        // Held to the video: nothing planned past its end, no frame for a sliver.
        {"out point past the end", 30, 0, 60, {}, {{0, 2}}, 60},
        {"out point far past the end", 30, 0.5, 1e6, {}, {{0.5, 2}}, 45},
        {"cut past the end", 30, 0, {}, {{1.5, 40}}, {{0, 1.5}}, 45},
        {"cuts shorter than a frame", 30, 0, {}, {{0.2, 0.201}, {0.5, 0.5001}}, {{0, 2}}, 60},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EditProject project = plainProject(recording(), c.fps);
        project.trimState.inPoint = c.inPoint;
        project.trimState.outPoint = c.outPoint;
        for (auto [s, e] : c.cuts) {
            project.trimState.cutSegments.push_back(TimeRange{Uuid::generate(), s, e});
        }
        std::vector<double> progress;
        VideoExportService service(logFile());
        // Records every progress value so their count, order and last value can be checked.
        auto result = service.exportProject(project, out(), [&](double p) { progress.push_back(p); });
        ASSERT_TRUE(result.ok()) << result.error().errorDescription();

        const auto frames = readFrames(out());
        ASSERT_EQ(int(frames.size()), c.expectedFrames);
        std::vector<double> expectedSources;
        for (auto [s, e] : c.expectedRanges) {
            // The 1e-6 keeps float dust such as 12.0000001 from rounding up to an extra frame.
            const int n = int(std::ceil((e - s) * c.fps - 1e-6));
            for (int k = 0; k < n; ++k) {
                // Output frame k of a range shows the source at its start plus k / fps.
                expectedSources.push_back(s + double(k) / c.fps);
            }
        }
        ASSERT_EQ(expectedSources.size(), frames.size());
        int64_t lastTick = -1;
        for (size_t j = 0; j < frames.size(); ++j) {
            // Times are taken on a 600-tick scale; strictly rising ticks mean no two frames share
            // a time, even where two ranges meet.
            const int64_t tick = std::llround(frames[j].pts * 600);
            EXPECT_GT(tick, lastTick) << "frame " << j;
            lastTick = tick;
            // Output times run evenly from 0 at j / fps whatever was cut; the tolerance is half a
            // tick.
            EXPECT_NEAR(frames[j].pts, double(j) / c.fps, 1.0 / 1200) << "frame " << j;
            // The pattern carries the source frame number floor(t x 30), capped at 59, the last
            // frame. At 60 fps, output frame 3 (0.05 s) gives floor(1.5) = 1, so each source frame
            // shows twice. At 15 fps, every other frame is skipped.
            const int expectedIndex = std::min(59, int(std::floor(expectedSources[j] * 30 + 1e-6)));
            EXPECT_EQ(frames[j].index, expectedIndex) << "frame " << j << " src " << expectedSources[j];
        }
        // There is one progress call per written frame, ending at exactly 1.0 and never going
        // back.
        ASSERT_EQ(progress.size(), frames.size());
        EXPECT_DOUBLE_EQ(progress.back(), 1.0);
        EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
        // Removed so the next case writes to an empty destination.
        fs::remove(out());
    }
}

// One decoder thread keeps ahead of the encoder up to 1920 x 1200; two only for a
// larger source on a machine with cores to spare; a thread count asked for is kept.
TEST(ExportDecoderThreads, FromTheSourceSizeAndTheCores) {
    struct Case {
        int asked, width, height, cpus, expected;
    };
    // An ask of 0 lets the service choose. 1920 x 1200 stays at 1 thread even with 16 cores. 3840
    // x 2160 gets 2 threads with 5 cores but 1 with 4. An ask of 3 is kept even on 2 cores.
    const Case cases[] = {
        {0, 1920, 1080, 8, 1}, {0, 1920, 1200, 16, 1}, {0, 2560, 1440, 8, 2}, {0, 3840, 2160, 5, 2},
        {0, 3840, 2160, 4, 1}, {0, 3840, 2160, 2, 1},  {3, 1920, 1080, 2, 3},
    };
    for (const Case& c : cases) {
        VideoExportService::Options options;
        options.decoderThreads = c.asked;
        EXPECT_EQ(VideoExportService::screenDecoderThreads(options, c.width, c.height, c.cpus), c.expected)
            << c.width << " x " << c.height << " on " << c.cpus << " cores, asked " << c.asked;
    }
}

TEST_F(ExportTest, OutputIsHevcHvc1WithMonoAacAtTheBitRateTierOfItsSize) {
    writeRecording(recording() / "video.mov", {1.0, 30, {0.1}});
    EditProject project = plainProject(recording(), 30);
    VideoExportService service(logFile());
    ASSERT_TRUE(service.exportProject(project, out(), {}).ok());
    const auto streams = media_test::probeStreams(out());
    // Exactly two streams, the video first and then the audio.
    ASSERT_EQ(streams.size(), 2u);
    EXPECT_EQ(streams[0].at("codec_name"), "hevc");
    EXPECT_EQ(streams[0].at("codec_tag_string"), "hvc1");
    EXPECT_EQ(streams[0].at("width"), "320");
    EXPECT_EQ(streams[0].at("height"), "180");
    EXPECT_EQ(streams[0].at("pix_fmt"), "yuv420p");
    EXPECT_EQ(streams[1].at("codec_name"), "aac");
    EXPECT_EQ(streams[1].at("sample_rate"), "44100");
    EXPECT_EQ(streams[1].at("channels"), "1");
    // x265 records its settings in the stream: the target rate of the tier, kbit/s.
    std::ifstream in(out(), std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    // Searches the file's raw bytes for x265's settings text: 10000 kbit/s is the tier for 320 x
    // 180.
    EXPECT_NE(bytes.str().find(" bitrate=10000 "), std::string::npos);
    EXPECT_EQ(exportBitRate(2560, 1440), 20'000'000);
    EXPECT_EQ(exportBitRate(3840, 2160), 40'000'000);
    // Two pixels narrower than 2560 x 1440 drops to the lowest tier, so the tier boundary is
    // exact.
    EXPECT_EQ(exportBitRate(2558, 1440), 10'000'000);
}

TEST_F(ExportTest, AudioBurstsLandAtTheirOutputTimesAcrossACut) {
    // Bursts at 0.1, 1.1, 2.1 and 2.75 s; the cut [1.0, 2.0) removes the second and
    // brings the others to 1.1 s and 1.75 s of the output (the last one at the very
    // end, so a lost tail would show).
    writeRecording(recording() / "video.mov", {3.0, 30, {0.1, 1.1, 2.1, 2.75}});
    EditProject project = plainProject(recording(), 30);
    project.trimState.cutSegments.push_back(TimeRange{Uuid::generate(), 1.0, 2.0});
    VideoExportService service(logFile());
    ASSERT_TRUE(service.exportProject(project, out(), {}).ok());
    int rate = 0;
    const auto mono = readMono(out(), &rate);
    ASSERT_EQ(rate, 44100);
    // Three seconds of source minus the one-second cut leaves about two seconds of audio.
    EXPECT_NEAR(double(mono.size()) / rate, 2.0, 0.05);
    struct Window {
        double from, to;
        bool loud;
    };
    // Loud windows sit inside the bursts at output 0.1 to 0.3, 1.1 to 1.3 and 1.75 to 1.95 s, and
    // quiet windows lie between them. Each window stays a few hundredths of a second clear of a
    // burst's edges.
    const Window windows[] = {{0.0, 0.08, false}, {0.12, 0.28, true},  {0.33, 1.07, false},
                              {1.12, 1.28, true}, {1.33, 1.72, false}, {1.77, 1.93, true}};
    for (const Window& w : windows) {
        const double level = meanLevel(mono, rate, w.from, w.to);
        if (w.loud) {
            EXPECT_GT(level, 0.2) << w.from << "-" << w.to;
        } else {
            EXPECT_LT(level, 0.02) << w.from << "-" << w.to;
        }
    }
}

TEST_F(ExportTest, DebugLogHoldsTheRunsLinesInOrder) {
    writeRecording(recording() / "video.mov", {2.0, 30, {}});
    EditProject project = plainProject(recording(), 30);
    project.trimState.inPoint = 0.5;
    project.trimState.cutSegments.push_back(TimeRange{Uuid::generate(), 1.0, 1.25});
    {
        // Seeds the log with an earlier run's line; since the expected lines lack it, a successful
        // run must start the log afresh.
        std::ofstream old(logFile());
        old << "previous export\n";
    }
    VideoExportService service(logFile());
    ASSERT_TRUE(service.exportProject(project, out(), {}).ok());
    bool dated = false;
    const auto lines = logMessages(logFile(), &dated);
    EXPECT_TRUE(dated);
    // In point 0.5 with cut [1.0, 1.25) keeps 0.5 to 1.0 (15 frames) and 1.25 to 2.0 (22.5,
    // rounded up to 23). That gives 38 frames and 1.25 s of output, and the second range starts at
    // output offset 0.5.
    const std::vector<std::string> expected = {
        "Export start: 2 ranges, totalFrames=38, outputDuration=1.25",
        "Keep ranges: [\"0.5-1.0\", \"1.25-2.0\"]",
        "Range 0: 0.5-1.0, duration=0.5, outputOffset=0.0",
        "  frame 0/15 src=0.50 out=0.00 writerOK=1 readerOK=1",
        "Range 0 COMPLETE. globalFrameIndex=15",
        "Range 1: 1.25-2.0, duration=0.75, outputOffset=0.5",
        "  frame 0/23 src=1.25 out=0.50 writerOK=1 readerOK=1",
        "Range 1 COMPLETE. globalFrameIndex=38",
        "All ranges done, draining remaining audio. globalAudioExhausted=false",
        "All ranges done, finishing writer...",
        "Export DONE. writerStatus=2",
    };
    EXPECT_EQ(lines, expected);
}

TEST_F(ExportTest, ProjectsThatCannotBeExportedFailBeforeAnythingIsWritten) {
    writeRecording(recording() / "video.mov", {1.0, 30, {}});
    struct Case {
        const char* name;
        int64_t fps;
        Size resolution;
        std::vector<std::pair<double, double>> cuts;
        std::string message;
        double inPoint;
        std::optional<double> outPoint;
    };
    const Case cases[] = {
        {"zero fps", 0, {320, 180}, {}, "The export frame rate must be a whole number from 1 to 120 (it is 0).", 0, {}},
        {"negative fps",
         -5,
         {320, 180},
         {},
         "The export frame rate must be a whole number from 1 to 120 (it is -5).",
         0,
         {}},
        {"odd width",
         30,
         {321, 180},
         {},
         "The export size must be even on both sides and between 2 and 8192 pixels (it is 321.0 x 180.0).",
         0,
         {}},
        {"zero height",
         30,
         {320, 0},
         {},
         "The export size must be even on both sides and between 2 and 8192 pixels (it is 320.0 x 0.0).",
         0,
         {}},
        {"everything cut", 30, {320, 180}, {{0, 5}}, "Nothing to export: the trim keeps no video.", 0, {}},
        {"inverted trim", 30, {320, 180}, {}, "Nothing to export: the trim keeps no video.", 0.8, 0.2},
        {"trim before the start", 30, {320, 180}, {}, "Nothing to export: the trim keeps no video.", -5, -1},
        {"in point past the end", 30, {320, 180}, {}, "Nothing to export: the trim keeps no video.", 3, {}},
    };
    {
        // Seeded so the end of the test can show that rejected exports leave the log untouched.
        std::ofstream old(logFile());
        old << "previous export\n";
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EditProject project = plainProject(recording(), 30);
        project.outputSettings.fps = c.fps;
        project.outputSettings.resolution = c.resolution;
        project.trimState.inPoint = c.inPoint;
        project.trimState.outPoint = c.outPoint;
        for (auto [s, e] : c.cuts) {
            project.trimState.cutSegments.push_back(TimeRange{Uuid::generate(), s, e});
        }
        VideoExportService service(logFile());
        auto result = service.exportProject(project, out(), {});
        ASSERT_FALSE(result.ok());
        EXPECT_EQ(result.error().errorDescription(), c.message);
        // Nothing may appear in the output folder, not even a temporary.
        EXPECT_TRUE(strayOutputFiles("").empty());
    }
    std::ifstream log(logFile());
    std::string first;
    std::getline(log, first);
    // Unlike the successful run above, a rejected project does not rewrite the log.
    EXPECT_EQ(first, "previous export");

    // No video.mov at all: the reader's error, nothing written.
    EditProject missing = plainProject(dir_ / "nowhere", 30);
    // A recording folder with no video.mov fails at the reader, as a platform error rather than a
    // validation message.
    auto result = VideoExportService(logFile()).exportProject(missing, out(), {});
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error().code, ExportError::Code::platform);
    EXPECT_EQ(result.error().errorDescription().rfind("Could not open the movie file: ", 0), 0u);
    // The card leads with the reason; the tooltip keeps the path.
    EXPECT_EQ(result.error().errorDescription(), "Could not open the movie file: No such file or directory");
    // The short text gives only the cause; the full text also names the missing file's path.
    EXPECT_EQ(result.error().fullDescription(), "Could not open the movie file: Could not open " +
                                                    (dir_ / "nowhere" / "video.mov").string() +
                                                    ": No such file or directory");
}

TEST_F(ExportTest, WriterFailureIsAnErrorAndLeavesNoFile) {
    writeRecording(recording() / "video.mov", {1.0, 30, {}});
    // The destination's folder is a regular file: nothing can be created in it.
    std::ofstream(dir_ / "out" / "file") << "x";
    VideoExportService service(logFile());
    auto result = service.exportProject(plainProject(recording(), 30), dir_ / "out" / "file" / "export.mp4", {});
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error().code, ExportError::Code::platform);
    // The card's text leads with the cause; the full text names the folder.
    EXPECT_EQ(result.error().errorDescription(), "Could not create the file: Not a directory");
    EXPECT_EQ(result.error().fullDescription(),
              "Could not create a file in " + (dir_ / "out" / "file").string() + ": Not a directory");
    // The blocking file is the only entry left in the output folder.
    EXPECT_EQ(strayOutputFiles("file"), std::vector<std::string>{});
}

TEST_F(ExportTest, CancellingAtAnyPointLeavesTheDestinationAsItWas) {
    writeRecording(recording() / "video.mov", {2.0, 30, {0.1}});
    struct Case {
        const char* name;
        int cancelAtProgressCall;  // 0: before the export starts
    };
    const Case cases[] = {
        {"before the first range", 0}, {"after the first frame", 1}, {"mid-way", 30}, {"at the last frame", 60}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts with an earlier export at the destination, which must survive the
        // cancellation.
        std::ofstream(out()) << "an earlier export";
        VideoExportService service(logFile());
        // Case 0 cancels before exportProject is called; the others cancel from inside the
        // progress callback.
        service.setCancelled(c.cancelAtProgressCall == 0);
        int calls = 0;
        auto result = service.exportProject(plainProject(recording(), 30), out(), [&](double) {
            // Call 60 is the last frame of two seconds at 30 fps, so even a cancel after every
            // frame is written must leave the old file in place.
            if (++calls == c.cancelAtProgressCall) {
                service.setCancelled(true);
            }
        });
        ASSERT_FALSE(result.ok());
        EXPECT_EQ(result.error().errorDescription(), "Export was cancelled.");
        std::ifstream in(out());
        std::string content;
        std::getline(in, content);
        EXPECT_EQ(content, "an earlier export");
        // Apart from the earlier export, the folder must be empty: no temporary is left behind.
        EXPECT_TRUE(strayOutputFiles("export.mp4").empty());
    }
}
