// A recording whose process is killed: a child process records the test display
// for real with the microphone (screen only, with the generated camera, and
// beside threads that keep every usable CPU busy) and is killed with SIGKILL once
// its screen movie holds a few seconds on disk, or as soon as it holds its first
// whole fragment. The next listing of the library mends the folder and lists it
// with its true length (no less than the movie held before the kill, no more than
// the child recorded), with its sound; the editor opens it and it exports.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QProcess>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/library/recording_folders.h"
#include "editor/editor_view_model.h"
#include "export/video_export_service.h"
#include "model/recording_journal.h"
#include "model/recording_metadata.h"
#include "platform/media/media_reader.h"
#include "platform/media/movie_fragments.h"
#include "platform/usable_cpu_count.h"
#include "recording/audio_capture_service.h"
#include "recording/recording_view_model.h"
#include "shell_test_support.h"
// Xlib's macros must come after the Qt headers above.
#include "../model/temp_home.h"
#include "../support/cpu_load.h"
#include "../platform/whole_fragments.h"
#include "../recording/recording_test_support.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

constexpr const char* kFolderVariable = "OSTRAVAL_KILLED_RECORDING_FOLDER";
constexpr const char* kCameraVariable = "OSTRAVAL_KILLED_RECORDING_CAMERA";
constexpr double kRecordedSeconds = 4.0;
// What the screen movie must hold on disk before the kill. A loaded machine
// encodes behind the clock, so the kill waits for the file, not for the clock.
constexpr double kWrittenSeconds = 3.0;

struct KilledRecording {
    fs::path folder;
    double writtenBeforeKill = 0;  // what the movie held on disk just before the kill
    double secondsRecorded = 0;    // from the child's start to the kill, an upper bound
};

