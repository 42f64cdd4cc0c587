/*
 * Runs MediaWriter end to end and checks what it leaves on disk. Each test creates a writer on a
 * path in its own temporary folder and adds video and/or audio inputs before startWriting. It
 * calls startSession before appending frames and samples, then ends with finishWriting,
 * cancelWriting or abandon. Results are checked with media_test::probeStreams or by decoding
 * through MediaReader. Every frame carries its index (indexPatternFrame), so readIndexPattern
 * proves both order and timing. The local helpers make sine tones, measure audio levels, wait for
 * encoder room, set environment variables for child processes and capture standard error at the
 * descriptor level.
 */
#include "platform/media/media_writer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <optional>
#include <sstream>
#include <thread>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "media_probe.h"
#include "media_test_patterns.h"
#include "writer_room.h"
#include "../support/temporary_folder.h"
#include "platform/media/media_reader.h"

namespace fs = std::filesystem;

namespace {

// Gives each test its own temporary folder; SetUp stops the test with the folder's error when no
// folder could be made.
class MediaWriterTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_FALSE(dir_.empty()) << folder_.error(); }
    // Declared before dir_, so it is constructed first; dir_ takes its path during construction.
    TemporaryFolder folder_{"ostraval_media_writer"};
    const fs::path dir_ = folder_.path();
};

// Mono sine at half full scale with seconds * rate samples, truncated. For example, tone(0.5,
// 44100, 440) gives 22050 samples whose mean absolute value is about 0.5 × 2/π ≈ 0.32, which the
// audio test compares with 0.2.
std::vector<float> tone(double seconds, int rate, double frequency) {
    std::vector<float> samples(static_cast<size_t>(seconds * rate));
    for (size_t i = 0; i < samples.size(); ++i) {
        samples[i] = 0.5f * static_cast<float>(std::sin(2 * M_PI * frequency * double(i) / rate));
    }
    return samples;
}

// Sets an environment variable for the scope (for the processes it starts).
class ScopedVariable {
public:
    ScopedVariable(const char* name, const std::string& value) : name_(name) {
        // Keeps the earlier value, if any, so the destructor can tell a variable that was unset
        // from one set to an empty string.
        if (const char* old = std::getenv(name)) old_ = old;
        ::setenv(name, value.c_str(), 1);
    }
    // Puts back the earlier value, or removes the variable again, so later tests and the processes
    // they start see the environment as before.
    ~ScopedVariable() {
        if (old_) ::setenv(name_, old_->c_str(), 1);
        else ::unsetenv(name_);
    }
    // Not copyable, because two copies would each restore the variable in their destructors.
    ScopedVariable(const ScopedVariable&) = delete;
    ScopedVariable& operator=(const ScopedVariable&) = delete;

private:
    // Points at the caller's string, which must outlive this object; the tests pass string
    // literals.
    const char* name_;
    std::optional<std::string> old_;
};

// Appends a frame, waiting while the encoder's queue is full.
void appendWaiting(MediaWriter& writer, int input, const std::vector<uint8_t>& bgra, int w, int h, double pts) {
    // A failed assertion returns from this helper only; the calling test goes on but is already
    // marked failed.
    ASSERT_TRUE(media_test::waitForWriterRoom(writer, input));
    // Rows are packed: four bytes per BGRA pixel, so the stride is w * 4.
    ASSERT_TRUE(writer.appendPixelBuffer(input, bgra.data(), w * 4, w, h, pts));
}

// Mean absolute sample value of interleaved mono audio within [from, to) seconds.
double level(const std::vector<float>& mono, int rate, double from, double to) {
    double sum = 0;
    size_t n = 0;
    // Indices run from from*rate up to, but excluding, to*rate, clipped to the buffer's size.
    for (size_t i = static_cast<size_t>(from * rate); i < static_cast<size_t>(to * rate) && i < mono.size(); ++i) {
        sum += std::fabs(mono[i]);
        ++n;
    }
    // An empty range, such as a window past the end of the audio, gives 0 rather than dividing by
    // zero.
    return n ? sum / n : 0;
}

