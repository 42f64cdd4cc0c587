#include "platform/media/media_reader.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "coded_movie.h"
#include "media_damage.h"
#include "media_test_patterns.h"
#include "pattern_movie.h"
#include "writer_room.h"
#include "platform/media/media_writer.h"
#include "../support/temporary_folder.h"

namespace fs = std::filesystem;

namespace {

class MediaReaderTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        folder_.emplace("ostraval_media_reader");
        dir_ = folder_->path();
        ASSERT_FALSE(dir_.empty()) << folder_->error();
        // 3 s at 10 fps, frame k carrying k, a key frame every 8 frames.
        const int w = 160, h = 96;
        auto writer = MediaWriter::create(dir_ / "video.mov", MediaFileType::quickTimeMovie);
        ASSERT_TRUE(writer.ok());
        auto video = (*writer)->addVideoInput({VideoCodec::hevc, w, h, 1'000'000, 10, {}, 64});
        ASSERT_TRUE(video.ok());
        ASSERT_TRUE((*writer)->startWriting().ok());
        for (int k = 0; k < 30; ++k) {
            const auto frame = media_test::indexPatternFrame(w, h, k);
            ASSERT_TRUE((*writer)->appendPixelBuffer(*video, frame.data(), w * 4, w, h, k / 10.0));
        }
        ASSERT_TRUE((*writer)->finishWriting().ok());
        // A tone from FFmpeg's own test source: 1.5 s of 440 Hz at 48 kHz stereo.
        const std::string command =
            "ffmpeg -v error -y -f lavfi -i sine=frequency=440:sample_rate=48000:duration=1.5 "
            "-ac 2 -c:a aac '" +
            (dir_ / "tone.m4a").string() + "'";
        ASSERT_EQ(std::system(command.c_str()), 0);
    }
    static void TearDownTestSuite() { folder_.reset(); }
    static std::optional<TemporaryFolder> folder_;
    static fs::path dir_;
};
std::optional<TemporaryFolder> MediaReaderTest::folder_;
fs::path MediaReaderTest::dir_;

int indexOf(const DecodedVideoFrame& f) {
    return media_test::readIndexPattern(f.frame.data(), f.frame.stride(), 0, 0, f.frame.width(), f.frame.height());
}

constexpr int kKeyFrameMovieWidth = 160, kKeyFrameMovieHeight = 96, kKeyFrameMovieFps = 30;

// Two seconds at kKeyFrameMovieFps, frame k carrying k, a key frame every 0.5 s;
// pictures reordered or in order.
void writeKeyFrameMovie(const fs::path& file, bool reorderedPictures) {
    const int w = kKeyFrameMovieWidth, h = kKeyFrameMovieHeight, fps = kKeyFrameMovieFps;
    auto writer = MediaWriter::create(file, MediaFileType::quickTimeMovie);
    ASSERT_TRUE(writer.ok());
    VideoInputSettings settings{VideoCodec::hevc, w, h, 1'000'000, double(fps), {}, 64};
    settings.keyframeIntervalSeconds = 0.5;
    settings.reorderedPictures = reorderedPictures;
    auto video = (*writer)->addVideoInput(settings);
    ASSERT_TRUE(video.ok());
    ASSERT_TRUE((*writer)->startWriting().ok());
    for (int k = 0; k < 2 * fps; ++k) {
        const auto frame = media_test::indexPatternFrame(w, h, k);
        ASSERT_TRUE(media_test::waitForWriterRoom(**writer, *video));
        ASSERT_TRUE((*writer)->appendPixelBuffer(*video, frame.data(), w * 4, w, h, double(k) / fps));
    }
    ASSERT_TRUE((*writer)->finishWriting().ok());
}

}  // namespace

TEST_F(MediaReaderTest, ReportsTracksDurationAndSize) {
    auto reader = MediaReader::open(dir_ / "video.mov");
    ASSERT_TRUE(reader.ok()) << reader.error().message;
    EXPECT_TRUE((*reader)->hasVideo());
    EXPECT_FALSE((*reader)->hasAudio());
    EXPECT_EQ((*reader)->videoWidth(), 160);
    EXPECT_EQ((*reader)->videoHeight(), 96);
    EXPECT_NEAR((*reader)->durationSeconds(), 3.0, 0.11);

    auto tone = MediaReader::open(dir_ / "tone.m4a");
    ASSERT_TRUE(tone.ok());
    EXPECT_FALSE((*tone)->hasVideo());
    EXPECT_EQ((*tone)->audioSampleRateHz(), 48000);
    EXPECT_EQ((*tone)->audioChannelCount(), 2);
    int frames = 0;
    double lastEnd = 0;
    while (auto buffer = (*tone)->readAudio()) {
        EXPECT_EQ(buffer->channelCount, 2);
        EXPECT_EQ(buffer->samples.size(), size_t(buffer->frameCount) * 2);
        frames += buffer->frameCount;
        lastEnd = buffer->ptsSeconds + buffer->durationSeconds();
    }
    EXPECT_NEAR(frames / 48000.0, 1.5, 0.03);
    EXPECT_NEAR(lastEnd, 1.5, 0.03);
}

