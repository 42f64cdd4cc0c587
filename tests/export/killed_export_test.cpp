// An export whose process is killed: a child process exports a recording and is
// killed with SIGKILL while the movie is being written. Nothing of the unfinished
// movie is left in the destination's folder (where its file system makes files
// without a name; elsewhere once the next export into that folder ran, whatever
// the movie's name), nor is an earlier file there touched.
#include <gtest/gtest.h>

#include <sys/xattr.h>

#include <QProcess>

#include <chrono>
#include <cstdio>
#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <thread>

#include "../model/named_temporary_child.h"
#include "../support/bindfs_mount.h"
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

namespace {

// Starts the child, which exports the recording in `folder`/rec into `output`, and
// kills it once it writes; what the child said.
std::string exportUntilKilled(const fs::path& folder, const fs::path& output) {
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(kFolderVariable, QString::fromStdString(folder.string()));
    environment.insert(kOutputVariable, QString::fromStdString(output.string()));
    child.setProcessEnvironment(environment);
    child.start(QString::fromStdString(fs::read_symlink("/proc/self/exe").string()),
                {"--gtest_also_run_disabled_tests", "--gtest_filter=KilledExportChild.DISABLED_ExportsUntilKilled"});
    if (!child.waitForStarted(10'000)) return "the child did not start";
    QByteArray said;
    const auto deadline = std::chrono::steady_clock::now() + 120s;
    while (!said.contains("writing\n") && child.state() != QProcess::NotRunning &&
           std::chrono::steady_clock::now() < deadline) {
        child.waitForReadyRead(20);
        said += child.readAllStandardOutput();
    }
    child.kill();  // SIGKILL: nothing of the child runs after it
    child.waitForFinished(30'000);
    return said.toStdString() + child.readAllStandardError().toStdString();
}

std::vector<std::string> sortedNames(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace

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

        const std::string said = exportUntilKilled(dir_, out());
        ASSERT_NE(said.find("writing\n"), std::string::npos) << "the child did not export: " << said;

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

// A FUSE mount makes no files without a name: an export killed there leaves its
// named temporary, under a shortened name where the movie's name is of the
// longest (with or without an extension, of any length). The next export into
// the folder that takes it (one of a movie with that extension, or of that very
// name where it has none), once it has lain unwritten for the quiet time, takes
// it away, and nothing else: not the movie the killed export was to replace, nor
// the user's other files.
TEST_F(ExportTest, WhatAKilledExportOfTheLongestNameLeftOnAFuseMountGoesWithTheNextExport) {
    TemporaryFolder mountFolder{"ostraval_fuse"};
    ASSERT_FALSE(mountFolder.path().empty()) << mountFolder.error();
    const BindfsMount mount(mountFolder.path());
    if (!mount.isMounted()) GTEST_SKIP() << mount.why();
    const fs::path folder = mount.path();
    {
        auto probe = TemporaryFile::createUnnamedBeside(folder / "probe.mp4");
        ASSERT_TRUE(probe.ok()) << probe.error();
        if (!(*probe)->hasName()) GTEST_SKIP() << "this kernel's FUSE makes files without a name (O_TMPFILE)";
    }
    std::ofstream(folder / "probe") << "probe";
    const bool keepsUserAttributes = ::setxattr((folder / "probe").c_str(), "user.probe", "1", 1, 0) == 0;
    writeRecording(recording() / "video.mov", {2.0, 30, {0.5}});
    const std::string chinese = "\xE4\xB8\xAD";  // three bytes
    std::string multibyte = "ab";
    while (multibyte.size() + 3 + 4 <= 255) multibyte += chinese;
    const std::string twoBytes = "\xC3\xA9";  // é
    struct Case {
        const char* name;
        std::string fileName;
        std::string kept;  // what of it the temporary's name holds
        std::string next;  // the next export's name
    };
    const Case cases[] = {
        {"255 bytes of ASCII", std::string(251, 'a') + ".mp4", std::string(234, 'a') + ".mp4", "next.mp4"},
        {"255 bytes, three-byte characters cut inside one", multibyte + ".mp4", multibyte.substr(0, 233) + ".mp4",
         "next.mp4"},
        {"255 bytes without an extension", std::string(255, 'g'), std::string(238, 'g'), std::string(255, 'g')},
        {"an extension of 238 bytes", "mn." + std::string(237, 'y'), "mn." + std::string(235, 'y'),
         "next." + std::string(237, 'y')},
        {"a two-byte character before an extension of 237 bytes", twoBytes + "." + std::string(236, 'w'),
         twoBytes + "." + std::string(235, 'w'), "next." + std::string(236, 'W')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_LE(c.fileName.size(), 255u);
        for (const auto& entry : fs::directory_iterator(folder)) fs::remove_all(entry.path());
        // An earlier export of the name, and the user's own files.
        std::ofstream(folder / c.fileName) << "earlier export";
        std::vector<std::string> others = {"holiday.mp4", ".holiday.mp4.a1b2c3", "notes.txt"};
        // Without user attributes the name alone tells a temporary of ours.
        if (keepsUserAttributes) others.push_back(".notes.mp4.ostraval-Ab3xYz");
        for (const std::string& name : others) std::ofstream(folder / name) << "the user's";
        const std::vector<std::string> before = sortedNames(folder);

        const std::string said = exportUntilKilled(dir_, folder / c.fileName);
        ASSERT_NE(said.find("writing\n"), std::string::npos) << "the child did not export: " << said;
        std::vector<std::string> left;
        for (const std::string& name : sortedNames(folder)) {
            if (std::find(before.begin(), before.end(), name) == before.end()) left.push_back(name);
        }
        ASSERT_EQ(left.size(), 1u) << "the killed export's temporary: " << ::testing::PrintToString(left);
        const std::string temporary = left.front();
        ASSERT_EQ(temporary.size(), c.kept.size() + 17) << temporary;
        EXPECT_EQ(temporary.substr(0, temporary.size() - 6), "." + c.kept + ".ostraval-") << "named for the movie";

        for (const std::string& name : sortedNames(folder)) setWrittenAgo(folder / name);
        VideoExportService next(dir_ / "next_debug.log");
        ASSERT_TRUE(next.exportProject(plainProject(recording(), 30), folder / c.next, {}).ok());
        std::vector<std::string> expected = before;
        if (c.next != c.fileName) expected.push_back(c.next);
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(sortedNames(folder), expected);
        if (c.next != c.fileName) {
            std::ifstream in(folder / c.fileName);
            EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()),
                      "earlier export");
        }
    }
}