// What the process writes to standard error while `run` runs, from any thread or
// library (libx265 prints there itself, libx264 through FFmpeg's log).
std::string standardErrorOf(const fs::path& capture, const std::function<void()>& run) {
    // Pushes out whatever stdio still buffers for stderr, so earlier text goes to the real
    // descriptor and not into the capture.
    std::fflush(stderr);
    // A duplicate of the real descriptor 2, kept to be put back afterwards. Redirecting the
    // descriptor rather than the stdio stream also catches writes that bypass stdio.
    const int saved = ::dup(2);
    const int file = ::open(capture.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    EXPECT_GE(saved, 0);
    EXPECT_GE(file, 0);
    ::dup2(file, 2);
    ::close(file);
    // A fatal assertion inside run returns from the lambda only, so descriptor 2 is still restored
    // below.
    run();
    // Flushes again before restoring, so stdio text written during run reaches the capture file.
    std::fflush(stderr);
    ::dup2(saved, 2);
    ::close(saved);
    // Read after descriptor 2 is back; the whole file becomes the returned string.
    std::ifstream in(capture);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace

// Four container, codec and fragmentation combinations each get 20 frames at 30 fps plus one mono
// tone buffer, with source times starting at 5 s. Each file must probe as the expected codec and
// tag, 4:2:0 pixels, a 1/600 video time base and mono AAC. It must then decode in order, with
// times counted from the session start, and seek to the right frames.
TEST_F(MediaWriterTest, WritesFramesThatReadBackInOrderWithTheirTimes) {
    struct Case {
        const char* name;
        MediaFileType type;
        VideoCodec codec;
        const char* file;
        const char* codecName;
        const char* tag;
        // Defaults to false, so the first two cases leave it out.
        bool fragmented = false;
    };
    const Case cases[] = {
        {"hevc mov", MediaFileType::quickTimeMovie, VideoCodec::hevc, "a.mov", "hevc", "hvc1"},
        {"h264 mp4", MediaFileType::mpeg4, VideoCodec::h264, "b.mp4", "h264", "avc1"},
        {"hevc mov in fragments", MediaFileType::quickTimeMovie, VideoCodec::hevc, "c.mov", "hevc", "hvc1", true},
        {"h264 mov in fragments", MediaFileType::quickTimeMovie, VideoCodec::h264, "d.mov", "h264", "avc1", true},
    };
    const int w = 320, h = 180, fps = 30, frames = 20;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path file = dir_ / c.file;
        auto created = MediaWriter::create(file, c.type, {.fragmented = c.fragmented});
        ASSERT_TRUE(created.ok());
        MediaWriter& writer = **created;
        // Key frames every 0.2 s: the fragmented files hold several fragments.
        auto video = writer.addVideoInput({c.codec, w, h, 2'000'000, double(fps), {}, 4, 0.2});
        ASSERT_TRUE(video.ok()) << video.error().message;
        auto audio = writer.addAudioInput({});
        ASSERT_TRUE(audio.ok()) << audio.error().message;
        ASSERT_TRUE(writer.startWriting().ok());
        writer.startSession(5.0);  // source times start at 5 s
        // 20/30 s of tone at 48000 Hz, about 32000 samples: one buffer covering the whole video,
        // stamped at the session start.
        const auto samples = tone(double(frames) / fps, 48000, 440);
        ASSERT_TRUE(writer.appendAudioSamples(*audio, samples.data(), int(samples.size()), AudioSampleFormat::float32,
                                              48000, 1, 5.0));
        for (int k = 0; k < frames; ++k) {
            appendWaiting(writer, *video, media_test::indexPatternFrame(w, h, k), w, h, 5.0 + double(k) / fps);
        }
        auto finished = writer.finishWriting();
        ASSERT_TRUE(finished.ok()) << finished.error().message;
        EXPECT_EQ(writer.status(), MediaWriterStatus::completed);

        const auto streams = media_test::probeStreams(file);
        ASSERT_EQ(streams.size(), 2u);
        EXPECT_EQ(streams[0].at("codec_name"), c.codecName);
        EXPECT_EQ(streams[0].at("codec_tag_string"), c.tag);
        EXPECT_EQ(streams[0].at("pix_fmt"), "yuv420p");
        EXPECT_EQ(streams[0].at("time_base"), "1/600");
        EXPECT_EQ(streams[1].at("codec_name"), "aac");
        // Expected at 44100 although the samples came at 48000 Hz: the stored rate follows the
        // audio input's default settings, not the buffers.
        EXPECT_EQ(streams[1].at("sample_rate"), "44100");
        EXPECT_EQ(streams[1].at("channels"), "1");

        auto reader = MediaReader::open(file);
        ASSERT_TRUE(reader.ok()) << reader.error().message;
        int k = 0;
        while (auto frame = (*reader)->readVideoFrame(w, h, PixelFormat::bgra)) {
            // Read-back times start at 0 because the session start is subtracted. For example,
            // frame 3 stamped 5.1 s reads as 0.1 s.
            EXPECT_NEAR(frame->ptsSeconds, double(k) / fps, 1e-9) << "frame " << k;
            EXPECT_EQ(media_test::readIndexPattern(frame->frame.data(), frame->frame.stride(), 0, 0, w, h), k);
            ++k;
        }
        EXPECT_EQ(k, frames);
        EXPECT_FALSE((*reader)->error().has_value());
        // 20 frames at 30 fps last about 0.667 s, checked within 0.05.
        EXPECT_NEAR((*reader)->durationSeconds(), double(frames) / fps, 0.05);
        // Seeking lands on the frame shown at that time, also in a later fragment.
        for (const int target : {13, 2, 19}) {
            // The extra millisecond puts the time just inside the target's display interval. For
            // example, 13/30 + 0.001 ≈ 0.4343 s lies between frame 13 at 0.4333 and frame 14 at
            // 0.4667. The order 13, 2, 19 seeks forward, backward, then to the last frame.
            auto shown = (*reader)->frameAt(double(target) / fps + 0.001, w, h, PixelFormat::bgra);
            ASSERT_TRUE(shown.ok()) << shown.error().message;
            EXPECT_EQ(media_test::readIndexPattern(shown->frame.data(), shown->frame.stride(), 0, 0, w, h), target);
        }
    }
}

TEST_F(MediaWriterTest, AudioBuffersAreLaidAfterTheAudioAlreadyWritten) {
    // 0.5 s of tone at 0, the next at 1.0 s (a gap that becomes silence), then one
    // stamped 1.2 s that overlaps the previous by 0.3 s and loses that start.
    const fs::path file = dir_ / "audio.mp4";
    auto created = MediaWriter::create(file, MediaFileType::mpeg4);
    ASSERT_TRUE(created.ok());
    MediaWriter& writer = **created;
    auto audio = writer.addAudioInput({});
    ASSERT_TRUE(audio.ok());
    ASSERT_TRUE(writer.startWriting().ok());
    writer.startSession(0);
    const auto a = tone(0.5, 44100, 440);
    // The same tone as int16 samples, about ±16383 at half scale, so the integer sample path is
    // covered too.
    std::vector<int16_t> b(a.size());
    for (size_t i = 0; i < a.size(); ++i) {
        b[i] = static_cast<int16_t>(a[i] * 32767);
    }
    ASSERT_TRUE(writer.appendAudioSamples(*audio, a.data(), int(a.size()), AudioSampleFormat::float32, 44100, 1, 0.0));
    ASSERT_TRUE(writer.appendAudioSamples(*audio, b.data(), int(b.size()), AudioSampleFormat::int16, 44100, 1, 1.0));
    ASSERT_TRUE(writer.appendAudioSamples(*audio, a.data(), int(a.size()), AudioSampleFormat::float32, 44100, 1, 1.2));
    ASSERT_TRUE(writer.finishWriting().ok());

    auto reader = MediaReader::open(file);
    ASSERT_TRUE(reader.ok());
    std::vector<float> decoded;
    double firstPts = -1;
    while (auto buffer = (*reader)->readAudio()) {
        if (firstPts < 0) {
            firstPts = buffer->ptsSeconds;
        }
        ASSERT_EQ(buffer->channelCount, 1);
        decoded.insert(decoded.end(), buffer->samples.begin(), buffer->samples.end());
    }
    // The first decoded buffer must sit at the session start, not at a later encoder delay.
    EXPECT_NEAR(firstPts, 0.0, 1e-3);
    // Expected total is 1.7 s. That is 0.5 s of tone, silence up to 1.0, the int16 buffer to 1.5,
    // then the third buffer: stamped 1.2 with 0.3 s overlapped, only its last 0.2 s remain, ending
    // at 1.7.
    EXPECT_NEAR(double(decoded.size()) / 44100, 1.7, 0.03);
    // Each window stays 0.05 s from the edges of a tone or gap, so codec ramps at the boundaries
    // do not blur the levels.
    EXPECT_GT(level(decoded, 44100, 0.05, 0.45), 0.2);
    EXPECT_LT(level(decoded, 44100, 0.55, 0.95), 0.01);
    EXPECT_GT(level(decoded, 44100, 1.05, 1.65), 0.2);
}

// Frames must fall at or after the session start and on a strictly later 1/600 tick than the frame
// before. Refused frames are not encoded, and nothing is accepted after the finish.
TEST_F(MediaWriterTest, FramesOnAnEarlierOrTheSameTickOrBeforeTheSessionAreRefused) {
    const int w = 64, h = 64;
    auto created = MediaWriter::create(dir_ / "t.mov", MediaFileType::quickTimeMovie);
    ASSERT_TRUE(created.ok());
    MediaWriter& writer = **created;
    auto video = writer.addVideoInput({VideoCodec::h264, w, h, 1'000'000, 60, {}, 8});
    ASSERT_TRUE(video.ok());
    ASSERT_TRUE(writer.startWriting().ok());
    writer.startSession(1.0);
    const auto frame = media_test::indexPatternFrame(w, h, 1);
    EXPECT_FALSE(writer.appendPixelBuffer(*video, frame.data(), w * 4, w, h, 0.99));  // before the session
    EXPECT_TRUE(writer.appendPixelBuffer(*video, frame.data(), w * 4, w, h, 1.0));
    // 1.0004 × 600 = 600.24 lands on tick 600, the same as 1.0. By contrast, 1.002 × 600 = 601.2
    // reaches tick 601 and is accepted below.
    EXPECT_FALSE(writer.appendPixelBuffer(*video, frame.data(), w * 4, w, h, 1.0004));  // same 1/600 tick
    EXPECT_TRUE(writer.appendPixelBuffer(*video, frame.data(), w * 4, w, h, 1.002));
    ASSERT_TRUE(writer.finishWriting().ok());
    // Only the frames at 1.0 and 1.002 were accepted.
    EXPECT_EQ(writer.encodedVideoFrameCount(*video), 2);
    EXPECT_FALSE(writer.appendPixelBuffer(*video, frame.data(), w * 4, w, h, 2.0));  // after the finish
}

// A missing parent folder and /dev/full must both end with a failed finish whose message starts
// with the given text, and the status must be failed.
TEST_F(MediaWriterTest, FailuresAreReportedNeverCompleted) {
    struct Case {
        const char* name;
        fs::path path;
        const char* messageStart;
    };
    const Case cases[] = {
        {"missing folder", dir_ / "no" / "such" / "out.mov", "Could not create the movie file"},
        // /dev/full takes the open and the header but no write reaches it.
        {"full device", "/dev/full", "Could not"},
    };
    const int w = 64, h = 64;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto created = MediaWriter::create(c.path, MediaFileType::quickTimeMovie);
        ASSERT_TRUE(created.ok());
        MediaWriter& writer = **created;
        auto video = writer.addVideoInput({VideoCodec::h264, w, h, 1'000'000, 30, {}, 4});
        ASSERT_TRUE(video.ok());
        // For the missing folder, startWriting may already fail. The appends are then skipped, but
        // finishWriting must still report the failure.
        if (writer.startWriting().ok()) {
            const auto frame = media_test::indexPatternFrame(w, h, 0);
            for (int k = 0; k < 10; ++k) {
                // Results are ignored because appends may be refused once the writer has failed.
                writer.appendPixelBuffer(*video, frame.data(), w * 4, w, h, k / 30.0);
            }
        }
        auto finished = writer.finishWriting();
        ASSERT_FALSE(finished.ok());
        // rfind from position 0 can only match at the start, so this checks a prefix.
        EXPECT_EQ(finished.error().message.rfind(c.messageStart, 0), 0u) << finished.error().message;
        EXPECT_EQ(writer.status(), MediaWriterStatus::failed);
    }
}

