#include "platform/media/media_player.h"

#include <cstdlib>
#include <fstream>
#include <optional>
#include <random>
#include <string>

#include <gtest/gtest.h>

#include "platform/host_clock.h"
#include "platform/media/playback_clock.h"
#include "../export/damaged_movies.h"
#include "media_damage.h"
#include "player_fixture.h"
#include "../support/temporary_folder.h"
#include "../ui/save_grab.h"

using namespace player_test;

namespace {

class MediaPlayerTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        qtTestApp();
        folder_.emplace("ostraval_media_player");
        dir_ = folder_->path();
        ASSERT_FALSE(dir_.empty()) << folder_->error();
        writeMovie(dir_ / "video.mov", {3.0, {0.5, 1.5}});
    }
    static void TearDownTestSuite() { folder_.reset(); }

    // Counts what a player reports.
    struct Watch {
        int loaded = 0;
        int failed = 0;
        int frames = 0;
        int ended = 0;
        std::string error;
        double loadedDuration = 0;
        QSize loadedSize;
        std::vector<int> shown;  // frame numbers in the order published

        void attach(MediaPlayer& player) {
            QObject::connect(&player, &MediaPlayer::loaded, [this](double d, QSize s) {
                ++loaded;
                loadedDuration = d;
                loadedSize = s;
            });
            QObject::connect(&player, &MediaPlayer::failed, [this](MediaError e) {
                ++failed;
                error = e.message;
            });
            QObject::connect(&player, &MediaPlayer::frameChanged, [this, &player] {
                ++frames;
                shown.push_back(frameIndex(player.currentFrame()));
            });
            QObject::connect(&player, &MediaPlayer::playedToEnd, [this] { ++ended; });
        }
    };

    // Opens video.mov and waits for its first frame.
    std::unique_ptr<MediaPlayer> openPlayer(Watch& watch, MediaPlayer::Options options = {}) {
        options.playsAudio = false;
        auto player = MediaPlayer::create(options);
        watch.attach(*player);
        player->open(dir_ / "video.mov");
        EXPECT_TRUE(waitUntil([&] { return watch.loaded == 1 && watch.frames >= 1; }));
        return player;
    }

    // Seeks and waits until the seek's frame is published.
    static int seekAndWait(MediaPlayer& player, Watch& watch, double t) {
        const int before = watch.frames;
        player.seek(t);
        EXPECT_TRUE(waitUntil([&] { return watch.frames > before; })) << "no frame for a seek to " << t;
        return frameIndex(player.currentFrame());
    }

    static std::optional<TemporaryFolder> folder_;
    static fs::path dir_;
};
std::optional<TemporaryFolder> MediaPlayerTest::folder_;
fs::path MediaPlayerTest::dir_;

}  // namespace

TEST_F(MediaPlayerTest, OpenReportsDurationAndSizeAndShowsTheFirstFrame) {
    Watch watch;
    auto player = openPlayer(watch);
    EXPECT_TRUE(player->isLoaded());
    EXPECT_NEAR(watch.loadedDuration, 3.0, 0.05);
    EXPECT_EQ(watch.loadedSize, QSize(kWidth, kHeight));
    EXPECT_EQ(player->naturalSize(), QSize(kWidth, kHeight));
    EXPECT_DOUBLE_EQ(player->duration(), watch.loadedDuration);
    EXPECT_EQ(watch.failed, 0);
    EXPECT_EQ(frameIndex(player->currentFrame()), 0);
    EXPECT_EQ(player->currentFrame().size(), QSize(kWidth, kHeight));
    EXPECT_EQ(player->rate(), 0.0);
}

