// How much of a recording a kill loses. Records the X display through the
// recording controller with the microphone (as recording_road_bench does) and
// measures it two ways:
//
// - trailing: while recording, video.mov is polled; each poll mends a copy of it
//   as the library mends a killed take (cut to its last whole fragment) and reads
//   its length. The trailing is how far that length is behind the clock (the time
//   since the session started): what a kill at that moment would lose. Reported
//   over the polls from the first second on, and over those from the first whole
//   fragment on (first_fragment_s: when that reached the disk).
// - kills (--kills N): the bench runs itself as a child that records until it is
//   killed with SIGKILL at a random moment 1–6 s after its session started; the
//   library then mends the take, and the loss is the time from the session's start
//   to the kill less the length the mended take is listed with.
//
//   kill_loss_bench [--seconds N] [--kills N] [--load N]
//
// --load N keeps N threads busy beside the recording (a loaded machine); run it
// under bench/on-cores to confine it. Needs a display and a sound server
// (scripts/with-test-display gives both). Output: one "name: value" line per figure.

#include <QApplication>
#include <QElapsedTimer>
#include <QProcess>

#include <signal.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <numeric>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "app/library/recording_folders.h"
#include "model/recordings_folder.h"
#include "platform/host_clock.h"
#include "platform/media/media_reader.h"
#include "platform/media/movie_fragments.h"
#include "recording/audio_capture_service.h"
#include "recording/recording_view_model.h"
#include "recording/screen_capture_service.h"
// Xlib's macros must follow the Qt headers above.
#include "../tests/support/cpu_load.h"
#include "moving_content.h"
#include "../tests/platform/whole_fragments.h"
#include "bench_median.h"
#include "bench_work_folder.h"

namespace fs = std::filesystem;

namespace {

void runUntil(const std::function<bool()>& done, double seconds) {
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < seconds * 1000) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

struct Recorder {
    fs::path recordings;
    RecordingViewModel viewModel;
    std::optional<MovingContent> content;

    static RecordingEnvironment environment(const fs::path& recordings, const char* argv0) {
        RecordingEnvironment environment = RecordingEnvironment::system();
        environment.availableCameras = [] { return std::vector<CameraDevice>{}; };
        environment.createRecordingDirectory = [recordings] {
            return createRecordingDirectory(recordings, std::chrono::system_clock::now());
        };
        const fs::path helper = fs::path(argv0).parent_path() / "ZumiKeys";
        if (fs::exists(helper)) environment.helperPath = helper.string();
        return environment;
    }

    Recorder(const fs::path& folder, const char* argv0) : recordings(folder), viewModel(environment(folder, argv0)) {}

    // Refreshes, warms the microphone up, starts; the session's start on the host
    // clock, or none when the recording did not start.
    std::optional<double> start(bool& withMicrophone) {
        bool refreshed = false;
        QObject::connect(&viewModel, &RecordingViewModel::refreshFinished, [&] { refreshed = true; });
        viewModel.refreshSources();
        runUntil([&] { return refreshed; }, 60);
        if (viewModel.availableDisplays().empty()) return std::nullopt;
        runUntil(
            [&] {
                return viewModel.controller().audioWarmUpService() &&
                       viewModel.controller().audioWarmUpService()->state() == AudioCaptureService::State::ready;
            },
            5);
        withMicrophone = viewModel.controller().audioWarmUpService() != nullptr;
        content.emplace(viewModel.availableDisplays().front());
        bool started = false;
        viewModel.startRecording([&] { started = true; });
        runUntil([&] { return started; }, 60);
        if (!viewModel.isRecording()) return std::nullopt;
        std::optional<double> sessionStart;
        runUntil(
            [&] {
                sessionStart = viewModel.controller().screenCaptureService()->sessionStartTime();
                return sessionStart.has_value();
            },
            30);
        return sessionStart;
    }

