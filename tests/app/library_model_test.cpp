// The library over a real recordings folder: AppViewModel's listing, deletes and
// renames through FolderRecordingsLibrary, with what the disk and the list show
// afterwards.
#include <gtest/gtest.h>

#include <filesystem>

#include "library_home_fixture.h"
#include "model/date_time.h"

namespace fs = std::filesystem;
using namespace library_test;

namespace {

// Reduces items to their folder names in list order, so whole listings compare as plain string
// vectors.
std::vector<std::string> names(const std::vector<RecordingItem>& items) {
    std::vector<std::string> out;
    for (const auto& item : items) out.push_back(item.url.filename().string());
    return out;
}

}  // namespace

TEST(FolderRecordingsLibrary, ListsNewestFirstWithDatesLengthsAndFreshIds) {
    TempFolder temp;
    const fs::path root = temp.root() / "Ostraval";
    // The number after the name comes back as the item's date, counted from the reference date,
    // and the last one as its duration.
    makeRecording(root, "Old", 100.0, 3725);
    makeRecording(root, "New", 200.0, 59.9);
    makeRecording(root, "NoMetadata");
    // A plain folder, loose files and a dot folder that even holds a video are all expected to
    // stay out of the five listed items.
    fs::create_directories(root / "NotARecording");
    writeText(root / "settings.json", "{}");
    writeText(root / "export_debug.log", "");
    fs::create_directories(root / ".Hidden");
    writeText(root / ".Hidden" / "video.mov", "x");
    const fs::path bad = makeRecording(root, "BadMetadata");
    writeText(bad / "metadata.json", "{\"startDate\": \"yesterday\"}");
    // This recording lives outside the root, yet it is listed under the link's own name and path.
    const fs::path outside = makeRecording(temp.root(), "Outside", 150.0, 1);
    fs::create_directory_symlink(outside, root / "Linked");

    LibraryModel m(root);
    // A second of slack below the listing time, because the undated items must be dated no earlier
    // than this.
    const auto before = std::chrono::system_clock::now() - std::chrono::seconds(1);
    m.model.loadRecordings();
    const auto& items = m.model.recordings();
    ASSERT_EQ(items.size(), 5u) << ::testing::PrintToString(names(items));
    // The two without readable metadata are dated at the listing, hence on top.
    const auto listed = names(items);
    // Both undated items get the listing time, so their order among themselves is not fixed;
    // sorting the top two makes the check independent of it.
    std::vector<std::string> top = {listed[0], listed[1]};
    std::sort(top.begin(), top.end());
    EXPECT_EQ(top, (std::vector<std::string>{"BadMetadata", "NoMetadata"}));
    EXPECT_EQ(std::vector<std::string>(listed.begin() + 2, listed.end()),
              (std::vector<std::string>{"New", "Linked", "Old"}));
    EXPECT_GE(items[0].date, before);
    EXPECT_EQ(items[0].duration, 0);
    EXPECT_EQ(items[2].date, timeFromReferenceDate(200.0));
    EXPECT_EQ(items[2].duration, 59.9);
    EXPECT_EQ(items[4].duration, 3725);
    EXPECT_EQ(items[3].url, root / "Linked");

    // Keeps New's id so that a second listing can show ids are not carried over, even though the
    // path is unchanged.
    const Uuid firstId = items[2].id;
    m.model.loadRecordings();
    EXPECT_EQ(m.model.recordings()[2].url, root / "New");
    EXPECT_NE(m.model.recordings()[2].id, firstId) << "every listing makes new ids";
}

TEST(FolderRecordingsLibrary, MissingFolderListsNothingAndCreatesNothing) {
    TempFolder temp;
    LibraryModel m(temp.root() / "Documents" / "Ostraval");
    m.model.loadRecordings();
    EXPECT_TRUE(m.model.recordings().empty());
    // Loading must not create the missing Documents folder on the way.
    EXPECT_FALSE(fs::exists(temp.root() / "Documents"));
}

