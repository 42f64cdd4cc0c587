// Plays a recording as the editor does and times the player's seeks.
//
//   player_bench [--keep DIR]
//
// Makes 20 s of 1080p60 HEVC with a tone, written with the screen capture's
// writer settings (captureWriterSettings: encoder preset, bit rate, key frame
// interval, fragments, no reordered pictures), whose frames carry
// their own number and a moving block. Then:
// - plays 10 s, painting every published frame at 1600×900 on the main thread:
//   frames_due (frames whose time came), frames_presented, frames_dropped and
//   realtime_ratio (presented ÷ due);
// - makes 40 seeded seeks while paused, each to one frame's exact time, timed
//   from seek() to the frameChanged that shows that frame: seek_p95_ms and
//   seek_median_ms, against reader_seek_median_ms, the same seeks through
//   MediaReader::frameAt alone (the floor).
// Output: one "name: value" line per figure, seek_median_ms last.

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>

extern "C" {
#include <libavutil/log.h>
}

#include "../tests/platform/media_test_patterns.h"
#include "bench_work_folder.h"
#include "platform/host_clock.h"
#include "platform/media/media_player.h"
#include "platform/media/media_reader.h"
#include "platform/media/media_writer.h"
#include "recording/capture_writer_settings.h"
#include "recording/screen_capture_service.h"

namespace fs = std::filesystem;