TEST_F(MediaPlayerTest, SeeksShowTheLastFrameAtOrBeforeTheTargetClampedIntoTheFile) {
    // In this order: ahead in the same key frame interval (decodes on), back, across
    // intervals, exact frame times and just before them, and outside the file.
    struct Case {
        double time;
        double expectedTime;  // currentTime() right after the call
        int expectedFrame;
    };
    const Case cases[] = {
        {0.1, 0.1, 3},   {0.2, 0.2, 6},    {0.4999, 0.4999, 14},         {0.5, 0.5, 15},
        {0.25, 0.25, 7}, {2.0, 2.0, 60},   {1.0 / 3, 1.0 / 3, 10},       {2.99, 2.99, 89},
        {-1.0, 0.0, 0},  {1.51, 1.51, 45}, {1.5 - 1e-4, 1.5 - 1e-4, 44},
    };
    Watch watch;
    auto player = openPlayer(watch);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.time);
        const int before = watch.frames;
        player->seek(c.time);
        EXPECT_DOUBLE_EQ(player->currentTime(), c.expectedTime);  // at once, before any frame
        ASSERT_TRUE(waitUntil([&] { return watch.frames > before; }));
        EXPECT_EQ(frameIndex(player->currentFrame()), c.expectedFrame);
    }
    // Past the end: the time stops at the duration and the last frame shows.
    player->seek(100);
    EXPECT_DOUBLE_EQ(player->currentTime(), player->duration());
    ASSERT_TRUE(waitUntil([&] { return frameIndex(player->currentFrame()) == 89; }));

    // The picture of an exact seek, for a person to look at.
    EXPECT_EQ(seekAndWait(*player, watch, 37.0 / kFps), 37);
    saveGrab(player->currentFrame(), "media_player", "exact_seek_frame_37");
    EXPECT_EQ(player->droppedFrameCount(), 0);
}

TEST_F(MediaPlayerTest, RapidSeeksEndOnTheLastOne) {
    Watch watch;
    auto player = openPlayer(watch);
    std::mt19937 random(13);
    std::uniform_real_distribution<double> anywhere(0.0, 2.99);
    double last = 0;
    for (int i = 0; i < 100; ++i) {
        last = anywhere(random);
        player->seek(last);
        if (i % 10 == 0) {
            QCoreApplication::processEvents();  // some seeks start while others are under way
        }
    }
    const int expected = int(std::floor(last * kFps + 1e-9));
    ASSERT_TRUE(waitUntil([&] { return frameIndex(player->currentFrame()) == expected; }));
    // Nothing older shows up after it.
    const int framesThen = watch.frames;
    processEventsFor(std::chrono::milliseconds(300));
    EXPECT_EQ(watch.frames, framesThen);
    EXPECT_EQ(frameIndex(player->currentFrame()), expected);
    EXPECT_DOUBLE_EQ(player->currentTime(), last);
}