// Runs the child test below in a process of its own and kills it with SIGKILL
// once it says it has recorded kRecordedSeconds and its screen movie holds
// `written` seconds on disk (with `written` 0: once it says it recorded and the
// movie holds any whole fragment). Returns the folder it left.
std::optional<KilledRecording> recordAndKill(const fs::path& recordings, bool withCamera, double written) {
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(kFolderVariable, QString::fromStdString(recordings.string()));
    environment.insert(kCameraVariable, withCamera ? "1" : "0");
    child.setProcessEnvironment(environment);
    child.start(QString::fromStdString(fs::read_symlink("/proc/self/exe").string()),
                {"--gtest_also_run_disabled_tests", "--gtest_filter=KilledRecordingChild.DISABLED_RecordsUntilKilled"});
    const auto started = std::chrono::steady_clock::now();
    // Beside a load on every CPU, forking this sanitized process can take seconds.
    if (!child.waitForStarted(60'000)) {
        ADD_FAILURE() << "the child did not start: " << child.errorString().toStdString();
        return std::nullopt;
    }
    QByteArray said;
    waitUntil(
        [&] {
            child.waitForReadyRead(20);
            said += child.readAllStandardOutput();
            return said.contains(written > 0 ? "recorded\n" : "started\n") || child.state() == QProcess::NotRunning;
        },
        120s);
    std::vector<fs::path> folders;
    for (const auto& entry : fs::directory_iterator(recordings)) folders.push_back(entry.path());
    KilledRecording killed;
    if (folders.size() == 1) {
        killed.folder = folders.front();
        const fs::path movie = killed.folder / "video.mov";
        std::uintmax_t probedSize = 0;  // the movie is probed again only once it has grown
        waitUntil(
            [&] {
                std::error_code error;
                const std::uintmax_t size = fs::file_size(movie, error);
                if (!error && size != probedSize) {
                    probedSize = size;
                    killed.writtenBeforeKill = wholeFragmentsSeconds(movie);
                }
                return (written > 0 ? killed.writtenBeforeKill >= written : killed.writtenBeforeKill > 0) ||
                       child.state() == QProcess::NotRunning;
            },
            180s);
    }
    child.kill();  // SIGKILL: nothing of the child runs after it
    child.waitForFinished(30'000);
    killed.secondsRecorded = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    said += child.readAllStandardOutput();
    if (!said.contains(written > 0 ? "recorded\n" : "started\n")) {
        ADD_FAILURE() << "the child did not record: " << said.toStdString()
                      << child.readAllStandardError().toStdString();
        return std::nullopt;
    }
    if (folders.size() != 1) {
        ADD_FAILURE() << folders.size() << " recording folders";
        return std::nullopt;
    }
    if (killed.writtenBeforeKill < written || !(killed.writtenBeforeKill > 0)) {
        ADD_FAILURE() << "the screen movie held only " << killed.writtenBeforeKill << " s on disk";
        return std::nullopt;
    }
    return killed;
}

}  // namespace

// The child: records the test display until it is killed.
TEST(KilledRecordingChild, DISABLED_RecordsUntilKilled) {
    const char* folder = std::getenv(kFolderVariable);
    const char* camera = std::getenv(kCameraVariable);
    ASSERT_TRUE(folder && camera);
    qtTestApp();
    RecordingViewModel vm(recording_test::testEnvironment(folder));
    bool refreshed = false;
    QObject::connect(&vm, &RecordingViewModel::refreshFinished, [&] { refreshed = true; });
    vm.refreshSources();
    ASSERT_TRUE(waitUntil([&] { return refreshed; }, 60s));
    vm.setCameraEnabled(std::string(camera) == "1");
    // With the microphone: the recording takes it once its warm-up has opened it.
    ASSERT_TRUE(waitUntil(
        [&] {
            return vm.controller().audioWarmUpService() &&
                   vm.controller().audioWarmUpService()->state() == AudioCaptureService::State::ready;
        },
        60s))
        << "no microphone";
    bool started = false;
    vm.startRecording([&] { started = true; });
    ASSERT_TRUE(waitUntil([&] { return started; }, 60s) && vm.isRecording());
    std::printf("started\n");
    std::fflush(stdout);
    ASSERT_TRUE(waitUntil([&] { return vm.elapsedTime() >= kRecordedSeconds; }, 120s));
    std::printf("recorded\n");
    std::fflush(stdout);
    processEventsFor(600s);  // until the kill
}

TEST(KilledRecording, TheLibraryMendsItAndListsItsLengthTheEditorOpensItAndItExports) {
    if (qEnvironmentVariableIsEmpty("DISPLAY")) GTEST_SKIP() << "needs the test display";
    qtTestApp();
    TempHome home;  // the editor keeps the program's settings in the home's recordings folder
    struct Case {
        const char* name;
        bool withCamera;
        bool loaded;     // every usable CPU kept busy beside the recording
        double written;  // seconds the movie holds on disk at the kill; 0: its first fragment
    };
    const Case cases[] = {
        {"screen only", false, false, kWrittenSeconds},
        {"with the camera", true, false, kWrittenSeconds},
        {"on a loaded machine", false, true, kWrittenSeconds},
        {"on a loaded machine, at its first fragment", false, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const bool withCamera = c.withCamera;
        recording_test::RecordingsFolder recordings;
        std::optional<KilledRecording> killed;
        {
            const CpuLoad load(c.loaded ? usableCpuCount() : 0);  // a machine with no CPU to spare
            killed = recordAndKill(recordings.path(), withCamera, c.written);
        }
        ASSERT_TRUE(killed.has_value());
        const fs::path& folder = killed->folder;
        ASSERT_FALSE(fs::exists(folder / kRecordingMetadataFileName)) << "the kill left no metadata";
        ASSERT_TRUE(fs::exists(folder / kRecordingJournalFileName));

        testing::internal::CaptureStderr();
        const std::vector<ListedRecording> listed = listRecordingFolders(recordings.path());
        const std::string said = testing::internal::GetCapturedStderr();
        ASSERT_EQ(listed.size(), 1u);
        // Nothing the movie held before the kill is lost, and no length is made up.
        EXPECT_GE(listed[0].duration, killed->writtenBeforeKill - 0.05);
        EXPECT_LE(listed[0].duration, killed->secondsRecorded);
        EXPECT_NE(said.find("repaired the unfinished recording " + folder.string()), std::string::npos) << said;
        EXPECT_FALSE(fs::exists(folder / kRecordingJournalFileName));

        auto metadata = loadRecordingMetadata(folder);
        ASSERT_TRUE(metadata.ok()) << metadata.error();
        EXPECT_EQ(metadata->hasCameraRecording, withCamera);
        EXPECT_TRUE(metadata->hasAudioRecording) << "recorded with the microphone";
        EXPECT_GT(metadata->screenWidth, 0);
        EXPECT_GT(metadata->startDate, 0);
        for (size_t i = 0; i < metadata->cursorImageInfos.size(); ++i) {
            EXPECT_TRUE(fs::exists(folder / ("cursor_" + std::to_string(i) + ".png"))) << i;
        }
        for (const CursorEvent& event : metadata->cursorEvents) EXPECT_LE(event.timestamp, metadata->duration);
        // The mended video reads to its end without a damaged packet.
        auto reader = MediaReader::open(folder / "video.mov", {.decoderThreads = 2});
        ASSERT_TRUE(reader.ok()) << reader.error().message;
        int frames = 0;
        while ((*reader)->readVideoFrame()) ++frames;
        EXPECT_FALSE((*reader)->error().has_value()) << (*reader)->error()->message;
        EXPECT_GT(frames, 0);
        EXPECT_TRUE((*reader)->hasAudio());

        EditorViewModel editor(folder);
        ASSERT_TRUE(waitUntil([&] { return editor.duration() > 0; }, 60s));
        EXPECT_NEAR(editor.duration(), metadata->duration, 0.5);
        EXPECT_EQ(editor.hasCameraPlayer(), withCamera);

        EditProject project = editor.project();
        project.outputSettings.resolution = {640, 360};
        project.outputSettings.fps = 30;
        VideoExportService exporter(recordings.path() / "export.log");
        const fs::path output = recordings.path() / "exported.mp4";
        auto exported = exporter.exportProject(project, output, [](double) {});
        ASSERT_TRUE(exported.ok()) << exported.error().errorDescription();
        auto result = MediaReader::open(output);
        ASSERT_TRUE(result.ok()) << result.error().message;
        EXPECT_NEAR((*result)->durationSeconds(), metadata->duration, 0.2);
    }
}