TEST(FolderRecordingsLibrary, DeletesOneOrManyGoingOnPastFailures) {
    struct Case {
        const char* name;
        std::vector<std::string> toDelete;    // folders handed to deleteRecordings
        std::vector<std::string> goneBefore;  // removed behind the library's back
        bool ok;
        std::string errorNames;  // a failure names this folder
        std::vector<std::string> listedAfter;
    };
    const Case cases[] = {
        {"empty batch", {}, {}, true, "", {"C", "B", "A"}},
        {"all three", {"A", "B", "C"}, {}, true, "", {}},
        {"second gone", {"A", "B", "C"}, {"B"}, false, "\"B\"", {}},
        {"first and third gone", {"A", "B", "C"}, {"A", "C"}, false, "\"A\"", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder temp;
        const fs::path root = temp.root() / "Ostraval";
        makeRecording(root, "A", 1.0, 1);
        makeRecording(root, "B", 2.0, 1);
        makeRecording(root, "C", 3.0, 1);
        const fs::path outside = temp.root() / "Outside";
        fs::create_directories(outside);
        writeText(outside / "keep.txt", "keep");
        // A symlink inside A points out of the root; deleting A must remove the link, not the
        // files behind it, which the keep.txt check proves.
        fs::create_directory_symlink(outside, root / "A" / "link");
        LibraryModel m(root);
        m.model.loadRecordings();
        std::vector<RecordingItem> items;
        for (const auto& name : c.toDelete) {
            for (const auto& item : m.model.recordings())
                if (item.url.filename() == name) items.push_back(item);
        }
        // Removing folders after the listing makes their deletes fail while the items are still
        // listed.
        for (const auto& name : c.goneBefore) fs::remove_all(root / name);

        auto result = m.model.deleteRecordings(items);
        EXPECT_EQ(result.ok(), c.ok);
        if (!result.ok()) {
            // When both A and C are gone, only A is required in the message, so the error need not
            // name every failure.
            EXPECT_NE(result.error().find(c.errorNames), std::string::npos) << result.error();
        }
        EXPECT_EQ(names(m.model.recordings()), c.listedAfter) << "the list is reloaded in every case";
        // Every folder handed over is gone afterwards, including those that come after a failing
        // one, so a failure does not stop the rest of the batch.
        for (const auto& name : c.toDelete) EXPECT_FALSE(fs::exists(root / name)) << name;
        EXPECT_EQ(readText(outside / "keep.txt"), "keep");
    }
}

TEST(FolderRecordingsLibrary, AFailedSingleDeleteOrRenameLeavesTheListAsItWas) {
    TempFolder temp;
    const fs::path root = temp.root() / "Ostraval";
    makeRecording(root, "A", 1.0, 1);
    makeRecording(root, "B", 2.0, 1);
    LibraryModel m(root);
    m.model.loadRecordings();
    const auto listed = m.model.recordings();
    // B was made with the later date, so it is listed first and listed[0] is the folder that no
    // longer exists.
    fs::remove_all(root / "B");  // B is listed first (newest)

    auto deleted = m.model.deleteRecording(listed[0]);
    ASSERT_FALSE(deleted.ok());
    EXPECT_NE(deleted.error().find("\"B\""), std::string::npos) << deleted.error();
    EXPECT_EQ(m.model.recordings(), listed) << "no reload after a failed delete";

    // Renaming the same vanished folder fails too and names it in the error.
    auto renamed = m.model.renameRecording(listed[0], "C");
    ASSERT_FALSE(renamed.ok());
    EXPECT_NE(renamed.error().find("\"B\""), std::string::npos) << renamed.error();
    EXPECT_EQ(m.model.recordings(), listed) << "no reload after a failed rename";
}

TEST(FolderRecordingsLibrary, RenameMovesTheFolderAndNeverReplaces) {
    struct Case {
        const char* name;
        std::function<void(const fs::path& root)> prepare;
        std::string newName;
        bool ok;
    };
    const Case cases[] = {
        {"free name", [](const fs::path&) {}, "Renamed", true},
        {"onto a recording", [](const fs::path& root) { makeRecording(root, "Other", 5.0, 1); }, "Other", false},
        {"onto an empty folder", [](const fs::path& root) { fs::create_directories(root / "Empty"); }, "Empty", false},
        {"onto a file", [](const fs::path& root) { writeText(root / "settings.json", "{}"); }, "settings.json", false},
        {"not one name", [](const fs::path&) {}, "../Escaped", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder temp;
        const fs::path root = temp.root() / "Ostraval";
        makeRecording(root, "A", 1.0, 1);
        c.prepare(root);
        LibraryModel m(root);
        m.model.loadRecordings();
        RecordingItem a;
        for (const auto& item : m.model.recordings())
            if (item.url.filename() == "A") a = item;
        const auto before = m.model.recordings();

        auto result = m.model.renameRecording(a, c.newName);
        EXPECT_EQ(result.ok(), c.ok);
        if (c.ok) {
            EXPECT_FALSE(fs::exists(root / "A"));
            EXPECT_TRUE(fs::exists(root / c.newName / "video.mov"));
            EXPECT_EQ(names(m.model.recordings()), std::vector<std::string>{c.newName});
        } else {
            // On any refusal, A keeps its video and the list equals the one taken before the call.
            EXPECT_TRUE(fs::exists(root / "A" / "video.mov")) << "the disk is unchanged";
            EXPECT_FALSE(fs::exists(temp.root() / "Escaped"));
            EXPECT_EQ(m.model.recordings(), before);
        }
    }
    // Outside the cases, a refused rename onto settings.json must also leave that file's content
    // exactly as written.
    TempFolder temp;
    const fs::path root = temp.root() / "Ostraval";
    makeRecording(root, "A", 1.0, 1);
    writeText(root / "settings.json", "{\"keep\": true}");
    LibraryModel m(root);
    m.model.loadRecordings();
    ASSERT_FALSE(m.model.renameRecording(m.model.recordings()[0], "settings.json").ok());
    EXPECT_EQ(readText(root / "settings.json"), "{\"keep\": true}");
}
