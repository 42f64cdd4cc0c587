/*
 * Drives ExportViewModel through whole exports with a scripted save chooser. Each test writes a
 * short recording into a temporary home and starts an export of it. The chooser either answers at
 * once or later through ChooserScript::pending, to cover the window while a file is being chosen.
 * The outcome is read back through isExporting, progress, error, errorDetail and exportedURL. The
 * output folder is listed to check that a failed, cancelled or abandoned export leaves no partial
 * file. The last two tests cover the pure helpers for time estimates and file names.
 */
#include "export_ui/export_view_model.h"

#include <fstream>

#include <gtest/gtest.h>

#include <QPointer>
#include <QRegularExpression>
#include <QTimer>

#include "../export/export_fixture.h"
#include "../model/temp_home.h"
#include "../platform/media_probe.h"
#include "export_ui_test_support.h"

namespace fs = std::filesystem;
using namespace export_ui_test;

namespace {

class ExportViewModelTest : public ::testing::Test {
protected:
    // The recording is 3 seconds at 30 fps, which the success test checks against the written
    // file's duration. out_ is a separate folder, so outputFiles sees only what exports put there.
    void SetUp() override {
        qtTestApp();
        folder_ = home_.root() / "Recording 1";
        fs::create_directories(folder_);
        export_test::writeRecording(folder_ / "video.mov", {3.0, 30, {}});
        out_ = home_.root() / "out";
        fs::create_directories(out_);
        script_ = std::make_shared<ChooserScript>();
        // The chooser shares script_ with the test, so the test can change how it answers after
        // the model owns it.
        model_ = std::make_unique<ExportViewModel>(std::make_unique<FakeChooser>(script_));
    }

    // The project's frame rate of 30 matches the recording's.
    EditProject project() const { return export_test::plainProject(folder_, 30); }