    fs::path movie() const {
        for (const auto& entry : fs::directory_iterator(recordings)) return entry.path() / "video.mov";
        return {};
    }
};

// The child of --kills: records until killed, saying when its session started.
int runChild(const fs::path& folder, const char* argv0) {
    Recorder recorder(folder, argv0);
    bool withMicrophone = false;
    const std::optional<double> sessionStart = recorder.start(withMicrophone);
    if (!sessionStart) return 1;
    std::printf("session %.6f %d\n", *sessionStart, withMicrophone ? 1 : 0);
    std::fflush(stdout);
    runUntil([] { return false; }, 600);
    return 0;
}

int measureTrailing(double seconds, const char* argv0) {
    const fs::path recordings = freshWorkFolder("ostraval_kill_loss_bench");
    std::vector<double> trailing;
    std::vector<double> steady;  // from the first whole fragment on
    double firstFragmentSeconds = -1;
    bool withMicrophone = false;
    {
        Recorder recorder(recordings, argv0);
        const std::optional<double> sessionStart = recorder.start(withMicrophone);
        if (!sessionStart) {
            std::fprintf(stderr, "kill_loss_bench: the recording did not start\n");
            return 1;
        }
        const fs::path movie = recorder.movie();
        runUntil(
            [&] {
                const double now = hostTimeSeconds() - *sessionStart;
                const double held = wholeFragmentsSeconds(movie);
                if (held > 0 && firstFragmentSeconds < 0) firstFragmentSeconds = now;
                // Polls before the first whole fragment count from the first second on.
                if (now >= 1.0) trailing.push_back(now - held);
                if (firstFragmentSeconds >= 0) steady.push_back(now - held);
                runUntil([] { return false; }, 0.05);
                return now >= seconds;
            },
            seconds + 60);
        bool stopped = false;
        recorder.viewModel.stopRecording([&](std::optional<fs::path>) { stopped = true; });
        runUntil([&] { return stopped; }, 60);
    }
    fs::remove_all(recordings);
    const double mean = trailing.empty() ? 0 : std::accumulate(trailing.begin(), trailing.end(), 0.0) / trailing.size();
    std::printf("microphone: %d\n", withMicrophone ? 1 : 0);
    std::printf("polls: %zu\n", trailing.size());
    std::printf("first_fragment_s: %.2f\n", firstFragmentSeconds);
    std::printf("trailing_mean_s: %.2f\n", mean);
    std::printf("trailing_median_s: %.2f\n", median(trailing));
    std::printf("trailing_max_s: %.2f\n", trailing.empty() ? 0 : *std::max_element(trailing.begin(), trailing.end()));
    const double steadyMean = steady.empty() ? 0 : std::accumulate(steady.begin(), steady.end(), 0.0) / steady.size();
    std::printf("trailing_after_first_fragment_mean_s: %.2f\n", steadyMean);
    std::printf("trailing_after_first_fragment_max_s: %.2f\n",
                steady.empty() ? 0 : *std::max_element(steady.begin(), steady.end()));
    return 0;
}

int measureKills(int kills) {
    const fs::path root = freshWorkFolder("ostraval_kill_loss_bench");
    std::mt19937 random(std::random_device{}());
    std::uniform_real_distribution<double> moment(1.0, 6.0);
    std::vector<double> losses;
    int empty = 0;
    int microphones = 0;
    for (int k = 0; k < kills; ++k) {
        const fs::path recordings = root / std::to_string(k);
        fs::create_directories(recordings);
        QProcess child;
        child.start(QString::fromStdString(fs::read_symlink("/proc/self/exe").string()),
                    {"--child", QString::fromStdString(recordings.string())});
        QByteArray said;
        runUntil(
            [&] {
                child.waitForReadyRead(20);
                said += child.readAllStandardOutput();
                return said.contains('\n') || child.state() == QProcess::NotRunning;
            },
            120);
        double sessionStart = 0;
        int microphone = 0;
        if (std::sscanf(said.constData(), "session %lf %d", &sessionStart, &microphone) != 2) {
            std::fprintf(stderr, "kill_loss_bench: the child did not record: %s\n", said.constData());
            child.kill();
            child.waitForFinished(30'000);
            return 1;
        }
        microphones += microphone;
        const double at = moment(random);
        while (hostTimeSeconds() < sessionStart + at) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        const double killedAt = hostTimeSeconds();
        ::kill(static_cast<pid_t>(child.processId()), SIGKILL);
        child.waitForFinished(30'000);
        const std::vector<ListedRecording> listed = listRecordingFolders(recordings);
        const double duration = listed.empty() ? 0 : listed.front().duration;
        if (listed.empty()) ++empty;
        const double loss = (killedAt - sessionStart) - duration;
        losses.push_back(loss);
        std::printf("kill_%d_at_s: %.2f lost_s: %.2f\n", k, killedAt - sessionStart, loss);
        std::fflush(stdout);
        fs::remove_all(recordings);
    }
    fs::remove_all(root);
    std::printf("kills: %d\n", kills);
    std::printf("kills_with_microphone: %d\n", microphones);
    std::printf("kills_without_take: %d\n", empty);
    std::printf("loss_median_s: %.2f\n", median(losses));
    std::printf("loss_max_s: %.2f\n", losses.empty() ? 0 : *std::max_element(losses.begin(), losses.end()));
    std::printf("loss_over_1s: %ld\n", std::count_if(losses.begin(), losses.end(), [](double l) { return l > 1.0; }));
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    double seconds = 10;
    int kills = 0;
    int load = 0;
    std::optional<fs::path> childFolder;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--seconds") && i + 1 < argc) {
            seconds = std::atof(argv[++i]);
        } else if (!std::strcmp(argv[i], "--kills") && i + 1 < argc) {
            kills = std::atoi(argv[++i]);
        } else if (!std::strcmp(argv[i], "--load") && i + 1 < argc) {
            load = std::atoi(argv[++i]);
        } else if (!std::strcmp(argv[i], "--child") && i + 1 < argc) {
            childFolder = argv[++i];
        } else {
            std::fprintf(stderr, "usage: %s [--seconds N] [--kills N] [--load N]\n", argv[0]);
            return 2;
        }
    }
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    if (childFolder) return runChild(*childFolder, argv[0]);
    const CpuLoad generator(load);
    std::printf("load_threads: %d\n", load);
    return kills > 0 ? measureKills(kills) : measureTrailing(seconds, argv[0]);
}