TEST_F(MediaWriterTest, OddSizesAreRefusedAndOwnerOnlyFilesAreNotReadableByOthers) {
    auto created = MediaWriter::create(dir_ / "private.mov", MediaFileType::quickTimeMovie, {.ownerOnly = true});
    ASSERT_TRUE(created.ok());
    MediaWriter& writer = **created;
    // Width 101 is odd and width 0 is empty; both are refused before anything is written.
    EXPECT_FALSE(writer.addVideoInput({VideoCodec::hevc, 101, 64, 1'000'000, 30, {}, 4}).ok());
    EXPECT_FALSE(writer.addVideoInput({VideoCodec::hevc, 0, 64, 1'000'000, 30, {}, 4}).ok());
    auto video = writer.addVideoInput({VideoCodec::hevc, 64, 64, 1'000'000, 30, {}, 4});
    ASSERT_TRUE(video.ok());
    ASSERT_TRUE(writer.startWriting().ok());
    struct stat info {};
    // Checked after startWriting, since the file exists from then on.
    ASSERT_EQ(::stat((dir_ / "private.mov").c_str(), &info), 0);
    // Only the permission bits are compared: read and write for the owner, nothing for group or
    // others.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    const auto frame = media_test::indexPatternFrame(64, 64, 0);
    ASSERT_TRUE(writer.appendPixelBuffer(*video, frame.data(), 64 * 4, 64, 64, 0));
    EXPECT_TRUE(writer.finishWriting().ok());
}