TEST_F(MediaPlayerTest, FilesThatCannotPlayFailWithTheReadersTextAndNeverHang) {
    std::ofstream(dir_ / "garbage.mov") << std::string(4096, 'x');
    const std::string tone = (dir_ / "tone.m4a").string();
    ASSERT_EQ(
        std::system(("ffmpeg -v error -y -f lavfi -i sine=frequency=440:duration=1 -c:a aac '" + tone + "'").c_str()),
        0);
    struct Case {
        const char* name;
        fs::path file;
        const char* messageStart;
    };
    const fs::path empty = dir_ / "empty.mov";
    media_test::writeMovieWithoutPictures(empty);
    const Case cases[] = {
        {"missing", dir_ / "nothing-here.mov", "Could not open the movie file"},
        {"garbage", dir_ / "garbage.mov", "Could not open the movie file"},
        {"no video track", tone, "Could not open the movie file: it has no video track"},
        {"no pictures", empty, "Could not read the movie file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Watch watch;
        auto player = MediaPlayer::create({false, nullptr});
        watch.attach(*player);
        player->open(c.file);
        ASSERT_TRUE(waitUntil([&] { return watch.failed == 1; }));
        EXPECT_EQ(watch.error.rfind(c.messageStart, 0), 0u) << watch.error;
        EXPECT_FALSE(player->isLoaded());
        EXPECT_EQ(player->duration(), 0.0);
        // A failed item stays still at 0: a seek goes nowhere and the clock does not
        // start (a stopped clock cannot move on later).
        EXPECT_TRUE(player->hasFailed());
        player->seek(0.5);
        EXPECT_DOUBLE_EQ(player->currentTime(), 0.0);
        player->setRate(1.0, 0.5, hostTimeSeconds());
        EXPECT_EQ(player->rate(), 0.0);
        EXPECT_FALSE(player->clock()->isRunning());
        EXPECT_DOUBLE_EQ(player->currentTime(), 0.0);
        EXPECT_TRUE(player->currentFrame().isNull());
        EXPECT_EQ(watch.loaded, 0);
        EXPECT_EQ(watch.failed, 1);
    }
}

// Packets overwritten in place, the file's index intact, as a bad disk block
// leaves them. The player decodes with frame threads, which report a damaged
// packet a few packets late: near the end of the file, while the decoder drains.
TEST_F(MediaPlayerTest, AFewDamagedPacketsArePlayedPastAFileOfNothingButDamageFails) {
    const auto places = media_test::packetPlaces(dir_ / "video.mov", AVMEDIA_TYPE_VIDEO);
    ASSERT_EQ(places.size(), 90u);
    struct Case {
        const char* name;
        int firstDamaged;  // packet number in file order
        int damagedCount;
        double seekPastDamage;  // shows its exact frame
        // The last frame played: damage that lasts to the last picture (no key
        // frame after it) ends the movie where it starts.
        int lastFrame;
    };
    const Case cases[] = {
        {"three packets in the middle", 40, 3, 2.0, 89},
        {"two packets near the end", 82, 2, 2.9, 79},
        {"three packets near the end", 81, 3, 2.9, 79},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path file = dir_ / "damaged.mov";
        fs::copy_file(dir_ / "video.mov", file, fs::copy_options::overwrite_existing);
        media_test::overwritePackets(
            file, {places.begin() + c.firstDamaged, places.begin() + c.firstDamaged + c.damagedCount});
        Watch watch;
        auto player = MediaPlayer::create({false, nullptr});
        watch.attach(*player);
        player->open(file);
        ASSERT_TRUE(waitUntil([&] { return watch.loaded == 1 && watch.frames >= 1; }));
        EXPECT_EQ(frameIndex(player->currentFrame()), 0);
        // Where the pictures end is checked after the load: the length follows it.
        ASSERT_TRUE(waitUntil([&] { return player->videoEnd().has_value(); }));
        EXPECT_EQ(seekAndWait(*player, watch, c.seekPastDamage),
                  std::min(c.lastFrame, int(std::floor(c.seekPastDamage * kFps + 1e-9))));

        // Played from 1 s: through the damage to the last frame and the end.
        EXPECT_EQ(seekAndWait(*player, watch, 1.0), 30);
        const size_t from = watch.shown.size();
        player->setRate(1.0, 1.0, hostTimeSeconds());
        ASSERT_TRUE(waitUntil([&] { return watch.ended == 1; }));
        std::vector<int> played(watch.shown.begin() + long(from), watch.shown.end());
        ASSERT_FALSE(played.empty());
        EXPECT_EQ(played.back(), c.lastFrame);
        EXPECT_DOUBLE_EQ(player->currentTime(), player->duration());
        EXPECT_EQ(watch.failed, 0) << watch.error;
    }

    // Every video packet damaged: the file opens but no picture can be had; that
    // is the reader's text, not a black picture that plays.
    const fs::path ruined = dir_ / "ruined.mov";
    fs::copy_file(dir_ / "video.mov", ruined, fs::copy_options::overwrite_existing);
    media_test::overwritePackets(ruined, places);
    Watch watch;
    auto player = MediaPlayer::create({false, nullptr});
    watch.attach(*player);
    player->open(ruined);
    ASSERT_TRUE(waitUntil([&] { return watch.failed == 1; }));
    EXPECT_NE(watch.error.find("damaged packets in a row"), std::string::npos) << watch.error;
    EXPECT_EQ(watch.loaded, 0);
    EXPECT_TRUE(player->hasFailed());
    player->setRate(1.0, 0.0, hostTimeSeconds());
    EXPECT_EQ(player->rate(), 0.0);
}

TEST_F(MediaPlayerTest, PlaysEveryFrameInOrderThenEndsOnceAndPausesThere) {
    Watch watch;
    auto player = openPlayer(watch);
    int ticks = 0;
    std::vector<double> tickTimes;
    QObject context;
    player->addPeriodicTimeObserver(1.0 / 30, &context, [&](double t) {
        ++ticks;
        tickTimes.push_back(t);
    });
    processEventsFor(std::chrono::milliseconds(150));
    EXPECT_EQ(ticks, 0) << "ticks while paused";

    player->seek(1.0);
    ASSERT_TRUE(waitUntil([&] { return frameIndex(player->currentFrame()) == 30; }));
    const size_t firstPlayed = watch.shown.size();
    player->setRate(1.0, player->currentTime(), hostTimeSeconds() + 0.05);
    EXPECT_EQ(player->rate(), 1.0);
    ASSERT_TRUE(waitUntil([&] { return watch.ended >= 1; }));
    EXPECT_EQ(player->rate(), 0.0);
    EXPECT_DOUBLE_EQ(player->currentTime(), player->duration());

    // Frames 31..89, each shown once in order or counted as dropped.
    std::vector<int> played(watch.shown.begin() + long(firstPlayed), watch.shown.end());
    ASSERT_FALSE(played.empty());
    EXPECT_TRUE(std::is_sorted(played.begin(), played.end()) &&
                std::adjacent_find(played.begin(), played.end()) == played.end());
    EXPECT_GT(played.front(), 30);
    EXPECT_EQ(played.back(), 89);
    EXPECT_EQ(int(played.size()) + player->droppedFrameCount(), 89 - 30);
    EXPECT_GT(ticks, 10);
    EXPECT_TRUE(std::is_sorted(tickTimes.begin(), tickTimes.end()));

    // Paused at the end: no more ticks, no second end.
    const int ticksAtEnd = ticks;
    processEventsFor(std::chrono::milliseconds(300));
    EXPECT_EQ(ticks, ticksAtEnd);
    EXPECT_EQ(watch.ended, 1);

    // Played again from the start, it ends again; a removed observer stays quiet.
    player->removeTimeObserver(1);
    player->seek(2.5);
    player->setRate(1.0, 2.5, hostTimeSeconds());
    ASSERT_TRUE(waitUntil([&] { return watch.ended == 2; }));
    EXPECT_EQ(ticks, ticksAtEnd);
}

TEST_F(MediaPlayerTest, StartOffsetShowsNothingBeforeItAndFileTimeAfterIt) {
    Watch watch;
    auto player = openPlayer(watch);
    const double fileDuration = player->duration();
    player->setStartOffset(1.0);
    EXPECT_DOUBLE_EQ(player->duration(), fileDuration + 1.0);
    struct Case {
        double time;
        int expectedFrame;  // -1: no picture
    };
    for (const Case& c : {Case{0.5, -1}, Case{1.5, 15}, Case{0.0, -1}, Case{1.0, 0}, Case{3.9, 87}}) {
        SCOPED_TRACE(c.time);
        EXPECT_EQ(seekAndWait(*player, watch, c.time), c.expectedFrame);
    }
    // Playing from before the offset: nothing, then the file from its first frame.
    player->seek(0.8);
    ASSERT_TRUE(waitUntil([&] { return player->currentFrame().isNull(); }));
    const size_t from = watch.shown.size();
    player->setRate(1.0, 0.8, hostTimeSeconds());
    ASSERT_TRUE(waitUntil([&] { return player->currentTime() > 1.5; }));
    player->pause();
    std::vector<int> played(watch.shown.begin() + long(from), watch.shown.end());
    ASSERT_FALSE(played.empty());
    EXPECT_LE(played.front(), 3);
    EXPECT_GE(played.back(), 12);
}

TEST_F(MediaPlayerTest, CameraPlayerOnTheScreensClockStaysInStepThroughSeeksAndOutlivesItsOwnEnd) {
    writeMovie(dir_ / "camera.mov", {1.5, {}});
    Watch screenWatch, cameraWatch;
    auto screen = openPlayer(screenWatch);
    auto camera = MediaPlayer::create({false, screen->clock()});
    ASSERT_EQ(camera->clock(), screen->clock());
    cameraWatch.attach(*camera);
    camera->open(dir_ / "camera.mov");
    ASSERT_TRUE(waitUntil([&] { return cameraWatch.loaded == 1 && cameraWatch.frames >= 1; }));
    camera->setStartOffset(0.5);

    // Both start together, as the editor starts them.
    const double start = hostTimeSeconds() + 0.05;
    screen->setRate(1.0, 0.0, start);
    camera->setRate(1.0, 0.0, start);
    ASSERT_TRUE(waitUntil([&] { return screen->currentTime() > 0.8; }));

    // A skip while playing: the clock waits at the target until both have their frame;
    // neither shows anything from before the target afterwards.
    const size_t screenFrom = screenWatch.shown.size(), cameraFrom = cameraWatch.shown.size();
    screen->seek(1.2);
    camera->seek(1.2);
    EXPECT_DOUBLE_EQ(screen->currentTime(), 1.2);
    EXPECT_DOUBLE_EQ(camera->currentTime(), 1.2);
    ASSERT_TRUE(
        waitUntil([&] { return screenWatch.shown.size() > screenFrom && cameraWatch.shown.size() > cameraFrom; }));
    EXPECT_EQ(screenWatch.shown[screenFrom], 36);
    EXPECT_EQ(cameraWatch.shown[cameraFrom], 21);
    ASSERT_TRUE(waitUntil([&] { return screen->currentTime() > 1.5; }));
    for (size_t i = screenFrom; i < screenWatch.shown.size(); ++i) EXPECT_GE(screenWatch.shown[i], 36);
    for (size_t i = cameraFrom; i < cameraWatch.shown.size(); ++i) EXPECT_GE(cameraWatch.shown[i], 21);

    // The camera ends at 2.0 s: its last frame stays and the screen plays on to its end.
    ASSERT_TRUE(waitUntil([&] { return screenWatch.ended == 1; }));
    EXPECT_EQ(frameIndex(camera->currentFrame()), 44);
    EXPECT_EQ(frameIndex(screen->currentFrame()), 89);
    EXPECT_EQ(screen->rate(), 0.0);
    EXPECT_EQ(camera->rate(), 0.0);
    EXPECT_EQ(cameraWatch.ended, 1);
}

TEST_F(MediaPlayerTest, PlayersCanGoAtAnyMoment) {
    // Mid-open, mid-seek, mid-play, with posted work still queued: threads are
    // joined and nothing arrives for the dead player.
    for (int moment = 0; moment < 4; ++moment) {
        SCOPED_TRACE(moment);
        Watch watch;
        auto player = MediaPlayer::create({});
        watch.attach(*player);
        player->open(dir_ / "video.mov");
        if (moment >= 1) {
            ASSERT_TRUE(waitUntil([&] { return watch.frames >= 1; }));
            player->seek(2.2);
        }
        if (moment >= 2) {
            player->setRate(1.0, 2.2, hostTimeSeconds());
            waitUntil([&] { return player->currentTime() > 2.4; });
        }
        if (moment == 3) {
            player->seek(0.3);  // a seek under way while playing holds the clock
        }
        player.reset();
        QCoreApplication::processEvents();
    }
}

// The length the file's index gives comes with the first picture; where the
// pictures really end is checked after, between seeks: a movie damaged before the
// end of what its index holds shortens to the damage then, and tells why.
TEST_F(MediaPlayerTest, TheEndIsCheckedAfterTheLoadAndShortensADamagedMovie) {
    const fs::path file = dir_ / "damaged.mov";
    using Movie = export_test::DamagedMovie;
    const double damagedFrom = export_test::writeDamagedMovie(
        file, Movie{"", Movie::Damage::garbageAcrossFragmentHeader, Movie::Outcome::readsToTheDamage, ""});
    for (const bool checks : {true, false}) {
        SCOPED_TRACE(checks ? "checked" : "not checked");
        Watch watch;
        int checked = 0;
        MediaPlayer::Options options;
        options.playsAudio = false;
        options.checksVideoEnd = checks;
        auto player = MediaPlayer::create(options);
        watch.attach(*player);
        QObject::connect(player.get(), &MediaPlayer::videoEndChecked, [&] { ++checked; });
        player->open(file);
        ASSERT_TRUE(waitUntil([&] { return watch.loaded == 1 && watch.frames >= 1; }));
        EXPECT_EQ(frameIndex(player->currentFrame()), 0);
        EXPECT_EQ(seekAndWait(*player, watch, 1.0), 30);
        if (!checks) {
            EXPECT_FALSE(player->videoEnd());
            EXPECT_DOUBLE_EQ(player->duration(), watch.loadedDuration);
            continue;
        }
        ASSERT_TRUE(waitUntil([&] { return checked == 1; }));
        ASSERT_TRUE(player->videoEnd());
        EXPECT_EQ(player->videoEnd()->stop, ReadableVideoEnd::Stop::damaged);
        EXPECT_DOUBLE_EQ(player->duration(), player->videoEnd()->seconds);
        EXPECT_LT(player->duration(), watch.loadedDuration);
        EXPECT_LE(player->duration(), damagedFrom + 0.01);
        EXPECT_GE(player->duration(), damagedFrom - 0.35);
    }
}
