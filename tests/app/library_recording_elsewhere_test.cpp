// A recording made by another copy of the program, seen from this copy's library:
// a child process records the test display into a shared recordings folder, and
// this process's library refuses to delete or rename the growing take and says
// why. Once the child has stopped, its editor holds the folder (handed over with
// no gap); once the child is gone, or killed mid-recording, the library mends and
// deletes the folder as any other.
#include <gtest/gtest.h>

#include <QProcess>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "app/library/home_view_model.h"
#include "model/recording_folder_lock.h"
#include "model/recording_journal.h"
#include "model/recording_metadata.h"
#include "platform/media/media_reader.h"
#include "recording/recording_view_model.h"
#include "library_home_fixture.h"
// Xlib's macros must come after the Qt headers above.
#include "../platform/whole_fragments.h"
#include "../recording/recording_test_support.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

constexpr const char* kFolderVariable = "OSTRAVAL_ELSEWHERE_RECORDINGS";
constexpr const char* kControlVariable = "OSTRAVAL_ELSEWHERE_CONTROL";

void say(const char* line) {
    std::printf("%s\n", line);
    std::fflush(stdout);
}

// Waits until the child has said `line` (or has ended); what it said is kept in `said`.
bool waitForLine(QProcess& child, QByteArray& said, const QByteArray& line) {
    waitUntil(
        [&] {
            child.waitForReadyRead(20);
            said += child.readAllStandardOutput();
            return said.contains(line + '\n') || child.state() == QProcess::NotRunning;
        },
        120s);
    said += child.readAllStandardOutput();
    return said.contains(line + '\n');
}

// The library screen over `root` as the program shows it, listing afresh.
struct Library {
    std::unique_ptr<library_test::LibraryModel> model;
    std::unique_ptr<HomeViewModel> home;

    explicit Library(const fs::path& root) {
        model = std::make_unique<library_test::LibraryModel>(root);
        model->showLibrary();
        home = std::make_unique<HomeViewModel>(&model->model, library_test::fakePicture);
    }
    bool lists(const fs::path& folder) const {
        for (const RecordingItem& item : model->model.recordings())
            if (item.url == folder) return true;
        return false;
    }
    std::string deleteSays(const std::string& name) {
        home->setErrorMessage(std::nullopt);
        home->beginDelete(model->item(name));
        home->deleteItem();
        return home->errorMessage().value_or(QString()).toStdString();
    }
    std::string renameSays(const std::string& name, const std::string& newName) {
        home->setErrorMessage(std::nullopt);
        home->beginRename(model->item(name));
        home->setRenameText(QString::fromStdString(newName));
        home->commitRename();
        return home->errorMessage().value_or(QString()).toStdString();
    }
};

}  // namespace

// The child: records the test display until the control folder holds "stop", then
// stops and takes the folder as the editor opened by the stop does, and says
// whether it holds it; it leaves once the control folder holds "quit".
TEST(RecordingElsewhereChild, DISABLED_RecordsThenEditsUntilToldToQuit) {
    const char* recordings = std::getenv(kFolderVariable);
    const char* control = std::getenv(kControlVariable);
    ASSERT_TRUE(recordings && control);
    qtTestApp();
    RecordingViewModel vm(recording_test::testEnvironment(recordings));
    bool refreshed = false;
    QObject::connect(&vm, &RecordingViewModel::refreshFinished, [&] { refreshed = true; });
    vm.refreshSources();
    ASSERT_TRUE(waitUntil([&] { return refreshed; }, 60s));
    vm.setCameraEnabled(false);
    bool started = false;
    vm.startRecording([&] { started = true; });
    ASSERT_TRUE(waitUntil([&] { return started; }, 60s) && vm.isRecording());
    say("started");
    waitUntil([&] { return fs::exists(fs::path(control) / "stop"); }, 600s);

    std::unique_ptr<RecordingFolderLock> editor;
    vm.stopRecording([&](std::optional<fs::path> folder) {
        if (folder) editor = std::make_unique<RecordingFolderLock>(*folder);
    });
    ASSERT_TRUE(waitUntil([&] { return !vm.isRecording(); }, 60s));
    say(editor && editor->state() == RecordingFolderLock::State::held ? "the editor holds it" : "the editor lacks it");
    waitUntil([&] { return fs::exists(fs::path(control) / "quit"); }, 600s);
}

