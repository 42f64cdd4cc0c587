// Opens a recording in the editor and times how soon the editor has the screen's
// first picture and its length: a generated 1080p60 recording with a tone and a
// camera (bench_recording.h), written once in HEVC and once in H.264 with the
// capture's writer settings.
//
//   open_bench [--seconds N] [--runs N] [--keep DIR]
//
// Each run opens a fresh editor on the recording (real players) and waits for the
// screen's first picture (first_picture_ms) and its length (length_ms), then for
// both players to know where their pictures end (end_checked_ms). The floor: the
// same opens with players that do not check the end (MediaPlayer::Options::
// checksVideoEnd off), taken in turns with the others in the same run (each first
// every other time), after one unmeasured open of each that brings the files into
// the page cache. Medians over the runs; *_ratio is checked ÷ floor. Output:
// "name: value" lines per codec.

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <QApplication>
#include <QElapsedTimer>

extern "C" {
#include <libavutil/log.h>
}

#include "bench_recording.h"
#include "bench_work_folder.h"
#include "editor/editor_view_model.h"
#include "recording/capture_writer_settings.h"
#include "bench_median.h"

namespace fs = std::filesystem;

namespace {

struct OpenTimes {
    double firstPictureMs = 0;
    double lengthMs = 0;
    double endCheckedMs = 0;
};

bool runUntil(const std::function<bool()>& done, double timeoutSeconds) {
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > timeoutSeconds * 1000) return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 1);
    }
    return true;
}

// One open of the editor on `folder`; its players check where the pictures end
// when `checksEnd`.
OpenTimes openOnce(const fs::path& folder, bool checksEnd) {
    OpenTimes times;
    QElapsedTimer timer;
    timer.start();
    auto elapsedMs = [&] { return double(timer.nsecsElapsed()) / 1e6; };
    auto model = std::make_unique<EditorViewModel>(folder, [checksEnd](const MediaPlayer::Options& options) {
        MediaPlayer::Options chosen = options;
        chosen.checksVideoEnd = checksEnd;
        return MediaPlayer::create(chosen);
    });
    MediaPlayer* screen = model->player();
    MediaPlayer* camera = model->cameraPlayer();
    bool hasPicture = false;
    bool hasLength = false;
    const bool done = runUntil(
        [&] {
            if (!hasPicture && !screen->currentFrame().isNull()) {
                hasPicture = true;
                times.firstPictureMs = elapsedMs();
            }
            if (!hasLength && model->duration() > 0) {
                hasLength = true;
                times.lengthMs = elapsedMs();
            }
            return hasPicture && hasLength;
        },
        60);
    if (!done) bench_recording::fail("the editor showed no picture or no length");
    if (checksEnd) {
        if (!runUntil([&] { return screen->videoEnd() && (!camera || camera->videoEnd()); }, 60))
            bench_recording::fail("the players did not check where the pictures end");
        times.endCheckedMs = elapsedMs();
    }
    model.reset();
    QCoreApplication::processEvents();
    return times;
}

void measure(const char* name, const fs::path& folder, int runs) {
    openOnce(folder, true);
    openOnce(folder, false);
    std::vector<double> picture, length, checked, floorPicture, floorLength;
    for (int i = 0; i < runs; ++i) {
        // In turns, each first every other time: neither gains from going second.
        OpenTimes withCheck, floor;
        if (i % 2 == 0) {
            withCheck = openOnce(folder, true);
            floor = openOnce(folder, false);
        } else {
            floor = openOnce(folder, false);
            withCheck = openOnce(folder, true);
        }
        picture.push_back(withCheck.firstPictureMs);
        length.push_back(withCheck.lengthMs);
        checked.push_back(withCheck.endCheckedMs);
        floorPicture.push_back(floor.firstPictureMs);
        floorLength.push_back(floor.lengthMs);
    }
    std::printf("%s_floor_first_picture_ms: %.1f\n", name, median(floorPicture));
    std::printf("%s_floor_length_ms: %.1f\n", name, median(floorLength));
    std::printf("%s_first_picture_ms: %.1f\n", name, median(picture));
    std::printf("%s_length_ms: %.1f\n", name, median(length));
    std::printf("%s_end_checked_ms: %.1f\n", name, median(checked));
    std::printf("%s_first_picture_ratio: %.2f\n", name, median(picture) / std::max(1e-3, median(floorPicture)));
    std::printf("%s_length_ratio: %.2f\n", name, median(length) / std::max(1e-3, median(floorLength)));
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
    double seconds = 120;
    int runs = 5;
    fs::path keepDir;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--seconds" && i + 1 < argc) {
            seconds = std::atof(argv[++i]);
        } else if (arg == "--runs" && i + 1 < argc) {
            runs = std::max(1, std::atoi(argv[++i]));
        } else if (arg == "--keep" && i + 1 < argc) {
            keepDir = argv[++i];
        } else {
            bench_recording::fail("usage: open_bench [--seconds N] [--runs N] [--keep DIR]");
        }
    }
    const fs::path work = freshWorkFolder("ostraval_open_bench");
    // The editor saves its settings next to the recordings: a home of the bench's own.
    setenv("HOME", work.c_str(), 1);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    av_log_set_level(AV_LOG_FATAL);
    const fs::path recordings = keepDir.empty() ? work : keepDir;
    const struct {
        const char* name;
        CaptureEncoding encoding;
    } codecs[] = {{"hevc", kHevcCaptureEncoding}, {"h264", kH264CaptureEncoding}};
    std::printf("seconds: %.0f\n", seconds);
    std::printf("runs: %d\n", runs);
    for (const auto& codec : codecs) {
        const fs::path folder = recordings / (std::string(codec.name) + "_" + std::to_string(int(seconds)) + "s");
        if (!fs::exists(folder / "video.mov")) bench_recording::generateRecording(folder, seconds, codec.encoding);
        measure(codec.name, folder, runs);
    }
    fs::remove_all(work);
    return 0;
}