namespace {

// Writes movies of one and two HEVC pictures and reads them back; the first
// fault found, or none.
std::optional<std::string> fewPictureFault(const fs::path& dir) {
    struct Case {
        const char* name;
        MediaFileType type;
        bool fragmented;
        int pictures;
    };
    const Case cases[] = {
        {"one picture, mov", MediaFileType::quickTimeMovie, false, 1},
        {"two pictures, mov", MediaFileType::quickTimeMovie, false, 2},
        {"one picture, mov in fragments", MediaFileType::quickTimeMovie, true, 1},
        {"two pictures, mp4", MediaFileType::mpeg4, false, 2},
    };
    const int w = 64, h = 64, fps = 30;
    for (const Case& c : cases) {
        const std::string at = std::string(c.name) + ": ";
        // The name comes from the picture count and container, for example "2.mp4".
        const fs::path file = dir / (std::to_string(c.pictures) + (c.type == MediaFileType::mpeg4 ? ".mp4" : ".mov"));
        auto created = MediaWriter::create(file, c.type, {.fragmented = c.fragmented});
        // Each failure ends the search with the case name in front, so the child process's message
        // says where it failed.
        if (!created) return at + created.error().message;
        MediaWriter& writer = **created;
        auto video = writer.addVideoInput({VideoCodec::hevc, w, h, 1'000'000, double(fps), {}, 4});
        if (!video) return at + video.error().message;
        if (auto started = writer.startWriting(); !started) return at + started.error().message;
        writer.startSession(0);
        for (int k = 0; k < c.pictures; ++k) {
            if (!media_test::waitForWriterRoom(writer, *video) ||
                !writer.appendPixelBuffer(*video, media_test::indexPatternFrame(w, h, k).data(), w * 4, w, h,
                                          double(k) / fps)) {
                return at + "picture " + std::to_string(k) + " was refused";
            }
        }
        if (auto finished = writer.finishWriting(); !finished) return at + finished.error().message;
        auto reader = MediaReader::open(file);
        if (!reader) return at + reader.error().message;
        int k = 0;
        while (auto frame = (*reader)->readVideoFrame(w, h, PixelFormat::bgra)) {
            if (std::fabs(frame->ptsSeconds - double(k) / fps) > 1e-9 ||
                media_test::readIndexPattern(frame->frame.data(), frame->frame.stride(), 0, 0, w, h) != k) {
                return at + "picture " + std::to_string(k) + " is not shown at its time";
            }
            ++k;
        }
        // Catches a file that decodes fewer pictures than were written, for example a lone picture
        // that never reads back.
        if (k != c.pictures) return at + std::to_string(k) + " pictures read back";
        const double duration = (*reader)->durationSeconds();
        // A movie must last its picture count over the rate, for example 1/30 ≈ 0.0333 s for one
        // picture, within 1 ms.
        if (std::fabs(duration - double(c.pictures) / fps) > 1e-3) {
            return at + "lasts " + std::to_string(duration) + " s";
        }
    }
    return std::nullopt;
}

}  // namespace

