// The player's sound, heard at the test sound server's null sink (its monitor
// is recorded), and the player without a sound server.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <QProcess>

#include "platform/audio/pulse_connection.h"
#include "platform/audio/pulse_record_stream.h"
#include "platform/host_clock.h"
#include "platform/media/media_player.h"
#include "player_fixture.h"
#include "../support/temporary_folder.h"

using namespace player_test;

namespace {

class PlayerSoundTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        qtTestApp();
        folder_.emplace("ostraval_player_sound");
        dir_ = folder_->path();
        ASSERT_FALSE(dir_.empty()) << folder_->error();
        // The first burst well in: the test server's null sink may take up to a
        // second or two to start taking sound, and the sound due meanwhile is skipped.
        writeMovie(dir_ / "video.mov", {4.0, {2.2, 3.2}});
    }
    static void TearDownTestSuite() { folder_.reset(); }
    static std::optional<TemporaryFolder> folder_;
    static fs::path dir_;
};
std::optional<TemporaryFolder> PlayerSoundTest::folder_;
fs::path PlayerSoundTest::dir_;

// Loudness of the sink's output in 10 ms windows, stamped with their place in the
// monitor's stream: the sink plays without a break, so its samples count its time
// exactly, however late a busy machine hands the buffers over.
struct SinkRecorder {
    std::mutex mutex;
    std::vector<std::pair<double, double>> windows;  // (seconds into the stream, rms)
    std::int64_t framesTaken = 0;

    void take(AudioBuffer&& buffer) {
        const int ch = buffer.format.channelCount;
        std::vector<float> samples(size_t(buffer.frameCount) * ch);
        for (size_t i = 0; i < samples.size(); ++i) {
            if (buffer.format.sampleFormat == PcmFormat::float32) {
                std::memcpy(&samples[i], buffer.bytes.data() + i * 4, 4);
            } else {
                int16_t v = 0;
                std::memcpy(&v, buffer.bytes.data() + i * 2, 2);
                samples[i] = float(v) / 32768.0f;
            }
        }
        const int per = buffer.format.sampleRateHz / 100;
        std::lock_guard lock(mutex);
        for (int start = 0; start + per <= buffer.frameCount; start += per) {
            double sum = 0;
            for (int i = start; i < start + per; ++i) {
                sum += double(samples[size_t(i) * ch]) * samples[size_t(i) * ch];
            }
            windows.emplace_back(double(framesTaken + start) / buffer.format.sampleRateHz, std::sqrt(sum / per));
        }
        framesTaken += buffer.frameCount;
    }

    // Times at which the loudness rises past `level` after a quiet stretch. A rise
    // within half a second of the last onset is the same 0.2 s burst, broken by a
    // dropout on a busy machine, not a burst of its own.
    std::vector<double> onsets(double level) {
        std::lock_guard lock(mutex);
        std::vector<double> result;
        bool loud = false;
        for (const auto& [time, rms] : windows) {
            if (!loud && rms > level && (result.empty() || time - result.back() > 0.5)) {
                result.push_back(time);
            }
            loud = rms > level / 2 ? (loud || rms > level) : false;
        }
        return result;
    }
};

// A null sink of the test's own, made the default for new streams through
// PULSE_SINK: other tests run in parallel and play into the shared sink.
class PrivateSink {
public:
    PrivateSink() : name_("player_sound_" + std::to_string(::getpid())) {
        QProcess pactl;
        pactl.start("pactl", {"load-module", "module-null-sink", QString::fromStdString("sink_name=" + name_)});
        if (!pactl.waitForFinished(10000) || pactl.exitCode() != 0) return;
        module_ = pactl.readAllStandardOutput().trimmed();
        ::setenv("PULSE_SINK", name_.c_str(), 1);
    }
    ~PrivateSink() {
        ::unsetenv("PULSE_SINK");
        if (!module_.isEmpty()) QProcess::execute("pactl", {"unload-module", QString::fromUtf8(module_)});
    }
    bool ok() const { return !module_.isEmpty(); }
    std::string monitor() const { return name_ + ".monitor"; }

private:
    std::string name_;
    QByteArray module_;
};

}  // namespace

TEST_F(PlayerSoundTest, ToneBurstsReachTheSinkAsFarApartAsInTheFile) {
    if (!PulseConnection::connect("Ostraval test probe")) {
        GTEST_SKIP() << "no sound server (run under scripts/with-test-display)";
    }
    PrivateSink sink;
    ASSERT_TRUE(sink.ok()) << "pactl could not load a null sink";
    SinkRecorder recorder;
    auto recording = PulseRecordStream::open(sink.monitor(), [&](AudioBuffer&& b) { recorder.take(std::move(b)); });
    ASSERT_TRUE(recording.ok()) << recording.error();

    auto player = MediaPlayer::create({true, nullptr});
    int ended = 0;
    QObject::connect(player.get(), &MediaPlayer::playedToEnd, [&] { ++ended; });
    bool loaded = false;
    QObject::connect(player.get(), &MediaPlayer::loaded, [&] { loaded = true; });
    player->open(dir_ / "video.mov");
    ASSERT_TRUE(waitUntil([&] { return loaded; }));
    // A seek under way and a pause before: the sound starts where playback does.
    player->seek(0.3);
    player->setRate(1.0, 0.3, hostTimeSeconds() + 0.05);
    ASSERT_TRUE(waitUntil([&] { return ended == 1; }));
    // The monitor may deliver late: wait for both bursts to be recorded.
    ASSERT_TRUE(waitUntil([&] { return recorder.onsets(0.1).size() >= 2; }, std::chrono::seconds(10)))
        << "no tone reached the sink";
    (*recording)->stop();

    const auto onsets = recorder.onsets(0.1);
    ASSERT_EQ(onsets.size(), 2u);
    EXPECT_NEAR(onsets[1] - onsets[0], 1.0, 0.3);
}

TEST_F(PlayerSoundTest, WithoutASoundServerVideoPlaysAndStderrSaysSo) {
    const char* old = std::getenv("PULSE_SERVER");
    const std::string saved = old ? old : "";
    setenv("PULSE_SERVER", ("unix:" + (dir_ / "no-server-here").string()).c_str(), 1);
    testing::internal::CaptureStderr();
    {
        auto player = MediaPlayer::create({true, nullptr});
        std::vector<int> shown;
        int ended = 0;
        QObject::connect(player.get(), &MediaPlayer::frameChanged,
                         [&] { shown.push_back(frameIndex(player->currentFrame())); });
        QObject::connect(player.get(), &MediaPlayer::playedToEnd, [&] { ++ended; });
        player->open(dir_ / "video.mov");
        ASSERT_TRUE(waitUntil([&] { return !shown.empty(); }));
        player->seek(3.0);
        player->setRate(1.0, 3.0, hostTimeSeconds());
        ASSERT_TRUE(waitUntil([&] { return ended == 1; }));
        EXPECT_EQ(shown.back(), 119);
    }
    const std::string err = testing::internal::GetCapturedStderr();
    if (old) {
        setenv("PULSE_SERVER", saved.c_str(), 1);
    } else {
        unsetenv("PULSE_SERVER");
    }
    EXPECT_NE(err.find("playing without sound"), std::string::npos) << err;
}