    // Names in the output folder, to see that nothing partial is left.
    std::vector<std::string> outputFiles() const {
        std::vector<std::string> names;
        // Sorting makes comparisons with an expected list independent of directory order.
        for (const auto& entry : fs::directory_iterator(out_)) names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    TempHome home_;
    fs::path folder_;
    fs::path out_;
    std::shared_ptr<ChooserScript> script_;
    std::unique_ptr<ExportViewModel> model_;
};

TEST_F(ExportViewModelTest, DialogCancelledLeavesIdleAndSecondExportWhileChoosingAsksOnce) {
    // While the chooser holds its answer the model counts as exporting, and a second start in that
    // window must not ask again. The proposed name is a fixed prefix, then the date and time, then
    // .mp4.
    script_->answersAtOnce = false;
    model_->startExport(project());
    EXPECT_TRUE(model_->isExporting());  // the card shows while the file is chosen
    model_->startExport(project());
    EXPECT_EQ(script_->asked, 1);
    EXPECT_TRUE(QRegularExpression(QStringLiteral(R"(^Ostraval_\d{4}-\d\d-\d\d_\d\d-\d\d-\d\d\.mp4$)"))
                    .match(script_->proposedName)
                    .hasMatch())
        << script_->proposedName.toStdString();

    // Answering with no file is how a cancelled dialog looks; it must return the model to idle
    // with nothing recorded.
    script_->pending(std::nullopt);
    EXPECT_FALSE(model_->isExporting());
    EXPECT_EQ(model_->progress(), 0);
    EXPECT_FALSE(model_->error());
    EXPECT_FALSE(model_->exportedURL());
    EXPECT_FALSE(model_->exportService());
    EXPECT_TRUE(outputFiles().empty());
}

TEST_F(ExportViewModelTest, SuccessRecordsTheFileWithFullProgressAndRevealsIt) {
    const fs::path file = out_ / "my export.mp4";
    script_->answer = file;
    std::vector<fs::path> revealed;
    model_->setRevealer([&](const fs::path& p) { revealed.push_back(p); });
    // showInFinder with no exported file must not call the revealer.
    model_->showInFinder();  // nothing exported yet
    EXPECT_TRUE(revealed.empty());

    model_->startExport(project());
    ASSERT_TRUE(waitUntil([&] { return !model_->isExporting(); }));
    ASSERT_FALSE(model_->error()) << model_->error()->toStdString();
    ASSERT_TRUE(model_->exportedURL());
    EXPECT_EQ(*model_->exportedURL(), file);
    EXPECT_DOUBLE_EQ(model_->progress(), 1.0);
    EXPECT_FALSE(model_->estimatedTimeRemaining());
    EXPECT_EQ(outputFiles(), std::vector<std::string>{"my export.mp4"});
    // The probe reads the file back: its first stream must be HEVC and last about as long as the
    // 3-second recording.
    const auto streams = media_test::probeStreams(file);
    ASSERT_FALSE(streams.empty());
    EXPECT_EQ(streams[0].at("codec_name"), "hevc");
    EXPECT_NEAR(std::stod(streams[0].at("duration")), 3.0, 0.1);

    model_->showInFinder();
    ASSERT_EQ(revealed.size(), 1u);
    EXPECT_EQ(revealed[0], file);

    // A new export clears the outcome at once.
    script_->answersAtOnce = false;
    // A new start clears exportedURL and progress before any file is chosen. The held answer is
    // then given as cancelled, so the test ends with no export running.
    model_->startExport(project());
    EXPECT_FALSE(model_->exportedURL());
    EXPECT_EQ(model_->progress(), 0);
    script_->pending(std::nullopt);
}

TEST_F(ExportViewModelTest, DestinationThatCannotBeWrittenFailsWithTheCauseFirst) {
    // A "folder" that is a plain file, and one that does not exist.
    std::ofstream(out_ / "not a folder") << "x";
    // The export file is placed inside a plain file (the cause is "Not a directory") and inside a
    // missing sub/dir (the cause is "No such file or directory"). The message starts with the
    // cause and leaves the path to errorDetail.
    const struct {
        fs::path folder;
        const char* message;
    } cases[] = {
        {out_ / "not a folder", "Could not create the file: Not a directory"},
        {out_ / "sub" / "dir", "Could not create the file: No such file or directory"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        script_->answer = c.folder / "export.mp4";
        // stderr is captured around the run so the path logged there can be checked.
        testing::internal::CaptureStderr();
        model_->startExport(project());
        ASSERT_TRUE(waitUntil([&] { return !model_->isExporting(); }));
        const std::string said = testing::internal::GetCapturedStderr();
        ASSERT_TRUE(model_->error());
        EXPECT_EQ(*model_->error(), c.message);
        // The full path goes to the tooltip's text and to stderr.
        ASSERT_TRUE(model_->errorDetail());
        EXPECT_TRUE(model_->errorDetail()->contains(QString::fromStdString(c.folder.string())))
            << model_->errorDetail()->toStdString();
        EXPECT_NE(said.find(c.folder.string()), std::string::npos) << said;
        EXPECT_FALSE(model_->exportedURL());
        EXPECT_EQ(outputFiles(), std::vector<std::string>{"not a folder"});
        // dismiss clears the error detail, so the next case starts from no error.
        model_->dismiss();
        EXPECT_FALSE(model_->errorDetail());
    }
}

// releaseWhenDone takes ownership and deletes the model only once its export ends. QPointer sees
// the deletion, and the finished file must remain, not empty.
TEST_F(ExportViewModelTest, ReleasedMidExportFinishesTheFileThenGoes) {
    script_->answer = out_ / "kept.mp4";
    model_->startExport(project());
    ASSERT_TRUE(waitUntil([&] { return model_->progress() > 0; }));
    QPointer<ExportViewModel> released(model_.get());
    ExportViewModel::releaseWhenDone(std::move(model_));
    ASSERT_TRUE(released);
    ASSERT_TRUE(waitUntil([&] { return released.isNull(); }));
    EXPECT_EQ(outputFiles(), std::vector<std::string>{"kept.mp4"});
    EXPECT_GT(fs::file_size(out_ / "kept.mp4"), 0u);
}

TEST_F(ExportViewModelTest, QuittingCancelsAReleasedExportAndRemovesItsPartialFile) {
    // Long enough that the export is still running when the program quits.
    export_test::writeRecording(folder_ / "video.mov", {30.0, 30, {}});
    script_->answer = out_ / "cut short.mp4";
    model_->startExport(project());
    ASSERT_TRUE(waitUntil([&] { return model_->progress() > 0; }));
    QPointer<ExportViewModel> released(model_.get());
    ExportViewModel::releaseWhenDone(std::move(model_));
    ASSERT_TRUE(released);

    // The queued quit ends exec at once, and the aboutToQuit it emits must cancel the released
    // export, delete the model and remove the partial output.
    QTimer::singleShot(0, qApp, &QCoreApplication::quit);
    QCoreApplication::exec();  // its end says aboutToQuit, as the program's own end does
    EXPECT_TRUE(released.isNull()) << "the export went on after the program quit";
    EXPECT_TRUE(outputFiles().empty()) << outputFiles().front();
}

// With no export running, release deletes the model before returning.
TEST_F(ExportViewModelTest, ReleasedWithNothingRunningGoesAtOnce) {
    QPointer<ExportViewModel> released(model_.get());
    ExportViewModel::releaseWhenDone(std::move(model_));
    EXPECT_TRUE(released.isNull());
}

TEST_F(ExportViewModelTest, CancelHidesAtOnceThenReportsCancelledAndKeepsTheOldFile) {
    const fs::path file = out_ / "take.mp4";
    std::ofstream(file) << "previous export";
    script_->answer = file;
    model_->startExport(project());
    ASSERT_TRUE(model_->isExporting());
    model_->cancelExport();
    // cancelExport hides the card at once, but the error is set only once the export has stopped;
    // in between isWindingDown is true.
    EXPECT_FALSE(model_->isExporting());
    EXPECT_FALSE(model_->error());  // nothing to show until the export has stopped
    EXPECT_FALSE(model_->exportedURL());

    // Export while the cancelled one winds down: ignored, not even a dialog.
    EXPECT_TRUE(model_->isWindingDown());
    // A start in that window is dropped before the chooser is asked.
    model_->startExport(project());
    EXPECT_EQ(script_->asked, 1);
    EXPECT_FALSE(model_->isExporting());

    ASSERT_TRUE(waitUntil([&] { return model_->error().has_value(); }));
    EXPECT_EQ(*model_->error(), "Export was cancelled.");
    EXPECT_FALSE(model_->isExporting());
    EXPECT_FALSE(model_->isWindingDown());
    // The file that was at the chosen path keeps its earlier content, so the cancelled export did
    // not replace it.
    std::ifstream in(file);
    std::string content((std::istreambuf_iterator<char>(in)), {});
    EXPECT_EQ(content, "previous export");
    EXPECT_EQ(outputFiles(), std::vector<std::string>{"take.mp4"});

    // Cancel and Dismiss again: no effect beyond clearing the outcome.
    model_->cancelExport();
    // After the cancel has finished, a further cancel has nothing to stop and dismiss clears the
    // error; calling dismiss twice changes nothing more.
    model_->dismiss();
    model_->dismiss();
    EXPECT_FALSE(model_->error());
    EXPECT_FALSE(model_->isExporting());

    // And a new export runs normally afterwards.
    model_->startExport(project());
    EXPECT_EQ(script_->asked, 2);
    ASSERT_TRUE(waitUntil([&] { return !model_->isExporting(); }));
    EXPECT_TRUE(model_->exportedURL());
}

TEST_F(ExportViewModelTest, DestroyedMidExportLeavesNoFile) {
    script_->answer = out_ / "gone.mp4";
    model_->startExport(project());
    ASSERT_TRUE(waitUntil([&] { return model_->progress() > 0; }));
    // Destroying the model while the export runs must leave no output file. The wait lets reports
    // already queued to the destroyed model arrive, and they must find nothing to act on.
    model_.reset();
    // Posted reports of the ended thread must find nothing to touch.
    QTest::qWait(50);
    EXPECT_TRUE(outputFiles().empty());
}

TEST_F(ExportViewModelTest, DestroyedWithTheDialogOpenStartsNothing) {
    script_->answersAtOnce = false;
    script_->answer = out_ / "never.mp4";
    model_->startExport(project());
    // The answer is copied out before the model goes, so it can still be called afterward.
    auto answer = script_->pending;
    model_.reset();
    answer(out_ / "never.mp4");  // a dialog answering late reaches no model
    QTest::qWait(50);
    EXPECT_TRUE(outputFiles().empty());
}

// The estimate is elapsed / p − elapsed: 10 s at 0.25 gives 40 − 10 = 30, and 1 s at 0.025 gives
// 40 − 1 = 39. At 2 % there is no new estimate and the previous one is kept. A fraction of 1 or
// more gives 0, and NaN keeps the previous estimate.
TEST(ExportEstimate, TimeLeftFromElapsedAndFraction) {
    struct Case {
        const char* name;
        double elapsed;
        double p;
        std::optional<double> previous;
        std::optional<double> expected;
    };
    const Case cases[] = {
        {"quarter after ten seconds", 10, 0.25, std::nullopt, 30.0},
        {"at 2 % no estimate yet", 1, 0.02, std::nullopt, std::nullopt},
        {"at 2 % the old estimate stays", 1, 0.02, 12.0, 12.0},
        {"just over 2 %", 1, 0.025, std::nullopt, 39.0},
        {"done", 40, 1.0, 5.0, 0.0},
        {"past the end never below 0", 40, 1.5, std::nullopt, 0.0},
        {"not a number keeps the old one", 10, std::nan(""), 7.0, 7.0},
    };
    for (const Case& c : cases) {
        const auto got = ExportViewModel::estimateRemaining(c.elapsed, c.p, c.previous);
        ASSERT_EQ(got.has_value(), c.expected.has_value()) << c.name;
        if (got) {
            EXPECT_NEAR(*got, *c.expected, 1e-9) << c.name;
        }
    }
}

// ".mp4" is matched without regard to case. Any other extension is kept with .mp4 added after it,
// and a dot in a folder name does not count.
TEST(ExportFileName, Mp4AppendedOnlyWhenMissing) {
    struct Case {
        const char* chosen;
        const char* expected;
    };
    const Case cases[] = {
        {"/a/b/take", "/a/b/take.mp4"},         {"/a/b/take.mp4", "/a/b/take.mp4"}, {"/a/b/take.MP4", "/a/b/take.MP4"},
        {"/a/b/take.mov", "/a/b/take.mov.mp4"}, {"/a/b.c/take", "/a/b.c/take.mp4"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(withMp4Extension(c.chosen), fs::path(c.expected)) << c.chosen;
    }
    // The default name zero-pads every date and time part.
    EXPECT_EQ(defaultExportFileName(QDateTime(QDate(2026, 3, 4), QTime(5, 6, 7))),
              QStringLiteral("Ostraval_2026-03-04_05-06-07.mp4"));
}

}  // namespace