TEST_F(MediaReaderTest, SeekingGivesTheFrameShownAtThatTimeThenTheFollowingOnes) {
    struct Case {
        double time;
        int expectedIndex;
    };
    const Case cases[] = {{0.0, 0}, {-1.0, 0}, {1.25, 12}, {1.3, 13}, {0.79, 7}, {0.8, 8}, {2.95, 29}, {10.0, 29}};
    auto reader = MediaReader::open(dir_ / "video.mov");
    ASSERT_TRUE(reader.ok());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.time);
        ASSERT_TRUE((*reader)->seekVideo(c.time).ok());
        auto first = (*reader)->readVideoFrame(160, 96, PixelFormat::bgra);
        ASSERT_TRUE(first.has_value());
        EXPECT_EQ(indexOf(*first), c.expectedIndex);
        EXPECT_NEAR(first->ptsSeconds, c.expectedIndex / 10.0, 1e-9);
        auto next = (*reader)->readVideoFrame(160, 96, PixelFormat::bgra);
        if (c.expectedIndex < 29) {
            ASSERT_TRUE(next.has_value());
            EXPECT_EQ(indexOf(*next), c.expectedIndex + 1);
        } else {
            EXPECT_FALSE(next.has_value());
        }
    }
    // The image-generator form, scaled up: the pattern survives the scaling.
    auto still = (*reader)->frameAt(2.0, 320, 192, PixelFormat::bgra);
    ASSERT_TRUE(still.ok());
    EXPECT_EQ(still->frame.width(), 320);
    EXPECT_EQ(indexOf(*still), 20);
}

