// A recording in either codec the capture may write (HEVC, or H.264 where the
// machine cannot sustain HEVC) opens, plays, seeks, makes its library thumbnail and
// exports. The movie is written with the capture's own writer settings; its
// frame k carries k.

#include <unistd.h>

#include <gtest/gtest.h>

#include "../export/export_fixture.h"
#include "../platform/media_test_patterns.h"
#include "../platform/writer_room.h"
#include "app/library/thumbnail_generator.h"
#include "export/video_export_service.h"
#include "../support/temporary_folder.h"
#include "../ui/qt_test_app.h"
#include "platform/host_clock.h"
#include "platform/media/media_player.h"
#include "platform/media/media_reader.h"
#include "recording/capture_writer_settings.h"

namespace fs = std::filesystem;

namespace {

constexpr int kWidth = media_test::kMovieWidth;
constexpr int kHeight = media_test::kMovieHeight;
// Sixty frames at 30 fps give a two-second movie, and frame k is stamped k / 30 seconds, so frame
// 45 starts at 1.5 s.
constexpr int kFps = 30;
constexpr int kFrames = 60;

// An ASSERT in this void helper returns only from the helper, so the caller goes on to open
// whatever file was left behind.
void writeCaptureMovie(const fs::path& file, const CaptureEncoding& encoding) {
    const CaptureWriterSettings settings = captureWriterSettings(kWidth, kHeight, kFps, encoding);
    auto created = MediaWriter::create(file, settings.fileType, settings.writerOptions);
    ASSERT_TRUE(created.ok());
    // The reference stays valid only while created holds the writer.
    MediaWriter& writer = **created;
    auto video = writer.addVideoInput(settings.video);
    ASSERT_TRUE(video.ok());
    ASSERT_TRUE(writer.startWriting().ok());
    // The session starts at 0 so that frame 0, stamped 0, is the first shown time and the duration
    // comes out as 60 / 30 = 2.0 s.
    writer.startSession(0);
    for (int k = 0; k < kFrames; ++k) {
        const auto pixels = media_test::indexPatternFrame(kWidth, kHeight, k);
        ASSERT_TRUE(media_test::waitForWriterRoom(writer, *video));
        // The row stride is kWidth * 4 bytes because the pattern frames have four bytes per pixel.
        ASSERT_TRUE(writer.appendPixelBuffer(*video, pixels.data(), kWidth * 4, kWidth, kHeight, double(k) / kFps));
    }
    auto finished = writer.finishWriting();
    ASSERT_TRUE(finished.ok()) << finished.error().message;
}

// It returns -1 for a null image, which no frame index can equal, so the waits below keep polling
// until the player has a frame. The image is converted to RGB32 so the pattern reader gets
// four-byte pixels, with bytesPerLine as its stride.
int indexOf(const QImage& image) {
    if (image.isNull()) return -1;
    const QImage bgra = image.convertToFormat(QImage::Format_RGB32);
    return media_test::readIndexPattern(bgra.constBits(), int(bgra.bytesPerLine()), 0, 0, bgra.width(), bgra.height());
}

TEST(CaptureCodecs, RecordingInEitherCodecOpensPlaysSeeksThumbnailsAndExports) {
    qtTestApp();
    const struct {
        const char* name;
        CaptureEncoding encoding;
        VideoCodec expected;
    } codecs[] = {
        {"hevc", kHevcCaptureEncoding, VideoCodec::hevc},
        {"h264", kH264CaptureEncoding, VideoCodec::h264},
    };
    const TemporaryFolder temporary("ostraval_capture_codecs");
    ASSERT_FALSE(temporary.path().empty()) << temporary.error();
    const fs::path& root = temporary.path();
    for (const auto& codec : codecs) {
        SCOPED_TRACE(codec.name);
        // This checks that each encoding constant names the codec its case expects before anything
        // is written with it.
        ASSERT_EQ(codec.encoding.codec, codec.expected);
        const fs::path folder = root / (codec.expected == VideoCodec::hevc ? "hevc" : "h264");
        // Clearing the folder keeps a movie or export from an earlier run from being read in place
        // of this one.
        fs::remove_all(folder);
        fs::create_directories(folder);
        writeCaptureMovie(folder / "video.mov", codec.encoding);

        // Opens, and seeks to the frame shown at each time.
        auto reader = MediaReader::open(folder / "video.mov");
        ASSERT_TRUE(reader.ok());
        EXPECT_NEAR((*reader)->durationSeconds(), double(kFrames) / kFps, 0.05);
        // Each time should give the frame whose start is at or before it: 1.01 × 30 = 30.3 gives
        // 30, 1.95 × 30 = 58.5 gives 58, and 0.34 × 30 = 10.2 gives 10. The times are out of
        // order, so the reader must also seek backwards.
        for (const auto& [seconds, index] : {std::pair{0.0, 0}, {1.01, 30}, {0.5, 15}, {1.95, 58}, {0.34, 10}}) {
            auto frame = (*reader)->frameAt(seconds, kWidth, kHeight, PixelFormat::bgra);
            ASSERT_TRUE(frame.ok()) << seconds;
            EXPECT_EQ(media_test::readIndexPattern(frame->frame.data(), frame->frame.stride(), 0, 0, kWidth, kHeight),
                      index)
                << seconds;
        }

        // Plays, then shows the frame of a seek.
        auto player = MediaPlayer::create(MediaPlayer::Options{false, nullptr});
        player->open(folder / "video.mov");
        ASSERT_TRUE(waitUntil([&] { return player->isLoaded(); }));
        player->setRate(1.0, 0.0, hostTimeSeconds());
        // Reaching frame 10 (about 0.33 s) shows that playback advances, not just that a first
        // frame appears.
        ASSERT_TRUE(waitUntil([&] { return indexOf(player->currentFrame()) >= 10; }));
        player->pause();
        player->seek(1.5);
        // 1.5 s × 30 fps is frame 45, and it must show while the player is paused.
        ASSERT_TRUE(waitUntil([&] { return indexOf(player->currentFrame()) == 45; }));

        // The library's card picture: the frame at half a second.
        const QImage thumbnail = generateThumbnail(folder);
        ASSERT_FALSE(thumbnail.isNull());
        EXPECT_EQ(thumbnail.size(), QSize(kWidth, kHeight));
        // Half a second at 30 fps is frame 15.
        EXPECT_EQ(indexOf(thumbnail), 15);

        // Exports every frame in order.
        VideoExportService service(folder / "export_debug.log");
        const fs::path exported = folder / "export.mp4";
        auto result = service.exportProject(export_test::plainProject(folder, kFps), exported, {});
        ASSERT_TRUE(result.ok()) << result.error().errorDescription();
        const auto frames = export_test::readFrames(exported);
        ASSERT_EQ(frames.size(), size_t(kFrames));
        // Indices 0 to 59 in order mean no frame was dropped, repeated or reordered in the export.
        for (int k = 0; k < kFrames; ++k) EXPECT_EQ(frames[size_t(k)].index, k) << k;
    }
}

}  // namespace
