// A recording whose frames decode to BGRA (uncompressed BGRA in a QuickTime movie,
// written by FFmpeg's own tool) exports through the BGRA drawing path; the usual
// HEVC recordings decode to yuv420p and take the other one.

#include <cstdio>
#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "export/video_export_service.h"
#include "export_fixture.h"

using namespace export_test;

namespace {

// Writes `frames` frames of the numbered pattern at `fps` as rawvideo BGRA.
void writeBgraRecording(const fs::path& file, int frames, int fps) {
    const fs::path raw = file.parent_path() / "frames.bgra";
    {
        std::FILE* out = std::fopen(raw.c_str(), "wb");
        ASSERT_NE(out, nullptr);
        for (int k = 0; k < frames; ++k) {
            const std::vector<uint8_t> pixels = media_test::indexPatternFrame(kWidth, kHeight, k);
            ASSERT_EQ(std::fwrite(pixels.data(), 1, pixels.size(), out), pixels.size());
        }
        ASSERT_EQ(std::fclose(out), 0);
    }
    const std::string command = "ffmpeg -v error -y -f rawvideo -pix_fmt bgra -s " + std::to_string(kWidth) + "x" +
                                std::to_string(kHeight) + " -r " + std::to_string(fps) + " -i '" + raw.string() +
                                "' -c:v rawvideo -pix_fmt bgra '" + file.string() + "'";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    fs::remove(raw);
}

}  // namespace

TEST_F(ExportTest, RecordingsDecodedToYuvAndToBgraBothExportEveryFrame) {
    struct Case {
        const char* name;
        bool bgra;
        PixelFormat decoded;
    };
    const Case cases[] = {{"hevc", false, PixelFormat::yuv420p}, {"rawvideo bgra", true, PixelFormat::bgra}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(recording());
        fs::create_directories(recording());
        const fs::path video = recording() / "video.mov";
        if (c.bgra) {
            writeBgraRecording(video, 30, 30);
        } else {
            writeRecording(video, {1.0, 30, {}});
        }
        if (HasFatalFailure()) return;
        {
            // Which drawing path the export takes follows the decoded format.
            auto reader = MediaReader::open(video);
            ASSERT_TRUE(reader.ok());
            auto first = (*reader)->readVideoFrame();
            ASSERT_TRUE(first.has_value());
            ASSERT_EQ(first->frame.format(), c.decoded);
        }
        // Padded, rounded and shadowed at twice the size: the frames' numbers must
        // still read where the content lies.
        EditProject project = plainProject(recording(), 30);
        project.outputSettings.resolution = Size{640, 360};
        project.appearanceSettings.backgroundStyle = BackgroundStyle::gradient;
        project.appearanceSettings.padding = 0.05;
        project.appearanceSettings.cornerRadius = 12;
        project.appearanceSettings.shadowEnabled = true;
        VideoExportService service(logFile());
        auto result = service.exportProject(project, out(), [](double) {});
        ASSERT_TRUE(result.ok()) << result.error().errorDescription();

        const auto frames = readFrames(out());
        ASSERT_EQ(frames.size(), 30u);
        for (size_t j = 0; j < frames.size(); ++j) {
            const VideoFrame& f = frames[j].bgra;
            // The content lies 5 % in from each side.
            const int x0 = int(f.width() * 0.05) + 4, y0 = int(f.height() * 0.05) + 4;
            const int index =
                media_test::readIndexPattern(f.data(), f.stride(), x0, y0, f.width() - 2 * x0, f.height() - 2 * y0);
            EXPECT_EQ(index, int(j)) << "frame " << j;
        }
        fs::remove(out());
    }
}
