// Keeping an unreadable project.json aside where the file system refuses to rename
// without replacing: the other ways keep it, and when none can, the editor never
// writes over it. A project.json cut down to the size limits is kept whole the same
// way before the editor first writes the cut project, and the editor says so.
#include "editor/project_file_keeper.h"

#include <cerrno>

#include "model/size_limits.h"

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

// The names of the project files kept whole in `folder`.
std::vector<std::string> uncutFiles(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind("project.json.uncut-", 0) == 0) names.push_back(name);
    }
    return names;
}

// A project with `keyframes` keyframes, one a second, and `cuts` cut segments.
EditProject projectHolding(std::size_t keyframes, std::size_t cuts) {
    EditProject project;
    for (std::size_t i = 0; i < keyframes; ++i) {
        ZoomKeyframe keyframe;
        keyframe.timestamp = double(i);
        keyframe.endTime = double(i) + 0.5;
        project.keyframes.push_back(keyframe);
    }
    for (std::size_t i = 0; i < cuts; ++i)
        project.trimState.cutSegments.push_back(TimeRange{Uuid::generate(), double(i), double(i) + 0.25});
    return project;
}

TEST_F(ProjectFileKeeping, AProjectCutToTheLimitsIsKeptWholeBeforeTheFirstSaveAndTheEditorSaysWhere) {
    const std::string keyframesCut = "it holds 10005 zoom keyframes; only the first 10000 are kept";
    const std::string cutsCut = "it holds 10001 cut segments; only the first 10000 are kept";
    const struct {
        const char* name;
        std::size_t keyframes;
        std::size_t cuts;
        std::vector<std::string> said;  // empty: nothing cut
    } cases[] = {
        {"keyframes past the limit", kMaxKeyframes + 5, 3, {keyframesCut}},
        {"cuts past the limit", 2, kMaxCutSegments + 1, {cutsCut}},
        {"both past their limits", kMaxKeyframes + 5, kMaxCutSegments + 1, {keyframesCut, cutsCut}},
        {"both at their limits", kMaxKeyframes, kMaxCutSegments, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        startOver();
        for (const std::string& name : uncutFiles(folder_)) fs::remove(folder_ / name);
        writeProject(projectHolding(c.keyframes, c.cuts));
        const std::string original = readText(projectFile());
        // The stored project keeps the camera bubble off, though the folder has a camera.
        writeText(folder_ / "camera.mov", "");

        EditorViewModel& vm = openLoaded(20'000);
        EXPECT_FALSE(vm.project().cameraSettings.enabled) << "the stored choice, read before the file was kept";
        EXPECT_EQ(vm.project().keyframes.size(), std::min(c.keyframes, kMaxKeyframes));
        EXPECT_EQ(vm.project().trimState.cutSegments.size(), std::min(c.cuts, kMaxCutSegments));
        EXPECT_FALSE(vm.saveProblem().has_value());
        const auto kept = uncutFiles(folder_);
        if (c.said.empty()) {
            EXPECT_TRUE(kept.empty());
            EXPECT_FALSE(vm.openingNotice().has_value());
            continue;
        }
        ASSERT_EQ(kept.size(), 1u);
        EXPECT_EQ(readText(folder_ / kept[0]), original) << "kept as it was";
        ASSERT_TRUE(vm.openingNotice().has_value());
        const std::string& notice = *vm.openingNotice();
        EXPECT_EQ(notice.rfind("This project was cut to the editor's limits: ", 0), 0u) << notice;
        for (const std::string& part : c.said) EXPECT_NE(notice.find(part), std::string::npos) << notice;
        EXPECT_NE(notice.find("The original is kept in the recording's folder as \"" + kept[0] + "\"."),
                  std::string::npos)
            << notice;

        // Saves write the project the editor holds; the kept file stays whole.
        vm.setTrimIn(0.5);
        EXPECT_FALSE(vm.saveProblem().has_value());
        EXPECT_EQ(storedProject().keyframes, vm.project().keyframes);
        vm_.reset();
        EXPECT_EQ(readText(folder_ / kept[0]), original);
        EXPECT_EQ(uncutFiles(folder_).size(), 1u) << "opened again, the project is whole: nothing more is kept";
        open();
        EXPECT_FALSE(vm_->openingNotice().has_value());
        EXPECT_EQ(uncutFiles(folder_).size(), 1u);
    }
}

TEST_F(ProjectFileKeeping, TheEditorNeverWritesOverACutProjectItCouldNotKeep) {
    writeProject(projectHolding(kMaxKeyframes + 1, 0));
    const std::string original = readText(projectFile());
    CallsSwap swap(refusing(3));
    EditorViewModel& vm = openLoaded(20'000);
    EXPECT_EQ(vm.project().keyframes.size(), kMaxKeyframes);
    ASSERT_TRUE(vm.openingNotice().has_value());
    EXPECT_NE(vm.openingNotice()->find("The original could not be kept aside, so it is left as it is."),
              std::string::npos)
        << *vm.openingNotice();
    EXPECT_EQ(vm.saveProblem(),
              std::optional<std::string>("project.json was cut to the editor's limits and could not be kept aside"));
    vm.setTrimIn(0.5);  // a save at once
    vm_.reset();        // and the pending autosave
    EXPECT_EQ(readText(projectFile()), original);
    EXPECT_TRUE(uncutFiles(folder_).empty());
}

}  // namespace
}  // namespace editor_test
