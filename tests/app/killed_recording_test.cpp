// A recording whose process is killed: a child process records the test display
// for real (screen only, and with the generated camera) and is killed with
// SIGKILL four seconds in. The next listing of the library mends the folder and
// lists it with its true length, the editor opens it and it exports.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QProcess>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "app/library/recording_folders.h"
#include "editor/editor_view_model.h"
#include "export/video_export_service.h"
#include "model/recording_journal.h"
#include "model/recording_metadata.h"
#include "platform/media/media_reader.h"
#include "recording/recording_view_model.h"
#include "shell_test_support.h"
// Xlib's macros must come after the Qt headers above.
#include "../recording/recording_test_support.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

constexpr const char* kFolderVariable = "OSTRAVAL_KILLED_RECORDING_FOLDER";
constexpr const char* kCameraVariable = "OSTRAVAL_KILLED_RECORDING_CAMERA";
constexpr double kRecordedSeconds = 4.0;

// Runs the child test below in a process of its own and kills it with SIGKILL
// once it says it has recorded kRecordedSeconds. Returns the folder it left.
std::optional<fs::path> recordAndKill(const fs::path& recordings, bool withCamera) {
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(kFolderVariable, QString::fromStdString(recordings.string()));
    environment.insert(kCameraVariable, withCamera ? "1" : "0");
    child.setProcessEnvironment(environment);
    child.start(QString::fromStdString(fs::read_symlink("/proc/self/exe").string()),
                {"--gtest_also_run_disabled_tests", "--gtest_filter=KilledRecordingChild.DISABLED_RecordsUntilKilled"});
    if (!child.waitForStarted(10'000)) {
        ADD_FAILURE() << "the child did not start";
        return std::nullopt;
    }
    QByteArray said;
    runUntil(
        [&] {
            child.waitForReadyRead(20);
            said += child.readAllStandardOutput();
            return said.contains("recorded\n") || child.state() == QProcess::NotRunning;
        },
        120s);
    child.kill();  // SIGKILL: nothing of the child runs after it
    child.waitForFinished(30'000);
    if (!said.contains("recorded\n")) {
        ADD_FAILURE() << "the child did not record: " << said.toStdString()
                      << child.readAllStandardError().toStdString();
        return std::nullopt;
    }
    std::vector<fs::path> folders;
    for (const auto& entry : fs::directory_iterator(recordings)) folders.push_back(entry.path());
    if (folders.size() != 1) {
        ADD_FAILURE() << folders.size() << " recording folders";
        return std::nullopt;
    }
    return folders.front();
}

}  // namespace

// The child: records the test display until it is killed.
TEST(KilledRecordingChild, DISABLED_RecordsUntilKilled) {
    const char* folder = std::getenv(kFolderVariable);
    const char* camera = std::getenv(kCameraVariable);
    ASSERT_TRUE(folder && camera);
    shellTestApp();
    RecordingViewModel vm(recording_test::testEnvironment(folder));
    bool refreshed = false;
    QObject::connect(&vm, &RecordingViewModel::refreshFinished, [&] { refreshed = true; });
    vm.refreshSources();
    ASSERT_TRUE(runUntil([&] { return refreshed; }, 60s));
    vm.setCameraEnabled(std::string(camera) == "1");
    bool started = false;
    vm.startRecording([&] { started = true; });
    ASSERT_TRUE(runUntil([&] { return started; }, 60s) && vm.isRecording());
    ASSERT_TRUE(runUntil([&] { return vm.elapsedTime() >= kRecordedSeconds; }, 120s));
    std::printf("recorded\n");
    std::fflush(stdout);
    runUntil([] { return false; }, 600s);  // until the kill
}

TEST(KilledRecording, TheLibraryMendsItAndListsItsLengthTheEditorOpensItAndItExports) {
    if (qEnvironmentVariableIsEmpty("DISPLAY")) GTEST_SKIP() << "needs the test display";
    shellTestApp();
    for (const bool withCamera : {false, true}) {
        SCOPED_TRACE(withCamera ? "with the camera" : "screen only");
        recording_test::RecordingsFolder recordings;
        const std::optional<fs::path> folder = recordAndKill(recordings.path(), withCamera);
        ASSERT_TRUE(folder.has_value());
        ASSERT_FALSE(fs::exists(*folder / kRecordingMetadataFileName)) << "the kill left no metadata";
        ASSERT_TRUE(fs::exists(*folder / kRecordingJournalFileName));

        testing::internal::CaptureStderr();
        const std::vector<ListedRecording> listed = listRecordingFolders(recordings.path());
        const std::string said = testing::internal::GetCapturedStderr();
        ASSERT_EQ(listed.size(), 1u);
        EXPECT_NEAR(listed[0].duration, kRecordedSeconds, 2.0);
        EXPECT_NE(said.find("repaired the unfinished recording " + folder->string()), std::string::npos) << said;
        EXPECT_FALSE(fs::exists(*folder / kRecordingJournalFileName));

        auto metadata = loadRecordingMetadata(*folder);
        ASSERT_TRUE(metadata.ok()) << metadata.error();
        EXPECT_EQ(metadata->hasCameraRecording, withCamera);
        EXPECT_GT(metadata->screenWidth, 0);
        EXPECT_GT(metadata->startDate, 0);
        for (size_t i = 0; i < metadata->cursorImageInfos.size(); ++i) {
            EXPECT_TRUE(fs::exists(*folder / ("cursor_" + std::to_string(i) + ".png"))) << i;
        }
        for (const CursorEvent& event : metadata->cursorEvents) EXPECT_LE(event.timestamp, metadata->duration);
        // The mended video reads to its end without a damaged packet.
        auto reader = MediaReader::open(*folder / "video.mov", {.decoderThreads = 2});
        ASSERT_TRUE(reader.ok()) << reader.error().message;
        int frames = 0;
        while ((*reader)->readVideoFrame()) ++frames;
        EXPECT_FALSE((*reader)->error().has_value()) << (*reader)->error()->message;
        EXPECT_GT(frames, 0);

        EditorViewModel editor(*folder);
        ASSERT_TRUE(runUntil([&] { return editor.duration() > 0; }, 60s));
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
