// Keeping an unreadable project.json aside where the file system refuses to rename
// without replacing: the other ways keep it, and when none can, the editor never
// writes over it.
#include "editor/project_file_keeper.h"

#include <cerrno>

#include "editor_test_support.h"

namespace editor_test {
namespace {

constexpr const char* kBroken = "{\"recordingPath\": ";

// The system's calls, with the first `failing` of rename, link and create refused
// with the errors a file system without them gives.
FileKeepingCalls refusing(int failing) {
    FileKeepingCalls calls = FileKeepingCalls::system();
    if (failing >= 1) calls.renameNoReplace = [](const char*, const char*) { return errno = EINVAL, -1; };
    if (failing >= 2) calls.link = [](const char*, const char*) { return errno = EPERM, -1; };
    if (failing >= 3) calls.createExclusive = [](const char*) { return errno = EACCES, -1; };
    return calls;
}

// Swaps the editor's calls for the test's and puts the system's back afterwards.
struct CallsSwap {
    explicit CallsSwap(FileKeepingCalls calls) { fileKeepingCalls() = std::move(calls); }
    ~CallsSwap() { fileKeepingCalls() = FileKeepingCalls::system(); }
};

class ProjectFileKeeping : public EditorTest {};

TEST_F(ProjectFileKeeping, EachWayKeepsTheFileUnderAFreeNameNeverOverAnother) {
    const struct {
        const char* name;
        int refused;  // of rename, link, create
    } cases[] = {
        {"rename without replacing", 0},
        {"rename refused (EINVAL): link, then the old name removed", 1},
        {"rename and link refused: an exclusive create and a copy", 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path dir = folder_ / c.name;
        fs::create_directories(dir);
        const fs::path file = dir / "project.json";
        const fs::path base = dir / "project.json.broken-x";
        writeText(file, kBroken);
        writeText(base, "kept earlier");  // the first name is taken

        auto kept = keepFileAside(file, base, refusing(c.refused));
        ASSERT_TRUE(kept.ok()) << kept.error();
        EXPECT_EQ(kept.value(), dir / "project.json.broken-x_2");
        EXPECT_EQ(readText(kept.value()), kBroken);
        EXPECT_EQ(readText(base), "kept earlier");
        EXPECT_FALSE(fs::exists(file));
    }
}

TEST_F(ProjectFileKeeping, WhenEveryWayFailsItSaysWhyAndTouchesNothing) {
    const fs::path file = folder_ / "project.json";
    writeText(file, kBroken);
    auto kept = keepFileAside(file, folder_ / "project.json.broken-x", refusing(3));
    ASSERT_FALSE(kept.ok());
    EXPECT_NE(kept.error().find("rename: Invalid argument"), std::string::npos) << kept.error();
    EXPECT_NE(kept.error().find("link: Operation not permitted"), std::string::npos) << kept.error();
    EXPECT_NE(kept.error().find("create: Permission denied"), std::string::npos) << kept.error();
    EXPECT_EQ(readText(file), kBroken);
    EXPECT_TRUE(brokenFiles(folder_).empty());
}

TEST_F(ProjectFileKeeping, TheEditorKeepsABrokenProjectWhereRenameIsRefused) {
    writeText(projectFile(), kBroken);
    CallsSwap swap(refusing(1));
    EditorViewModel& vm = openLoaded(10);
    const auto broken = brokenFiles(folder_);
    ASSERT_EQ(broken.size(), 1u);
    EXPECT_EQ(readText(folder_ / broken[0]), kBroken);
    vm.addKeyframe();  // saves at once
    EXPECT_EQ(storedProject().keyframes, vm.project().keyframes);
    EXPECT_EQ(readText(folder_ / broken[0]), kBroken);
}

TEST_F(ProjectFileKeeping, TheEditorNeverWritesOverAProjectItCouldNotKeep) {
    writeText(projectFile(), kBroken);
    CallsSwap swap(refusing(3));
    testing::internal::CaptureStderr();
    EditorViewModel& vm = openLoaded(10);
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find("nor keep it aside"), std::string::npos) << said;
    EXPECT_NE(said.find("rename: Invalid argument"), std::string::npos) << said;
    vm.addKeyframe();  // a save at once
    EXPECT_EQ(readText(projectFile()), kBroken);
    // The autosave after the quiet period writes settings.json again, project.json not.
    fs::remove(settingsFile());
    ASSERT_TRUE(waitUntil([&] { return fs::exists(settingsFile()); }, std::chrono::seconds(30)));
    vm_.reset();  // flushes a pending autosave
    EXPECT_EQ(readText(projectFile()), kBroken);
    EXPECT_TRUE(brokenFiles(folder_).empty());
}

}  // namespace
}  // namespace editor_test