TEST(RecordingElsewhere, TheLibraryNeitherDeletesNorRenamesATakeBeingRecorded) {
    if (qEnvironmentVariableIsEmpty("DISPLAY")) GTEST_SKIP() << "needs the test display";
    qtTestApp();
    const std::string recorded = ": the recording is being recorded in another copy of Ostraval";
    const std::string open = ": the recording is open in another copy of Ostraval";
    for (const bool killed : {false, true}) {
        SCOPED_TRACE(killed ? "the recording copy is killed" : "the recording copy stops and edits");
        library_test::TempFolder temp;
        const fs::path root = temp.root() / "Ostraval";
        const fs::path control = temp.root() / "control";
        fs::create_directories(root);
        fs::create_directories(control);

        QProcess child;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(kFolderVariable, QString::fromStdString(root.string()));
        environment.insert(kControlVariable, QString::fromStdString(control.string()));
        child.setProcessEnvironment(environment);
        child.start(
            QString::fromStdString(fs::read_symlink("/proc/self/exe").string()),
            {"--gtest_also_run_disabled_tests", "--gtest_filter=RecordingElsewhereChild.DISABLED_RecordsThenEdits*"});
        ASSERT_TRUE(child.waitForStarted(10'000));
        struct Ender {
            QProcess& child;
            const fs::path& control;
            ~Ender() {
                std::FILE* quit = std::fopen((control / "quit").c_str(), "w");
                if (quit) std::fclose(quit);
                if (!child.waitForFinished(30'000)) child.kill();
                child.waitForFinished();
            }
        } ender{child, control};
        QByteArray said;
        ASSERT_TRUE(waitForLine(child, said, "started"))
            << said.toStdString() << child.readAllStandardError().toStdString();

        // The take is listed as soon as its movie exists.
        std::unique_ptr<Library> library;
        fs::path folder;
        ASSERT_TRUE(waitUntil(
            [&] {
                std::error_code ignored;
                for (const auto& entry : fs::directory_iterator(root, ignored)) folder = entry.path();
                library = std::make_unique<Library>(root);
                return !folder.empty() && library->lists(folder);
            },
            60s));
        // With pictures on disk: a kill leaves something to mend.
        ASSERT_TRUE(waitUntil([&] { return wholeFragmentsSeconds(folder / kRecordingVideoFileName) > 0; }, 120s));
        const std::string name = folder.filename().string();
        const std::string renamed = name + " renamed";
        EXPECT_EQ(library->deleteSays(name), "Could not delete: \"" + name + "\" could not be removed" + recorded);
        EXPECT_EQ(library->renameSays(name, renamed),
                  "Could not rename: \"" + name + "\" could not be renamed to \"" + renamed + "\"" + recorded);
        EXPECT_TRUE(fs::exists(folder / kRecordingVideoFileName));
        EXPECT_TRUE(fs::exists(folder / kRecordingJournalFileName));
        EXPECT_FALSE(fs::exists(root / renamed));
        ASSERT_EQ(child.state(), QProcess::Running);

        if (killed) {
            child.kill();  // SIGKILL: its holds go with it
            child.waitForFinished(30'000);
        } else {
            std::FILE* stop = std::fopen((control / "stop").c_str(), "w");
            ASSERT_TRUE(stop);
            std::fclose(stop);
            ASSERT_TRUE(waitForLine(child, said, "the editor holds it")) << said.toStdString();
            // Nothing was lost: the stopped take is whole and reads to its end.
            auto metadata = loadRecordingMetadata(folder);
            ASSERT_TRUE(metadata.ok()) << metadata.error();
            EXPECT_GT(metadata->duration, 0);
            auto reader = MediaReader::open(folder / kRecordingVideoFileName);
            ASSERT_TRUE(reader.ok()) << reader.error().message;
            EXPECT_GT((*reader)->durationSeconds(), 0);
            library = std::make_unique<Library>(root);
            EXPECT_EQ(library->deleteSays(name), "Could not delete: \"" + name + "\" could not be removed" + open);
            std::FILE* quit = std::fopen((control / "quit").c_str(), "w");
            ASSERT_TRUE(quit);
            std::fclose(quit);
            ASSERT_TRUE(child.waitForFinished(60'000));
            EXPECT_EQ(child.exitCode(), 0) << said.toStdString() << child.readAllStandardError().toStdString();
        }

        // A copy that has gone holds nothing: the library mends what it left and deletes it.
        library = std::make_unique<Library>(root);
        ASSERT_TRUE(library->lists(folder));
        EXPECT_TRUE(loadRecordingMetadata(folder).ok()) << "mended";
        EXPECT_EQ(library->renameSays(name, renamed), "");
        EXPECT_EQ(library->deleteSays(renamed), "");
        EXPECT_FALSE(fs::exists(root / renamed));
        EXPECT_FALSE(fs::exists(folder));
    }
}
