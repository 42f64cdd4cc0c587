/*
 * Tests trimToWholeFragments, which cuts an unfinished fragmented movie back to its last complete
 * fragment and reports whether it cut anything. Movies written with MediaWriter are shortened with
 * resize_file to imitate an interrupted recording, then trimmed. They are read back through
 * MediaReader to check that the remaining frames decode in order with a matching duration. Files
 * it cannot handle must be refused with their size unchanged.
 */
#include "platform/media/movie_fragments.h"

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include <gtest/gtest.h>

#include "media_test_patterns.h"
#include "writer_room.h"
#include "platform/media/media_reader.h"
#include "platform/media/media_writer.h"
#include "../support/temporary_folder.h"

namespace fs = std::filesystem;

namespace {

class MovieFragmentsTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_FALSE(dir_.empty()) << folder_.error(); }
    TemporaryFolder folder_{"ostraval_movie_fragments"};
    const fs::path dir_ = folder_.path();
};

// 3 s at 30 frames a second, a key frame (and so a fragment) every half second.
bool writeShortMovie(const fs::path& file, bool fragmented) {
    auto created = MediaWriter::create(file, MediaFileType::quickTimeMovie, {.fragmented = fragmented});
    if (!created) return false;
    MediaWriter& writer = **created;
    // A key frame every 0.5 s at 30 fps means 15 frames per fragment, six fragments over the 90
    // frames.
    auto video = writer.addVideoInput({VideoCodec::hevc, 160, 96, 1'000'000, 30, "ultrafast", 8, 0.5});
    if (!video || !writer.startWriting()) return false;
    writer.startSession(0);
    for (int k = 0; k < 90; ++k) {
        if (!media_test::waitForWriterRoom(writer, *video)) return false;
        const auto frame = media_test::indexPatternFrame(160, 96, k);
        if (!writer.appendPixelBuffer(*video, frame.data(), 160 * 4, 160, 96, k / 30.0)) return false;
    }
    return writer.finishWriting().ok();
}

void cutTo(const fs::path& file, uintmax_t size) { fs::resize_file(file, size); }

}  // namespace

TEST_F(MovieFragmentsTest, AFileCutShortIsTrimmedToItsLastWholeFragmentAndReadsToItsEnd) {
    const fs::path whole = dir_ / "whole.mov";
    ASSERT_TRUE(writeShortMovie(whole, true));
    const uintmax_t size = fs::file_size(whole);
    // On a finished file the call succeeds but returns false, meaning nothing was cut.
    auto untouched = trimToWholeFragments(whole);
    ASSERT_TRUE(untouched.ok()) << untouched.error().message;
    EXPECT_FALSE(*untouched) << "a finished file has nothing to cut";
    EXPECT_EQ(fs::file_size(whole), size);

    // Cuts at 45, 70 and 93 % of the size. Each trimmed file must keep some but not all 90 frames,
    // in order from 0, and last as long as the frames it keeps.
    for (const double kept : {0.45, 0.7, 0.93}) {
        SCOPED_TRACE(kept);
        const fs::path file = dir_ / "cut.mov";
        fs::copy_file(whole, file, fs::copy_options::overwrite_existing);
        cutTo(file, static_cast<uintmax_t>(double(size) * kept));
        auto trimmed = trimToWholeFragments(file);
        ASSERT_TRUE(trimmed.ok()) << trimmed.error().message;
        EXPECT_TRUE(*trimmed);
        auto reader = MediaReader::open(file);
        ASSERT_TRUE(reader.ok()) << reader.error().message;
        int k = 0;
        while (auto frame = (*reader)->readVideoFrame(160, 96, PixelFormat::bgra)) {
            EXPECT_EQ(media_test::readIndexPattern(frame->frame.data(), frame->frame.stride(), 0, 0, 160, 96), k);
            ++k;
        }
        EXPECT_FALSE((*reader)->error().has_value()) << (*reader)->error()->message;
        EXPECT_GT(k, 0);
        EXPECT_LT(k, 90);
        // The stored duration must match the frames that remain, for example about 1.5 s for 45
        // frames.
        EXPECT_NEAR((*reader)->durationSeconds(), k / 30.0, 0.05);
    }
}

TEST_F(MovieFragmentsTest, FilesWithoutAWholeIndexOrNotRegularAreRefusedUntouched) {
    const fs::path plain = dir_ / "plain.mov";
    ASSERT_TRUE(writeShortMovie(plain, false));
    const fs::path fragmented = dir_ / "fragmented.mov";
    ASSERT_TRUE(writeShortMovie(fragmented, true));
    // A movie written in one piece keeps its index at the end: cut short, it has none.
    cutTo(plain, fs::file_size(plain) / 2);
    cutTo(fragmented, 60);  // within the file type and the index
    const fs::path fifo = dir_ / "fifo.mov";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const fs::path text = dir_ / "text.mov";
    {
        std::FILE* f = std::fopen(text.c_str(), "w");
        std::fputs("not a movie at all, just some words", f);
        std::fclose(f);
    }
    // Each of these must be refused: a cut plain movie, a fragmented one cut inside its header, a
    // FIFO, plain text and a missing path.
    for (const fs::path& file : {plain, fragmented, fifo, text, dir_ / "missing.mov"}) {
        SCOPED_TRACE(file.filename().string());
        std::error_code ignored;
        // Only regular files have a size to compare; the FIFO and the missing path count as 0 and
        // are skipped below.
        const uintmax_t before = fs::is_regular_file(file) ? fs::file_size(file) : 0;
        EXPECT_FALSE(trimToWholeFragments(file).ok());
        if (fs::is_regular_file(file, ignored)) {
            EXPECT_EQ(fs::file_size(file), before);
        }
    }
}
