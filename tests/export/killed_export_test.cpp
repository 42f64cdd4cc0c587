// An export whose process is killed: a child process exports a recording and is
// killed with SIGKILL while the movie is being written. Nothing of the unfinished
// movie is left in the destination's folder (where its file system makes files
// without a name; elsewhere once the next export into that folder ran), nor is an
// earlier file there touched.
#include <gtest/gtest.h>

#include <QProcess>

#include <chrono>
#include <cstdio>
#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <thread>

#include "../model/named_temporary_child.h"
#include "export/video_export_service.h"
#include "model/temporary_file.h"
#include "export_fixture.h"

using namespace export_test;
using namespace std::chrono_literals;

namespace {

constexpr const char* kFolderVariable = "OSTRAVAL_KILLED_EXPORT_FOLDER";
constexpr const char* kOutputVariable = "OSTRAVAL_KILLED_EXPORT_OUTPUT";

}  // namespace

// The child: exports until half the frames are written, says so and waits to be killed.
TEST(KilledExportChild, DISABLED_ExportsUntilKilled) {
    const char* folder = std::getenv(kFolderVariable);
    const char* output = std::getenv(kOutputVariable);
    ASSERT_TRUE(folder && output);
    qtTestApp();
    VideoExportService service(fs::path(folder) / "export_debug.log");
    bool said = false;
    auto result = service.exportProject(plainProject(fs::path(folder) / "rec", 30), output, [&](double progress) {
        if (said || progress < 0.5) return;
        said = true;
        std::printf("writing\n");
        std::fflush(stdout);
        std::this_thread::sleep_for(120s);  // killed long before; a lost parent lets it end
    });
    EXPECT_TRUE(said);
}

TEST_F(ExportTest, AKilledExportLeavesNothingInTheDestinationFolder) {
    writeRecording(recording() / "video.mov", {2.0, 30, {0.5}});
    struct Case {
        const char* name;
        const char* earlier;  // an earlier export at the destination, or null
    };
    for (const Case c : {Case{"new file", nullptr}, Case{"over an earlier export", "earlier export"}}) {
        SCOPED_TRACE(c.name);
        fs::remove_all(dir_ / "out");
        fs::create_directories(dir_ / "out");
        if (c.earlier) std::ofstream(out()) << c.earlier;

        QProcess child;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(kFolderVariable, QString::fromStdString(dir_.string()));
        environment.insert(kOutputVariable, QString::fromStdString(out().string()));
        child.setProcessEnvironment(environment);
        child.start(
            QString::fromStdString(fs::read_symlink("/proc/self/exe").string()),
            {"--gtest_also_run_disabled_tests", "--gtest_filter=KilledExportChild.DISABLED_ExportsUntilKilled"});
        ASSERT_TRUE(child.waitForStarted(10'000));
        QByteArray said;
        const auto deadline = std::chrono::steady_clock::now() + 120s;
        while (!said.contains("writing\n") && child.state() != QProcess::NotRunning &&
               std::chrono::steady_clock::now() < deadline) {
            child.waitForReadyRead(20);
            said += child.readAllStandardOutput();
        }
        child.kill();  // SIGKILL: nothing of the child runs after it
        child.waitForFinished(30'000);
        ASSERT_TRUE(said.contains("writing\n"))
            << "the child did not export: " << said.toStdString() << child.readAllStandardError().toStdString();

        // A file system that makes files without a name keeps nothing of the kill.
        auto probe = TemporaryFile::createUnnamedBeside(out("probe.mp4"));
        ASSERT_TRUE(probe.ok()) << probe.error();
        const bool makesUnnamedFiles = !(*probe)->hasName();
        probe->reset();
        if (makesUnnamedFiles) {
            EXPECT_TRUE(strayOutputFiles(c.earlier ? "export.mp4" : "").empty())
                << "left behind: " << ::testing::PrintToString(strayOutputFiles(c.earlier ? "export.mp4" : ""));
        }
        if (c.earlier) {
            std::ifstream in(out());
            EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()), c.earlier);
        }
        // Any other keeps the named file the export wrote, until an export into the
        // folder once it has lain unwritten for a while (as if the kill was long
        // ago) takes it away.
        for (const std::string& name : strayOutputFiles("")) setWrittenAgo(out(name));
        VideoExportService next(fs::path(dir_) / "next_debug.log");
        ASSERT_TRUE(next.exportProject(plainProject(recording(), 30), out("next.mp4"), {}).ok());
        std::vector<std::string> left;
        for (const std::string& name : strayOutputFiles("next.mp4")) {
            if (!c.earlier || name != "export.mp4") left.push_back(name);
        }
        EXPECT_TRUE(left.empty()) << "left behind: " << ::testing::PrintToString(left);
    }
}

TEST(NamedTemporaryChild, DISABLED_HoldsUntilKilled) { holdNamedTemporaryUntilKilled(); }

// Where the file system makes no files without a name, an export writes a hidden
// named one, which a kill leaves behind: the next export into that folder takes
// such files away, of any movie's name, once they have lain unwritten for a
// while, but not one that a running export holds, one written just now, one of
// another kind of file, nor anything that is not a temporary of ours (another
// program's file in flight, a user's hidden files, an earlier version's form).
TEST_F(ExportTest, TheNextExportRemovesWhatKilledExportsLeftUnderNames) {
    writeRecording(recording() / "video.mov", {1.0, 30, {}});
    NamedTemporaryChild first, second, recentOne, notAMovie, running;
    const std::string killed[] = {first.start(out("first.mp4")), second.start(out("Second.MP4"))};
    const std::string recent = recentOne.start(out("recent.mp4"));
    const std::string notes = notAMovie.start(out("notes.txt"));
    const std::string held = running.start(out("running.mp4"));
    for (NamedTemporaryChild* child : {&first, &second, &recentOne, &notAMovie}) child->kill();
    for (const std::string& name : killed) ASSERT_TRUE(fs::exists(out(name))) << name;
    const std::string others[] = {".big.mp4.laQ7cH",  ".holiday.mp4.a1b2c3", ".talk.mp4.backup",
                                  ".clip.MP4.edited", ".first.mp4.Ab3xYz",   "first.mp4.ostraval-Ab3xYz"};
    for (const std::string& name : others) std::ofstream(out(name)) << "not an export's";
    for (const std::string& name : strayOutputFiles(recent)) setWrittenAgo(out(name));

    VideoExportService service(logFile());
    ASSERT_TRUE(service.exportProject(plainProject(recording(), 30), out(), {}).ok());

    std::vector<std::string> left = strayOutputFiles("export.mp4");
    std::vector<std::string> expected(std::begin(others), std::end(others));
    expected.insert(expected.end(), {held, recent, notes});
    std::sort(left.begin(), left.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(left, expected);
}