TEST_F(MediaReaderTest, RecordingFilesOpenOnlyAsLocalQuickTimeMovies) {
    // A playlist and a concat script dressed as a movie would make a general
    // demuxer open other files; a path that reads like a protocol stays a path.
    struct Case {
        const char* name;
        std::string content;
    };
    const std::string target = (dir_ / "video.mov").string();
    const Case cases[] = {
        {"video_hls.mov", "#EXTM3U\n#EXT-X-TARGETDURATION:10\n#EXTINF:10,\nfile://" + target + "\n#EXT-X-ENDLIST\n"},
        {"video_concat.mov", "ffconcat version 1.0\nfile '" + target + "'\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::ofstream(dir_ / c.name) << c.content;
        EXPECT_FALSE(MediaReader::open(dir_ / c.name).ok());
    }
    auto protocolLike = MediaReader::open(fs::path("concat:" + target + "|" + target));
    ASSERT_FALSE(protocolLike.ok());
    EXPECT_NE(protocolLike.error().message.find("Could not open the movie file"), std::string::npos);
}

TEST_F(MediaReaderTest, OnlyRegularFilesAreOpened) {
    // A FIFO would block the open for good and a device read without end: both are
    // refused with what they are, before any open; a link to a movie is the movie.
    ASSERT_EQ(::mkfifo((dir_ / "fifo.mov").c_str(), 0600), 0);
    fs::create_symlink("/dev/zero", dir_ / "zero.mov");
    fs::create_symlink(dir_ / "video.mov", dir_ / "link.mov");
    struct Case {
        const char* name;
        const char* said;
    };
    const Case cases[] = {
        {"fifo.mov", "is not a regular file (it is a FIFO)"},
        {"zero.mov", "is not a regular file (it is a character device)"},
    };
    for (const Case& c : cases) {
        for (bool recordingFileOnly : {true, false}) {
            MediaReaderOptions options;
            options.recordingFileOnly = recordingFileOnly;
            auto reader = MediaReader::open(dir_ / c.name, options);
            ASSERT_FALSE(reader.ok()) << c.name;
            EXPECT_NE(reader.error().message.find(c.said), std::string::npos) << reader.error().message;
        }
    }
    auto linked = MediaReader::open(dir_ / "link.mov");
    ASSERT_TRUE(linked.ok()) << linked.error().message;
    EXPECT_TRUE((*linked)->hasVideo());
}

TEST_F(MediaReaderTest, SeeksJustBeforeAKeyFrameGiveTheFrameBeforeIt) {
    // Key frames every 0.5 s with reordered frames: the index holds a key frame's
    // decoding time, before its presentation time, so a seek to just before it
    // must still land on the key frame before.
    const int w = kKeyFrameMovieWidth, h = kKeyFrameMovieHeight;
    const fs::path file = dir_ / "keyframes.mov";
    ASSERT_NO_FATAL_FAILURE(writeKeyFrameMovie(file, true));
    auto reader = MediaReader::open(file);
    ASSERT_TRUE(reader.ok());
    // The index holds decoding times: the key frame shown at 0.5 s is decoded a few frames earlier.
    const double nextKey = (*reader)->nextVideoKeyframeAfter(0.0);
    EXPECT_GT(nextKey, 0.25);
    EXPECT_LE(nextKey, 0.5);
    EXPECT_GT((*reader)->nextVideoKeyframeAfter(1.6), 1e9);
    for (const auto& [time, index] : std::vector<std::pair<double, int>>{
             {0.4999, 14}, {0.5, 15}, {0.99, 29}, {1.0, 30}, {1.4999, 44}, {1.5, 45}, {0.0, 0}}) {
        SCOPED_TRACE(time);
        ASSERT_TRUE((*reader)->seekVideo(time).ok());
        auto frame = (*reader)->readVideoFrame(w, h, PixelFormat::bgra);
        ASSERT_TRUE(frame.has_value());
        EXPECT_EQ(indexOf(*frame), index);
    }
}

// Pictures in order, key frames every 0.5 s, as recordings are written: the key
// frame after a time, and after a key frame's own time (read back from the file, it
// may come out of the division a hair under its tick) the next one.
TEST_F(MediaReaderTest, NextKeyFrameAfterATimeOrAKeyFramesOwnTime) {
    const fs::path file = dir_ / "in_order.mov";
    ASSERT_NO_FATAL_FAILURE(writeKeyFrameMovie(file, false));
    auto reader = MediaReader::open(file);
    ASSERT_TRUE(reader.ok());
    std::vector<double> keys;
    for (double t = 0; keys.size() < 5;) {
        t = (*reader)->nextVideoKeyframeAfter(t);
        if (!std::isfinite(t)) break;
        keys.push_back(t);
    }
    ASSERT_EQ(keys.size(), 3u);
    for (size_t i = 0; i < keys.size(); ++i) {
        EXPECT_NEAR(keys[i], 0.5 * double(i + 1), 1e-9);
        EXPECT_DOUBLE_EQ((*reader)->nextVideoKeyframeAfter(keys[i] - 1.0 / kKeyFrameMovieFps), keys[i]);
    }
}

TEST_F(MediaReaderTest, SeeksOverReorderedFramesGiveEveryFrameExactlyAndReadOnWithoutGaps) {
    // Both encoders reorder frames and leave some B-frames unreferenced, which a
    // seek does not decode when they are shown before its target; every target
    // still gives its own frame and reading on gives every frame after it.
    const int w = 160, h = 96, fps = 30, frames = 60;
    for (const VideoCodec codec : {VideoCodec::hevc, VideoCodec::h264}) {
        SCOPED_TRACE(codec == VideoCodec::hevc ? "hevc" : "h264");
        const fs::path file = dir_ / (codec == VideoCodec::hevc ? "reordered_hevc.mov" : "reordered_h264.mov");
        {
            auto writer = MediaWriter::create(file, MediaFileType::quickTimeMovie);
            ASSERT_TRUE(writer.ok());
            VideoInputSettings settings{codec, w, h, 1'000'000, double(fps), {}, 64};
            settings.keyframeIntervalSeconds = 0.5;
            auto video = (*writer)->addVideoInput(settings);
            ASSERT_TRUE(video.ok());
            ASSERT_TRUE((*writer)->startWriting().ok());
            for (int k = 0; k < frames; ++k) {
                const auto frame = media_test::indexPatternFrame(w, h, k);
                ASSERT_TRUE(media_test::waitForWriterRoom(**writer, *video));
                ASSERT_TRUE((*writer)->appendPixelBuffer(*video, frame.data(), w * 4, w, h, double(k) / fps));
            }
            ASSERT_TRUE((*writer)->finishWriting().ok());
        }
        auto reader = MediaReader::open(file);
        ASSERT_TRUE(reader.ok());
        for (int k = 0; k < frames; ++k) {
            // The frame's own time and just before the next.
            for (const double offset : {0.0, 0.999}) {
                SCOPED_TRACE(testing::Message() << "frame " << k << " + " << offset);
                ASSERT_TRUE((*reader)->seekVideo((k + offset) / fps).ok());
                auto frame = (*reader)->readVideoFrame(w, h, PixelFormat::bgra);
                ASSERT_TRUE(frame.has_value());
                EXPECT_EQ(indexOf(*frame), k);
                EXPECT_NEAR(frame->ptsSeconds, double(k) / fps, 1e-6);
            }
            // Reading on after a seek to the frame: the next ones, none left out.
            for (int next = k + 1; next < std::min(frames, k + 5); ++next) {
                auto frame = (*reader)->readVideoFrame(w, h, PixelFormat::bgra);
                ASSERT_TRUE(frame.has_value()) << "after frame " << k;
                EXPECT_EQ(indexOf(*frame), next) << "after frame " << k;
            }
        }
    }
}

TEST_F(MediaReaderTest, DamagedPacketsAreSkippedAndCountedALongStretchOfThemFails) {
    // Packets overwritten in place, the file's index intact: a damaged disk block.
    struct Case {
        const char* name;
        const char* file;
        AVMediaType track;
        int firstDamaged;  // packet number in file order
        int damagedCount;  // -1: to the end
        bool expectFailure;
    };
    const Case cases[] = {
        {"two video packets", "video.mov", AVMEDIA_TYPE_VIDEO, 12, 2, false},
        {"video from the middle to the end", "video.mov", AVMEDIA_TYPE_VIDEO, 12, -1, true},
        {"three audio packets", "tone.m4a", AVMEDIA_TYPE_AUDIO, 20, 3, false},
        {"audio from the middle to the end", "tone.m4a", AVMEDIA_TYPE_AUDIO, 20, -1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path file = dir_ / (std::string("damaged_") + c.file);
        fs::copy_file(dir_ / c.file, file, fs::copy_options::overwrite_existing);
        auto places = media_test::packetPlaces(file, c.track);
        ASSERT_GT(int(places.size()), c.firstDamaged + 8);
        const int end = c.damagedCount < 0 ? int(places.size()) : c.firstDamaged + c.damagedCount;
        media_test::overwritePackets(file, {places.begin() + c.firstDamaged, places.begin() + end});

        MediaReaderOptions options;
        options.maxLostPacketsInARow = 5;
        auto reader = MediaReader::open(file, options);
        ASSERT_TRUE(reader.ok()) << reader.error().message;
        int decoded = 0;
        std::vector<int> indexes;
        std::vector<std::pair<double, bool>> damageByTime;  // of each picture read
        if (c.track == AVMEDIA_TYPE_VIDEO) {
            while (auto frame = (*reader)->readVideoFrame(160, 96, PixelFormat::bgra)) {
                indexes.push_back(indexOf(*frame));
                damageByTime.emplace_back(frame->ptsSeconds, frame->damaged);
                ++decoded;
            }
        } else {
            while ((*reader)->readAudio()) {
                ++decoded;
            }
        }
        if (c.expectFailure) {
            ASSERT_TRUE((*reader)->error().has_value());
            EXPECT_NE((*reader)->error()->message.find("damaged packets in a row"), std::string::npos)
                << (*reader)->error()->message;
            EXPECT_LE(decoded, c.firstDamaged);
        } else {
            EXPECT_FALSE((*reader)->error().has_value()) << (*reader)->error()->message;
            EXPECT_EQ((*reader)->lostPacketCount(), c.damagedCount);
            EXPECT_GE(decoded, int(places.size()) - c.damagedCount - 1);
        }
        if (c.track == AVMEDIA_TYPE_VIDEO && !c.expectFailure) {
            // The frames well before the damage (packets are in decoding order, a few
            // frames ahead of display) come out whole and in order.
            ASSERT_GE(indexes.size(), size_t(c.firstDamaged));
            for (int k = 0; k < c.firstDamaged - 4; ++k) {
                EXPECT_EQ(indexes[size_t(k)], k);
            }
            // Those pictures are whole; from the skipped ones to the next key frame
            // (this movie has none after them) they are marked damaged.
            double lost = 1e9;
            for (int k = c.firstDamaged; k < end; ++k) lost = std::min(lost, places[size_t(k)].ptsSeconds);
            double nextKey = 1e9;
            for (const auto& p : places)
                if (p.isKeyFrame && p.ptsSeconds > lost) nextKey = std::min(nextKey, p.ptsSeconds);
            for (const auto& [pts, damaged] : damageByTime) {
                if (pts < lost - 0.35 || pts >= nextKey - 1e-6) {
                    EXPECT_FALSE(damaged) << "picture at " << pts;
                }
                if (pts >= lost + 0.2 && pts < nextKey) {
                    EXPECT_TRUE(damaged) << "picture at " << pts;
                }
            }
        }
    }
}

TEST_F(MediaReaderTest, PictureHashesTellThePicturesItsDecoderConcealedDamageInAndPassWholeOnes) {
    struct Case {
        const char* name;
        std::function<void(const fs::path&)> write;
    };
    const Case cases[] = {
        // As a recording is written: a checksum of every picture. 320 × 180 is coded
        // as 320 × 184 and cropped; the hash covers the whole coded picture. Noise
        // makes the key frames large enough to hold 4 KiB of garbage.
        {"checksums, as our takes carry",
         [](const fs::path& file) {
             media_test::PatternMovie take{3.0, 30, {}, 1.0};
             take.pictureHashes = true;
             take.noisyLowerHalf = true;
             media_test::writePatternMovie(file, take);
         }},
        {"MD5 hashes, as another program may write them",
         [](const fs::path& file) {
             const std::string command =
                 "ffmpeg -v error -y -f lavfi -i testsrc2=size=320x180:rate=30 -t 3 "
                 "-c:v libx265 -x265-params hash=1:keyint=30:qp=2:log-level=error "
                 "-pix_fmt yuv420p -tag:v hvc1 '" +
                 file.string() + "'";
             ASSERT_EQ(std::system(command.c_str()), 0);
         }},
    };
    struct Read {
        std::vector<VideoFrame> frames;
        std::vector<double> damagedAt;
    };
    auto readAll = [](const fs::path& file, bool check, int threads) {
        Read read;
        MediaReaderOptions options;
        options.checkPictureHashes = check;
        options.decoderThreads = threads;
        auto reader = MediaReader::open(file, options);
        EXPECT_TRUE(reader.ok());
        if (!reader.ok()) return read;
        while (auto frame = (*reader)->readVideoFrame()) {
            if (frame->damaged) read.damagedAt.push_back(frame->ptsSeconds);
            read.frames.push_back(std::move(frame->frame));
        }
        EXPECT_FALSE((*reader)->error().has_value()) << (*reader)->error()->message;
        return read;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path whole = dir_ / "hashed.mov";
        c.write(whole);
        const auto places = media_test::packetPlaces(whole, AVMEDIA_TYPE_VIDEO);
        const auto key = std::find_if(places.begin(), places.end(), [](const media_test::PacketPlace& p) {
            return p.isKeyFrame && p.ptsSeconds > 0.5;
        });
        ASSERT_NE(key, places.end());
        ASSERT_GT(key->size * 3 / 4, 4096 + 256) << "the garbage lies inside the key frame";
        double nextKey = 1e9;
        for (const auto& p : places)
            if (p.isKeyFrame && p.ptsSeconds > key->ptsSeconds + 0.1) nextKey = std::min(nextKey, p.ptsSeconds);
        const fs::path damaged = dir_ / "hashed_damaged.mov";
        fs::copy_file(whole, damaged, fs::copy_options::overwrite_existing);
        {
            std::fstream stream(damaged, std::ios::in | std::ios::out | std::ios::binary);
            stream.seekp(key->position + key->size / 4);
            std::string junk(4096, '\0');
            uint32_t noise = 7;
            for (char& b : junk) b = char((noise = noise * 1664525u + 1013904223u) >> 24);
            stream.write(junk.data(), std::streamsize(junk.size()));
        }
        const Read plain = readAll(whole, false, 1);
        ASSERT_EQ(plain.frames.size(), 90u);
        EXPECT_TRUE(readAll(damaged, false, 1).damagedAt.empty()) << "the decoder tells nothing of this damage";
        for (int threads : {1, 4}) {
            SCOPED_TRACE("decoder threads " + std::to_string(threads));
            // Whole, every picture passes, cropped as without the check.
            const Read checked = readAll(whole, true, threads);
            EXPECT_TRUE(checked.damagedAt.empty()) << "first at " << checked.damagedAt.front();
            ASSERT_EQ(checked.frames.size(), plain.frames.size());
            for (size_t k = 0; k < checked.frames.size(); ++k) {
                const VideoFrame& a = checked.frames[k];
                const VideoFrame& b = plain.frames[k];
                ASSERT_EQ(a.width(), media_test::kMovieWidth);
                ASSERT_EQ(a.height(), media_test::kMovieHeight);
                for (int plane = 0; plane < 3; ++plane) {
                    const int rows = plane ? a.height() / 2 : a.height();
                    const int bytes = plane ? a.width() / 2 : a.width();
                    for (int y = 0; y < rows; ++y) {
                        ASSERT_EQ(std::memcmp(a.data(plane) + ptrdiff_t(y) * a.stride(plane),
                                              b.data(plane) + ptrdiff_t(y) * b.stride(plane), size_t(bytes)),
                                  0)
                            << "frame " << k << " plane " << plane << " row " << y;
                    }
                }
            }
            // Damaged, the pictures from the damaged key frame to the next are told.
            const Read hurt = readAll(damaged, true, threads);
            ASSERT_FALSE(hurt.damagedAt.empty());
            EXPECT_GE(hurt.damagedAt.front(), key->ptsSeconds - 0.2);
            EXPECT_LE(hurt.damagedAt.front(), key->ptsSeconds + 1e-6);
            EXPECT_LT(hurt.damagedAt.back(), nextKey);
            EXPECT_GE(hurt.damagedAt.size(), size_t(std::lround((nextKey - key->ptsSeconds) * 30)));
        }
    }
}

// A hashed take tells from its first packets that it carries hashes: a picture
// whose hash message was lost counts as damaged even when reading starts at it
// (at the first key frame, or at a later one a seek lands on), while a take
// without hashes reads as without the check from anywhere.
TEST_F(MediaReaderTest, APictureWithoutItsHashInAHashedTakeIsDamagedWhereverReadingStarts) {
    struct Case {
        const char* name;
        bool hashed;
        bool fragmented;
        int lostKeyFrame;  // of the key frames in file order; -1: none lost
        bool seeksToIt;    // reading starts by seeking to that key frame
    };
    const Case cases[] = {
        {"first key frame's hash lost, read from the start", true, false, 0, false},
        {"first key frame's hash lost, written in fragments", true, true, 0, false},
        {"a later key frame's hash lost, reading starts there", true, false, 2, true},
        {"a later key frame's hash lost, in fragments, reading starts there", true, true, 2, true},
        {"no hash lost, reading starts at a later key frame", true, true, -1, true},
        {"a take without hashes, read from the start", false, false, -1, false},
        {"a take without hashes, in fragments, reading starts at a later key frame", false, true, -1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path file = dir_ / "hash_lost.mov";
        media_test::PatternMovie take{2.0, 30, {}, 0.5};
        take.pictureHashes = c.hashed;
        take.fragmented = c.fragmented;
        media_test::writePatternMovie(file, take);
        std::vector<media_test::PacketPlace> keys;
        for (const auto& p : media_test::packetPlaces(file, AVMEDIA_TYPE_VIDEO))
            if (p.isKeyFrame) keys.push_back(p);
        ASSERT_GE(keys.size(), 4u);
        const media_test::PacketPlace& start = keys[size_t(std::max(0, c.lostKeyFrame))];
        const double nextKey = keys[size_t(std::max(0, c.lostKeyFrame)) + 1].ptsSeconds;
        if (c.lostKeyFrame >= 0) {
            ASSERT_TRUE(media_test::removePictureHashMessage(file, start));
        }
        for (int threads : {1, 4}) {
            for (bool check : {false, true}) {
                SCOPED_TRACE("decoder threads " + std::to_string(threads) + (check ? ", checked" : ", unchecked"));
                MediaReaderOptions options;
                options.checkPictureHashes = check;
                options.decoderThreads = threads;
                auto reader = MediaReader::open(file, options);
                ASSERT_TRUE(reader.ok());
                if (c.seeksToIt) {
                    ASSERT_TRUE((*reader)->seekVideo(start.ptsSeconds).ok());
                }
                std::vector<double> damagedAt;
                int frames = 0;
                using media_test::kMovieHeight, media_test::kMovieWidth;
                while (auto frame = (*reader)->readVideoFrame(kMovieWidth, kMovieHeight, PixelFormat::bgra)) {
                    ++frames;
                    if (frame->damaged) damagedAt.push_back(frame->ptsSeconds);
                    EXPECT_EQ(indexOf(*frame), int(std::lround(frame->ptsSeconds * 30))) << "a whole picture";
                }
                EXPECT_FALSE((*reader)->error().has_value());
                EXPECT_EQ(frames, int(std::lround((2.0 - (c.seeksToIt ? start.ptsSeconds : 0.0)) * 30)));
                if (!check || c.lostKeyFrame < 0) {
                    EXPECT_TRUE(damagedAt.empty()) << "first at " << damagedAt.front();
                    continue;
                }
                // The picture without its hash, and those predicted from it up to
                // the next key frame.
                EXPECT_FALSE(damagedAt.empty());
                if (damagedAt.empty()) continue;
                EXPECT_NEAR(damagedAt.front(), start.ptsSeconds, 1e-6);
                EXPECT_LT(damagedAt.back(), nextKey);
            }
        }
    }
}

// The end check decodes the last second or so; a picture lost before that second
// spoils every picture after it up to the next key frame, so when none comes, the
// pictures read as recorded end where that loss is, not at the first picture the
// check looked at.
TEST_F(MediaReaderTest, DamageThatLastsToTheEndEndsThePicturesAtItsFirstLostPicture) {
    // 3 s at 10 fps in order, frame k carrying k, key frames at 0 and 1.5 s: the
    // check looks from 2 s on, and seeks back to 1.5 s to decode there.
    const int w = 160, h = 96, fps = 10;
    const fs::path whole = dir_ / "late_key.mov";
    {
        auto writer = MediaWriter::create(whole, MediaFileType::quickTimeMovie);
        ASSERT_TRUE(writer.ok());
        VideoInputSettings settings{VideoCodec::hevc, w, h, 1'000'000, double(fps), {}, 64};
        settings.keyframeIntervalSeconds = 1.5;
        settings.reorderedPictures = false;
        auto video = (*writer)->addVideoInput(settings);
        ASSERT_TRUE(video.ok());
        ASSERT_TRUE((*writer)->startWriting().ok());
        for (int k = 0; k < 3 * fps; ++k) {
            const auto frame = media_test::indexPatternFrame(w, h, k);
            ASSERT_TRUE(media_test::waitForWriterRoom(**writer, *video));
            ASSERT_TRUE((*writer)->appendPixelBuffer(*video, frame.data(), w * 4, w, h, double(k) / fps));
        }
        ASSERT_TRUE((*writer)->finishWriting().ok());
    }
    const auto places = media_test::packetPlaces(whole, AVMEDIA_TYPE_VIDEO);
    ASSERT_EQ(places.size(), 30u);
    ASSERT_TRUE(places[15].isKeyFrame);
    struct Case {
        const char* name;
        int lost;  // the picture overwritten
    };
    const Case cases[] = {
        {"lost before the second checked", 18},
        {"lost in the second checked", 25},
        {"the last key frame lost", 15},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path file = dir_ / "late_key_damaged.mov";
        fs::copy_file(whole, file, fs::copy_options::overwrite_existing);
        media_test::overwritePackets(file, {places[size_t(c.lost)]});
        MediaReaderOptions options;
        options.decoderThreads = 1;  // as the player's and the export's checks read
        auto reader = MediaReader::open(file, options);
        ASSERT_TRUE(reader.ok()) << reader.error().message;
        const ReadableVideoEnd end = (*reader)->probeReadableVideoEnd();
        EXPECT_EQ(end.stop, ReadableVideoEnd::Stop::damaged);
        EXPECT_NEAR(end.seconds, places[size_t(c.lost)].ptsSeconds, 1e-6);
    }
}

// Large decoded pictures sit on buffers of their own, on huge-page boundaries (a
// fresh 1080p buffer in small pages costs hundreds of page faults), laid out for the
// decoder's SIMD (rows of whole 64-byte multiples, the planes apart), kept through
// seeks; and the pictures decoded into them are the right ones.
TEST_F(MediaReaderTest, LargeDecodedPicturesSitOnHugePageBuffersKeptThroughSeeks) {
    const int w = 1920, h = 1080;
    const fs::path file = dir_ / "large.mov";
    {
        auto writer = MediaWriter::create(file, MediaFileType::quickTimeMovie);
        ASSERT_TRUE(writer.ok());
        auto video = (*writer)->addVideoInput({VideoCodec::hevc, w, h, 4'000'000, 10, {}, 8});
        ASSERT_TRUE(video.ok());
        ASSERT_TRUE((*writer)->startWriting().ok());
        for (int k = 0; k < 6; ++k) {
            const auto frame = media_test::indexPatternFrame(w, h, k);
            ASSERT_TRUE(media_test::waitForWriterRoom(**writer, *video));
            ASSERT_TRUE((*writer)->appendPixelBuffer(*video, frame.data(), w * 4, w, h, k / 10.0));
        }
        ASSERT_TRUE((*writer)->finishWriting().ok());
    }
    MediaReaderOptions options;
    options.decoderThreads = 2;  // as the export decodes
    options.decodeOnHugePages = true;
    auto reader = MediaReader::open(file, options);
    ASSERT_TRUE(reader.ok());
    std::set<const uint8_t*> made;
    FrameConverter converter;
    VideoFrame bgra = VideoFrame::allocate(w, h, PixelFormat::bgra);
    const auto check = [&](const DecodedVideoFrame& decoded) {
        const AVFrame& f = *decoded.frame.avFrame();
        ASSERT_EQ(f.format, AV_PIX_FMT_YUV420P);
        ASSERT_TRUE(f.buf[0]);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(f.buf[0]->data) % (2 << 20), 0u);
        for (int p = 0; p < 3; ++p) {
            EXPECT_EQ(f.linesize[p] % 64, 0) << "plane " << p;
            const size_t rows = p == 0 ? h : (h + 1) / 2;
            EXPECT_GE(f.data[p], f.buf[0]->data);
            EXPECT_LE(f.data[p] + f.linesize[p] * rows, f.buf[0]->data + f.buf[0]->size) << "plane " << p;
            if (p > 0) {
                EXPECT_GE(f.data[p], f.data[p - 1] + f.linesize[p - 1] * (p == 1 ? h : (h + 1) / 2));
            }
        }
        ASSERT_TRUE(converter.convert(decoded.frame, bgra));
        EXPECT_EQ(media_test::readIndexPattern(bgra.data(), bgra.stride(), 0, 0, w, h),
                  int(std::lround(decoded.ptsSeconds * 10)));
    };
    int k = 0;
    while (auto frame = (*reader)->readVideoFrame()) {
        check(*frame);
        made.insert(frame->frame.avFrame()->buf[0]->data);
        ++k;
    }
    ASSERT_EQ(k, 6);
    for (double t : {0.0, 0.3, 0.1}) {
        SCOPED_TRACE(t);
        ASSERT_TRUE((*reader)->seekVideo(t).ok());
        for (int i = 0; i < 2; ++i) {
            auto frame = (*reader)->readVideoFrame();
            ASSERT_TRUE(frame.has_value());
            check(*frame);
            EXPECT_TRUE(made.count(frame->frame.avFrame()->buf[0]->data)) << "frame " << i << " has a fresh buffer";
        }
    }
}

// Movies from other programs decode to other formats than ours: every picture
// comes out in the format it states, the ones a seek holds back included, and
// shows the colours that were encoded.
TEST_F(MediaReaderTest, PicturesDecodedInOtherFormatsComeOutInTheFormatTheyStateThroughSeeks) {
    struct Case {
        const char* name;
        const char* encoder;
        AVPixelFormat format;
    };
    const Case cases[] = {
        {"QuickTime RLE rgb24", "qtrle", AV_PIX_FMT_RGB24},
        {"H.264 4:4:4", "libx264", AV_PIX_FMT_YUV444P},
        {"HEVC 10-bit", "libx265", AV_PIX_FMT_YUV420P10LE},
        {"H.264 4:2:0", "libx264", AV_PIX_FMT_YUV420P},
    };
    media_test::CodedMovie movie;
    movie.width = 160;
    movie.height = 96;
    movie.frames = 45;  // key frames at 0 and 1 s
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (!avcodec_find_encoder_by_name(c.encoder)) {
            ADD_FAILURE() << "FFmpeg has no " << c.encoder << " encoder here";
            continue;
        }
        const fs::path file = dir_ / "coded.mov";
        movie.encoder = c.encoder;
        movie.pixelFormat = c.format;
        media_test::writeCodedMovie(file, movie);
        if (HasFatalFailure()) return;
        auto reader = MediaReader::open(file);
        ASSERT_TRUE(reader.ok()) << reader.error().message;
        FrameConverter converter;
        // From the start, and from a seek past the key frame at 1 s.
        for (const double from : {0.0, 1.2}) {
            ASSERT_TRUE((*reader)->seekVideo(from).ok());
            for (int i = 0; i < 4; ++i) {
                auto frame = (*reader)->readVideoFrame();
                ASSERT_TRUE(frame.has_value()) << (*reader)->error().value_or(MediaError{}).message;
                const int k = int(std::lround(frame->ptsSeconds * movie.fps));
                EXPECT_EQ(k, int(std::lround(from * movie.fps)) + i);
                const AVFrame* av = frame->frame.avFrame();
                ASSERT_NE(av, nullptr);
                EXPECT_EQ(av->format, toAvPixelFormat(frame->frame.format())) << "picture " << k;
                EXPECT_EQ(frame->frame.width(), movie.width);
                EXPECT_EQ(frame->frame.height(), movie.height);
                VideoFrame bgra = VideoFrame::allocate(movie.width, movie.height, PixelFormat::bgra);
                ASSERT_TRUE(converter.convert(frame->frame, bgra));
                const auto painted = media_test::colourFieldFrame(movie.width, movie.height, k);
                EXPECT_GE(media_test::bgraPsnr(bgra.data(), bgra.stride(), painted.data(), movie.width * 4, movie.width,
                                               movie.height),
                          30.0)
                    << "picture " << k;
            }
        }
    }
}
