// Saves that cannot reach the disk: the editor knows why for as long as its edits
// are not saved, and goes on editing in memory; a second editor of a recording
// that another holds saves nothing over the first's edits and says so.
#include <QSignalSpy>

#include <cerrno>
#include <cstring>

#include "editor_test_support.h"

namespace editor_test {
namespace {

using EditorSaving = EditorTest;

TEST_F(EditorSaving, AFailedSaveIsKnownUntilASaveSucceedsAndEditsGoOnInMemory) {
    struct Case {
        const char* name;
        std::function<void(const fs::path& folder)> breakIt;
        std::function<void(const fs::path& folder)> mendIt;
        int error;  // what the system says about the save
    };
    const Case cases[] = {
        {"project.json cannot be replaced",
         [](const fs::path& f) {
             fs::remove(f / "project.json");
             fs::create_directory(f / "project.json");
         },
         [](const fs::path& f) { fs::remove(f / "project.json"); }, EISDIR},
        {"the folder is gone", [](const fs::path& f) { fs::remove_all(f); },
         [](const fs::path& f) { fs::create_directories(f); }, ENOENT},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        startOver();
        EditorViewModel& vm = openLoaded(10);
        vm.saveProject();
        EXPECT_FALSE(vm.saveProblem().has_value());
        QSignalSpy changes(&vm, &EditorViewModel::saveProblemChanged);

        c.breakIt(folder_);
        vm.addKeyframe();
        ASSERT_TRUE(vm.saveProblem().has_value());
        EXPECT_NE(vm.saveProblem()->find(std::strerror(c.error)), std::string::npos) << *vm.saveProblem();
        vm.setTrimOut(8);
        EXPECT_EQ(vm.project().keyframes.size(), 1u);
        EXPECT_EQ(vm.project().trimState.outPoint, 8.0);
        EXPECT_TRUE(vm.saveProblem().has_value()) << "still unsaved";
        EXPECT_EQ(changes.count(), 1);

        c.mendIt(folder_);
        vm.setTrimIn(1);
        EXPECT_FALSE(vm.saveProblem().has_value());
        EXPECT_EQ(changes.count(), 2);
        const EditProject stored = storedProject();
        EXPECT_EQ(stored.keyframes.size(), 1u);
        EXPECT_EQ(stored.trimState.inPoint, 1.0);
        EXPECT_EQ(stored.trimState.outPoint, 8.0);
    }
}

TEST_F(EditorSaving, ASecondEditorOfTheSameRecordingSavesNothingAndSaysSo) {
    EditorViewModel& first = openLoaded(10);
    first.addKeyframe();
    ASSERT_EQ(storedProject().keyframes.size(), 1u);
    {
        FakePlayerFactory players;
        EditorViewModel second(folder_, players.factory());
        players.screen()->finishLoading(10, QSize(1920, 1080));
        EXPECT_EQ(second.saveProblem(),
                  std::optional<std::string>("this recording is open in another copy of Ostraval"));
        EXPECT_EQ(second.project().keyframes.size(), 1u) << "it shows the first's edits";
        second.clearKeyframes();
        second.setTrimIn(2);
        EXPECT_TRUE(second.project().keyframes.empty()) << "and edits in memory";
        processEventsFor(std::chrono::milliseconds(EditorViewModel::kAutosaveDelayMs * 2));
    }  // its pending autosave goes with it
    EditProject stored = storedProject();
    EXPECT_EQ(stored.keyframes.size(), 1u);
    EXPECT_EQ(stored.trimState.inPoint, 0.0);

    first.setTrimIn(3);
    EXPECT_FALSE(first.saveProblem().has_value());
    EXPECT_EQ(storedProject().trimState.inPoint, 3.0);

    // Once the first has closed, the recording is free for the next.
    EditorViewModel& third = open();
    EXPECT_FALSE(third.saveProblem().has_value());
    third.setTrimIn(4);
    EXPECT_EQ(storedProject().trimState.inPoint, 4.0);
}

}  // namespace
}  // namespace editor_test