// libx265 gives the decoding times of an encode's first pictures from the third
// picture's time, and an encode of fewer pictures what its memory held. In a
// fresh process whose allocator fills every new block (glibc's perturb byte, the
// address sanitizer's fill), that memory holds a time far off every run.
TEST_F(MediaWriterTest, HevcMoviesOfOneOrTwoPicturesFinishWhateverTheEncodersMemoryHeld) {
    // Keeps any sanitizer options already set, or turns on leak detection when none are, and adds
    // the settings that fill new allocations.
    const char* sanitizerOptions = std::getenv("ASAN_OPTIONS");
    const std::string filled = std::string(sanitizerOptions ? sanitizerOptions : "detect_leaks=1") +
                               ":malloc_fill_byte=16:max_malloc_fill_size=67108864";
    // Both variables only take effect in a process started after they are set, hence the death
    // test below.
    ScopedVariable perturb("MALLOC_PERTURB_", "165");
    ScopedVariable sanitizer("ASAN_OPTIONS", filled);
    // The threadsafe style reruns this test in a freshly started test binary, which inherits the
    // environment above. fewPictureFault therefore runs with filled memory from the start.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Only the exit code decides. The empty pattern matches any standard error, which carries the
    // fault text for the log.
    EXPECT_EXIT(
        {
            const std::optional<std::string> fault = fewPictureFault(dir_);
            fs::remove_all(dir_);  // this process ends here, without the fixture's tear-down
            if (fault) std::cerr << *fault << std::endl;
            std::exit(fault ? 1 : 0);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST_F(MediaWriterTest, CancelLeavesTheFileClosedAndRefusesMore) {
    auto created = MediaWriter::create(dir_ / "c.mov", MediaFileType::quickTimeMovie);
    ASSERT_TRUE(created.ok());
    MediaWriter& writer = **created;
    auto video = writer.addVideoInput({VideoCodec::hevc, 64, 64, 1'000'000, 30, {}, 4});
    ASSERT_TRUE(video.ok());
    ASSERT_TRUE(writer.startWriting().ok());
    const auto frame = media_test::indexPatternFrame(64, 64, 0);
    ASSERT_TRUE(writer.appendPixelBuffer(*video, frame.data(), 64 * 4, 64, 64, 0));
    // After a cancel, the input reports no room, appends are refused and finishWriting fails; the
    // status stays cancelled.
    writer.cancelWriting();
    EXPECT_EQ(writer.status(), MediaWriterStatus::cancelled);
    EXPECT_FALSE(writer.isReadyForMoreMediaData(*video));
    EXPECT_FALSE(writer.appendPixelBuffer(*video, frame.data(), 64 * 4, 64, 64, 1));
    EXPECT_FALSE(writer.finishWriting().ok());
}

TEST_F(MediaWriterTest, AbandonFromAnotherThreadLeavesTheRestUnencodedAndFailsTheFinish) {
    const int w = 1280, h = 720, frames = 16;
    auto created = MediaWriter::create(dir_ / "abandoned.mov", MediaFileType::quickTimeMovie, {.fragmented = true});
    ASSERT_TRUE(created.ok());
    MediaWriter& writer = **created;
    // Large frames at 10 Mbit/s give the encoder real work, so the test can expect fewer than all
    // 16 frames to be encoded.
    auto video = writer.addVideoInput({VideoCodec::hevc, w, h, 10'000'000, 60, {}, frames});
    ASSERT_TRUE(video.ok());
    ASSERT_TRUE(writer.startWriting().ok());
    writer.startSession(0);
    for (int k = 0; k < frames; ++k) {
        appendWaiting(writer, *video, media_test::indexPatternFrame(w, h, k), w, h, k / 60.0);
    }
    // Abandoned while this thread finishes (or just before): the finish ends
    // without encoding what still waits.
    std::jthread abandoning([&writer] { writer.abandon(); });
    EXPECT_FALSE(writer.finishWriting().ok());
    // Joined before the status check, so abandon has returned whichever side won the race.
    abandoning.join();
    EXPECT_EQ(writer.status(), MediaWriterStatus::cancelled);
    // Frames still queued when the abandon landed were dropped rather than encoded.
    EXPECT_LT(writer.encodedVideoFrameCount(*video), frames);
    EXPECT_FALSE(writer.appendPixelBuffer(*video, media_test::indexPatternFrame(w, h, 0).data(), w * 4, w, h, 1));
    // Abandoning before the start: the start fails, the writer stays cancelled.
    auto unstarted = MediaWriter::create(dir_ / "unstarted.mov", MediaFileType::quickTimeMovie);
    ASSERT_TRUE(unstarted.ok());
    ASSERT_TRUE((*unstarted)->addVideoInput({VideoCodec::h264, 64, 64, 1'000'000, 30, {}, 4}).ok());
    (*unstarted)->abandon();
    // An abandon before the start makes startWriting fail; the writer stays cancelled rather than
    // failed.
    EXPECT_FALSE((*unstarted)->startWriting().ok());
    EXPECT_EQ((*unstarted)->status(), MediaWriterStatus::cancelled);
}

TEST_F(MediaWriterTest, FragmentedFileStillBeingWrittenReadsToWithinASecondOrTwoOfItsEnd) {
    // What a killed recording leaves is what the writer had handed to the system:
    // a copy of the unfinished file stands for it.
    const int w = 320, h = 180, fps = 30, seconds = 4;
    for (const VideoCodec codec : {VideoCodec::hevc, VideoCodec::h264}) {
        SCOPED_TRACE(codec == VideoCodec::hevc ? "hevc" : "h264");
        const fs::path file = dir_ / "live.mov";
        const fs::path copy = dir_ / "left.mov";
        auto created = MediaWriter::create(file, MediaFileType::quickTimeMovie, {.fragmented = true});
        ASSERT_TRUE(created.ok());
        MediaWriter& writer = **created;
        // Key frames every 0.5 s in a fragmented file, so complete fragments build up on disk
        // while writing goes on.
        auto video = writer.addVideoInput({codec, w, h, 2'000'000, double(fps), "ultrafast", 8, 0.5});
        auto audio = writer.addAudioInput({48000, 1, 96'000});
        ASSERT_TRUE(video.ok() && audio.ok());
        ASSERT_TRUE(writer.startWriting().ok());
        writer.startSession(0);
        // Despite its name, this is one frame's worth of tone: 1/30 s, or 1600 samples at 48000
        // Hz, stamped with each frame's time.
        const auto second = tone(1.0 / fps, 48000, 440);
        for (int k = 0; k < seconds * fps; ++k) {
            appendWaiting(writer, *video, media_test::indexPatternFrame(w, h, k), w, h, double(k) / fps);
            ASSERT_TRUE(writer.appendAudioSamples(*audio, second.data(), int(second.size()), AudioSampleFormat::float32,
                                                  48000, 1, double(k) / fps));
        }
        // Waits at most 2500 × 2 ms = 5 s for the encoder to reach all 120 frames; the copy is
        // taken either way.
        for (int i = 0; i < 2500 && writer.encodedVideoFrameCount(*video) < seconds * fps; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        // Copied while the writer is still open and unfinished, so the reader sees only what has
        // already been written out.
        fs::copy_file(file, copy, fs::copy_options::overwrite_existing);

        auto reader = MediaReader::open(copy);
        ASSERT_TRUE(reader.ok()) << reader.error().message;
        EXPECT_TRUE((*reader)->hasAudio());
        // Only 2 s and 60 frames are required, because the last second or two may sit in an
        // unfinished fragment.
        EXPECT_GE((*reader)->durationSeconds(), seconds - 2.0);
        int k = 0;
        while (auto frame = (*reader)->readVideoFrame(w, h, PixelFormat::bgra)) {
            EXPECT_EQ(media_test::readIndexPattern(frame->frame.data(), frame->frame.stride(), 0, 0, w, h), k);
            ++k;
        }
        EXPECT_FALSE((*reader)->error().has_value()) << (*reader)->error()->message;
        EXPECT_GE(k, (seconds - 2) * fps);
        // The unfinished writer is cancelled before the next codec reuses the same file names.
        writer.cancelWriting();
    }
}

TEST_F(MediaWriterTest, FragmentedPicturesAfterAPauseKeepTheirTimes) {
    // A busy machine captures pictures unevenly while the microphone goes on: a
    // fragment the sound track closes must not end the picture before the pause
    // early and so show the next one before its time.
    const int w = 320, h = 180, fps = 30;
    // Uneven times with pauses up to 0.8 s between pictures, for example 0.55 then 1.3, and a
    // tight pair at 3.5 and 3.52.
    const std::vector<double> times = {0.0, 1 / 30.0, 2 / 30.0, 0.5,  0.55, 1.3, 1.35,
                                       1.4, 2.2,      2.25,     2.95, 3.0,  3.5, 3.52};
    for (const VideoCodec codec : {VideoCodec::hevc, VideoCodec::h264}) {
        SCOPED_TRACE(codec == VideoCodec::hevc ? "hevc" : "h264");
        const fs::path file = dir_ / "paused.mov";
        auto created = MediaWriter::create(file, MediaFileType::quickTimeMovie, {.fragmented = true});
        ASSERT_TRUE(created.ok());
        MediaWriter& writer = **created;
        VideoInputSettings settings{codec, w, h, 2'000'000, double(fps), "ultrafast", 8};
        // No reordering, so pictures are shown in decoding order and each keeps its own time.
        settings.reorderedPictures = false;
        auto video = writer.addVideoInput(settings);
        auto audio = writer.addAudioInput({48000, 1, 96'000});
        ASSERT_TRUE(video.ok() && audio.ok());
        ASSERT_TRUE(writer.startWriting().ok());
        writer.startSession(0);
        // Sound in 1024-sample buffers, each handed over once the clock reaches it.
        const auto buffer = tone(1024.0 / 48000, 48000, 440);
        double soundUntil = 0;
        for (size_t k = 0; k < times.size(); ++k) {
            // Audio is appended in 1024/48000 ≈ 21.3 ms steps until its clock passes the picture's
            // time. Sound thus keeps arriving through each pause, as a microphone's would.
            for (; soundUntil < times[k]; soundUntil += 1024.0 / 48000) {
                ASSERT_TRUE(writer.appendAudioSamples(*audio, buffer.data(), 1024, AudioSampleFormat::float32, 48000, 1,
                                                      soundUntil));
            }
            appendWaiting(writer, *video, media_test::indexPatternFrame(w, h, int(k)), w, h, times[k]);
        }
        ASSERT_TRUE(writer.finishWriting().ok());

        auto reader = MediaReader::open(file);
        ASSERT_TRUE(reader.ok()) << reader.error().message;
        size_t k = 0;
        while (auto frame = (*reader)->readVideoFrame(w, h, PixelFormat::bgra)) {
            ASSERT_LT(k, times.size());
            EXPECT_EQ(media_test::readIndexPattern(frame->frame.data(), frame->frame.stride(), 0, 0, w, h), int(k));
            // Each picture must keep its given time within one tick of the 1/600 time base.
            EXPECT_NEAR(frame->ptsSeconds, times[k], 1.0 / 600 + 1e-9) << "picture " << k;
            ++k;
        }
        EXPECT_EQ(k, times.size());
    }
}

TEST_F(MediaWriterTest, EncodersPrintNothingOnStandardErrorWhileWriting) {
    // As a recording writes (and the codec measurement before it): in fragments,
    // key frames every half second, HEVC with a hash of every picture.
    for (const auto& [codec, preset] : {std::pair{VideoCodec::h264, "superfast"}, {VideoCodec::hevc, "ultrafast"}}) {
        SCOPED_TRACE(codec == VideoCodec::h264 ? "H.264" : "HEVC");
        // Everything in the lambda runs with descriptor 2 redirected, so output from the writer or
        // the encoders on any thread lands in the capture file.
        const std::string printed = standardErrorOf(dir_ / "stderr.txt", [&] {
            auto created = MediaWriter::create(dir_ / "take.mov", MediaFileType::quickTimeMovie, {.fragmented = true});
            ASSERT_TRUE(created.ok());
            MediaWriter& writer = **created;
            VideoInputSettings settings{codec, 320, 180, 2'000'000, 30, preset, 8};
            settings.keyframeIntervalSeconds = 0.5;
            // Picture hashes are on here because a recording writes them; enabling them must not
            // cause any printing.
            settings.pictureHashes = true;
            auto video = writer.addVideoInput(settings);
            ASSERT_TRUE(video.ok());
            ASSERT_TRUE(writer.startWriting().ok());
            writer.startSession(0);
            for (int k = 0; k < 30; ++k) {
                appendWaiting(writer, *video, media_test::indexPatternFrame(320, 180, k), 320, 180, k / 30.0);
            }
            ASSERT_TRUE(writer.finishWriting().ok());
        });
        // Any text at all, warnings included, fails the test.
        EXPECT_EQ(printed, "");
    }
}