namespace {

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
constexpr int kFps = 60;
constexpr int kSeconds = 20;
constexpr int kAudioRate = 48000;

// Frame k: its number in the top quarter, a grey ramp below with a block moving
// across it and changing shade.
void paintFrame(std::vector<uint8_t>& pixels, int k) {
    media_test::paintIndexPattern(pixels.data(), kWidth * 4, kWidth, kHeight / 4, k);
    const int blockX = (k * 24) % (kWidth - 240);
    for (int y = kHeight / 4; y < kHeight; ++y) {
        uint8_t* row = pixels.data() + size_t(y) * kWidth * 4;
        for (int x = 0; x < kWidth; ++x) {
            const bool inBlock = x >= blockX && x < blockX + 240 && y >= 500 && y < 740;
            const uint8_t v = inBlock ? uint8_t(40 + (k * 7) % 200) : uint8_t(60 + (x + y) / 24);
            row[x * 4 + 0] = v;
            row[x * 4 + 1] = inBlock ? uint8_t(255 - v) : v;
            row[x * 4 + 2] = v;
            row[x * 4 + 3] = 255;
        }
    }
}

bool makeRecording(const fs::path& file) {
    const CaptureWriterSettings settings =
        captureWriterSettings(kWidth, kHeight, kFps, CaptureEncoding{VideoCodec::hevc, "ultrafast"});
    auto created = MediaWriter::create(file, settings.fileType, settings.writerOptions);
    if (!created) {
        std::fprintf(stderr, "%s\n", created.error().message.c_str());
        return false;
    }
    MediaWriter& writer = **created;
    VideoInputSettings video = settings.video;
    video.queueCapacity = 16;
    auto input = writer.addVideoInput(video);
    auto audio = writer.addAudioInput({kAudioRate, 1, 128'000});
    if (!input || !audio || !writer.startWriting()) {
        std::fprintf(stderr, "could not start the bench recording\n");
        return false;
    }
    writer.startSession(0);
    std::vector<float> tone(size_t(kSeconds) * kAudioRate);
    for (size_t i = 0; i < tone.size(); ++i) {
        tone[i] = 0.3f * float(std::sin(2 * M_PI * 440 * double(i) / kAudioRate));
    }
    for (size_t at = 0; at < tone.size(); at += 1024) {
        const int n = int(std::min<size_t>(1024, tone.size() - at));
        writer.appendAudioSamples(*audio, tone.data() + at, n, AudioSampleFormat::float32, kAudioRate, 1,
                                  double(at) / kAudioRate);
    }
    std::vector<uint8_t> pixels(size_t(kWidth) * kHeight * 4);
    for (int k = 0; k < kSeconds * kFps; ++k) {
        paintFrame(pixels, k);
        while (!writer.waitUntilReady(*input, 100)) {
        }
        if (!writer.appendPixelBuffer(*input, pixels.data(), kWidth * 4, kWidth, kHeight, double(k) / kFps)) {
            std::fprintf(stderr, "frame %d was not taken\n", k);
            return false;
        }
    }
    auto finished = writer.finishWriting();
    if (!finished) {
        std::fprintf(stderr, "%s\n", finished.error().message.c_str());
        return false;
    }
    return true;
}

int frameIndex(const QImage& image) {
    if (image.isNull()) {
        return -1;
    }
    return media_test::readIndexPattern(image.constBits(), int(image.bytesPerLine()), 0, 0, image.width(),
                                        image.height() / 4);
}

template <typename Done>
bool runUntil(Done done, double timeoutSeconds) {
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > timeoutSeconds * 1000) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    }
    return true;
}

double percentile(std::vector<double> values, double p) {
    if (values.empty()) {
        return 0;
    }
    std::sort(values.begin(), values.end());
    const size_t index = std::min(values.size() - 1, size_t(std::ceil(p * double(values.size()))) - 1);
    return values[index];
}

}  // namespace

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QGuiApplication app(argc, argv);
    av_log_set_level(AV_LOG_ERROR);
    fs::path dir;
    bool keep = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--keep") == 0 && i + 1 < argc) {
            dir = argv[++i];
            keep = true;
        }
    }
    if (dir.empty()) {
        dir = freshWorkFolder("ostraval_player_bench");
    }
    fs::create_directories(dir);
    const fs::path file = dir / "video.mov";
    if (!fs::exists(file) && !makeRecording(file)) {
        return 1;
    }

    auto player = MediaPlayer::create({});
    bool loaded = false;
    int presented = 0;
    QImage canvas(1600, 900, QImage::Format_RGB32);
    QPainter painter(&canvas);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    QObject::connect(player.get(), &MediaPlayer::loaded, [&] { loaded = true; });
    QObject::connect(player.get(), &MediaPlayer::failed, [&](MediaError e) {
        std::fprintf(stderr, "%s\n", e.message.c_str());
        std::exit(1);
    });
    QObject::connect(player.get(), &MediaPlayer::frameChanged, [&] {
        ++presented;
        painter.drawImage(QRect(0, 0, 1600, 900), player->currentFrame());
    });
    player->open(file);
    if (!runUntil([&] { return loaded && presented > 0; }, 30)) {
        std::fprintf(stderr, "the player did not load\n");
        return 1;
    }

    // Playback: 10 s from 2 s on.
    constexpr double kFrom = 2.0, kPlaySeconds = 10.0;
    player->seek(kFrom);
    runUntil([&] { return frameIndex(player->currentFrame()) == int(kFrom * kFps); }, 10);
    presented = 0;
    const int droppedBefore = player->droppedFrameCount();
    player->setRate(1.0, kFrom, hostTimeSeconds() + 0.05);
    runUntil([&] { return player->currentTime() >= kFrom + kPlaySeconds; }, kPlaySeconds + 30);
    player->pause();
    // The seeks below present frames too: count only those of the playback.
    const int presentedPlaying = presented;
    const int due = int(kPlaySeconds * kFps);
    const int dropped = player->droppedFrameCount() - droppedBefore;

    // Seeks while paused, to exact frame times.
    std::mt19937 random(2026);
    std::uniform_int_distribution<int> anyFrame(0, kSeconds * kFps - 1);
    std::vector<int> targets(40);
    for (int& t : targets) {
        t = anyFrame(random);
    }
    std::vector<double> seekMs;
    for (int k : targets) {
        const double t = double(k) / kFps;
        QElapsedTimer timer;
        timer.start();
        player->seek(t);
        if (!runUntil([&] { return frameIndex(player->currentFrame()) == k; }, 10)) {
            std::fprintf(stderr, "seek to frame %d showed frame %d\n", k, frameIndex(player->currentFrame()));
            return 1;
        }
        seekMs.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    player.reset();

    std::vector<double> readerMs;
    {
        auto reader = MediaReader::open(file);
        if (!reader) {
            return 1;
        }
        for (int k : targets) {
            QElapsedTimer timer;
            timer.start();
            auto frame = (*reader)->frameAt(double(k) / kFps, kWidth, kHeight, PixelFormat::bgra);
            readerMs.push_back(double(timer.nsecsElapsed()) / 1e6);
            if (!frame) {
                return 1;
            }
        }
    }
    if (!keep) {
        fs::remove_all(dir);
    }

    std::printf("frames_due: %d\n", due);
    std::printf("frames_presented: %d\n", presentedPlaying);
    std::printf("frames_dropped: %d\n", dropped);
    std::printf("realtime_ratio: %.3f\n", double(std::min(presentedPlaying, due)) / due);
    std::printf("reader_seek_median_ms: %.1f\n", percentile(readerMs, 0.5));
    std::printf("seek_p95_ms: %.1f\n", percentile(seekMs, 0.95));
    std::printf("seek_median_ms: %.1f\n", percentile(seekMs, 0.5));
    return 0;
}
