/*
 * Tests for listing, deleting and renaming recording folders. Each test builds folders in a
 * TempFolder with makeRecording and writeText, calls listRecordingFolders, removeRecordingFolder
 * or renameRecordingFolder, and then checks both the result and what is left on disk. Listing is
 * checked for which entries count as recordings, the newest-first order by metadata date,
 * fallbacks for missing or bad metadata, symlinks and RecordingMetadataCache reuse. Deleting and
 * renaming are checked for what they leave untouched and for the errors they return.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/library/recording_folders.h"
#include "library_fixture.h"
#include "model/date_time.h"

namespace fs = std::filesystem;
using namespace library_test;

namespace {

// Reduces a listing to the last component of each url, so a whole order can be compared as one
// vector.
std::vector<std::string> names(const std::vector<ListedRecording>& list) {
    std::vector<std::string> out;
    for (const auto& item : list) out.push_back(item.url.filename().string());
    return out;
}

// Names of the direct entries in the order the file system lists them.
std::vector<std::string> listingOrder(const fs::path& folder) {
    // Used as the expected order when dates tie, because directory_iterator order is unspecified
    // and differs between file systems; comparing against it avoids assuming alphabetical order.
    std::vector<std::string> out;
    for (const auto& entry : fs::directory_iterator(folder)) out.push_back(entry.path().filename().string());
    return out;
}

}  // namespace

TEST(LibraryListing, MissingFolderIsEmptyAndNotCreated) {
    TempFolder temp;
    const fs::path folder = temp.root() / "Documents" / "Ostraval";
    // Listing a path that does not exist yields an empty list, and the next check shows it creates
    // no parent folders either.
    EXPECT_TRUE(listRecordingFolders(folder).empty());
    EXPECT_FALSE(fs::exists(temp.root() / "Documents"));
}

TEST(LibraryListing, KeepsOnlyVisibleFoldersWithAVideoNewestFirst) {
    TempFolder temp;
    const fs::path root = temp.root();
    makeRecording(root, "Old", 100.0, 12.5);
    makeRecording(root, "New", 300.0, 3.0);
    makeRecording(root, "Middle", 200.0, 60.0);
    // Every entry from here on must be skipped: a hidden folder even though its date 400 is the
    // newest, a folder with metadata but no video.mov, plain files, and a video.mov lying in the
    // root itself.
    makeRecording(root, ".Hidden", 400.0, 1.0);
    fs::create_directories(root / "NoVideo");
    writeText(root / "NoVideo" / "metadata.json", "{}");
    writeText(root / "settings.json", "{}");
    writeText(root / "export_debug.log", "log");
    writeText(root / "video.mov", "a movie lying in the recordings folder itself");

    const auto listed = listRecordingFolders(root);
    // The order follows startDate (300, 200, 100), not creation order or names.
    EXPECT_EQ(names(listed), (std::vector<std::string>{"New", "Middle", "Old"}));
    ASSERT_EQ(listed.size(), 3u);
    EXPECT_EQ(listed[0].url, root / "New");
    EXPECT_DOUBLE_EQ(listed[0].date, 300.0);
    EXPECT_DOUBLE_EQ(listed[2].duration, 12.5);
}

TEST(LibraryListing, MissingOrBadMetadataIsDatedNowWithNoLength) {
    TempFolder temp;
    const fs::path root = temp.root();
    makeRecording(root, "Dated", 500.0, 9.0);
    makeRecording(root, "NoMetadata");
    makeRecording(root, "Garbage");
    writeText(root / "Garbage" / "metadata.json", "{ not json");
    makeRecording(root, "WrongType");
    writeText(root / "WrongType" / "metadata.json",
              R"({"startDate":"yesterday","duration":1,"screenWidth":1,"screenHeight":1,"cursorEvents":[]})");
    // A card needs only the date, length and size: what follows them is not read,
    // so a file without its events still lists with its date.
    makeRecording(root, "NoEvents");
    writeText(root / "NoEvents" / "metadata.json", R"({"startDate":1,"duration":2,"screenWidth":1,"screenHeight":1})");

    // Bracketing the listing with two clock reads lets the undated entries, which are dated at
    // listing time, be checked against a window instead of an exact value.
    const double before = referenceDateNow();
    const auto listed = listRecordingFolders(root);
    const double after = referenceDateNow();
    ASSERT_EQ(listed.size(), 5u);
    // The undated ones carry the time of the listing, so they come before 500.
    EXPECT_EQ(listed[3].url.filename(), "Dated");
    EXPECT_EQ(listed[4].url.filename(), "NoEvents");
    EXPECT_EQ(listed[4].date, 1.0);
    EXPECT_EQ(listed[4].duration, 2.0);
    // The condition i + 2 < 5 stops at i = 2, so this covers only the three undated entries
    // (NoMetadata, Garbage, WrongType). Their order among themselves is not checked.
    for (std::size_t i = 0; i + 2 < listed.size(); ++i) {
        SCOPED_TRACE(listed[i].url.filename().string());
        EXPECT_GE(listed[i].date, before);
        EXPECT_LE(listed[i].date, after);
        EXPECT_EQ(listed[i].duration, 0.0);
    }
}

TEST(LibraryListing, EqualDatesKeepTheListingOrder) {
    TempFolder temp;
    // All four share date 42, so the listing order must equal the directory's own order, which
    // requires a stable sort.
    for (const char* name : {"C", "A", "D", "B"}) makeRecording(temp.root(), name, 42.0, 1.0);
    EXPECT_EQ(names(listRecordingFolders(temp.root())), listingOrder(temp.root()));
}

TEST(LibraryListing, ListsAFolderLinkedIntoTheRecordingsFolder) {
    TempFolder temp;
    const fs::path root = temp.root() / "Ostraval";
    fs::create_directories(root);
    const fs::path elsewhere = makeRecording(temp.root(), "Elsewhere", 77.0, 5.0);
    fs::create_directory_symlink(elsewhere, root / "Linked");
    // The dangling link must be skipped. The linked folder is listed under its link path inside
    // root, not under its target.
    fs::create_symlink(temp.root() / "nothing-here", root / "Dangling");

    const auto listed = listRecordingFolders(root);
    ASSERT_EQ(names(listed), (std::vector<std::string>{"Linked"}));
    EXPECT_EQ(listed[0].url, root / "Linked");
    EXPECT_DOUBLE_EQ(listed[0].date, 77.0);
}

TEST(LibraryListing, CacheReusesUnchangedMetadataAndRereadsChangedFiles) {
    TempFolder temp;
    const fs::path root = temp.root();
    const fs::path a = makeRecording(root, "A", 10.0, 1.0);
    const fs::path b = makeRecording(root, "B", 20.0, 2.0);
    // The cache is passed by pointer; the first listing fills one entry per folder.
    RecordingMetadataCache cache;
    ASSERT_EQ(listRecordingFolders(root, &cache).size(), 2u);
    EXPECT_EQ(cache.entries.size(), 2u);

    // A: same bytes length, same time stamps, different content: the cache answers.
    const std::string original = readText(a / "metadata.json");
    // Saved so the file's access and modify times can be put back after it is overwritten.
    struct stat before {};
    ASSERT_EQ(::stat((a / "metadata.json").c_str(), &before), 0);
    std::string changed = original;
    // Every '1' becomes '3', so the byte length stays the same: for example date 10 becomes 30 and
    // duration 1 becomes 3.
    std::replace(changed.begin(), changed.end(), '1', '3');  // duration 1 -> 3, date 10 -> 30
    ASSERT_NE(changed, original);
    {
        // "r+" writes over the bytes in place without truncating, so the size is unchanged.
        FILE* file = std::fopen((a / "metadata.json").c_str(), "r+");
        ASSERT_NE(file, nullptr);
        std::fwrite(changed.data(), 1, changed.size(), file);
        std::fclose(file);
    }
    // Restoring both times leaves size and mtime exactly as the cache saw them, and the test
    // expects the cache to keep its stale entry.
    const timespec times[2] = {before.st_atim, before.st_mtim};
    ASSERT_EQ(::utimensat(AT_FDCWD, (a / "metadata.json").c_str(), times, 0), 0);
    // B: rewritten (a new file): read again.
    RecordingMetadata metadata = *loadRecordingMetadata(b);
    metadata.duration = 8.0;
    ASSERT_TRUE(saveRecordingMetadata(metadata, b).ok());

    auto listed = listRecordingFolders(root, &cache);
    // B (20) comes before the cached A (10); without the cache A reads as 30 and leads.
    ASSERT_EQ(names(listed), (std::vector<std::string>{"B", "A"}));
    EXPECT_DOUBLE_EQ(listed[0].duration, 8.0);
    EXPECT_DOUBLE_EQ(listed[1].duration, 1.0);  // from the cache
    // Without the cache the new content shows.
    listed = listRecordingFolders(root);
    EXPECT_EQ(names(listed), (std::vector<std::string>{"A", "B"}));
    EXPECT_DOUBLE_EQ(listed[0].duration, 3.0);

    // A folder that went is forgotten by the cache.
    fs::remove_all(b);
    // After B's folder is removed, the next cached listing drops its entry, leaving one.
    listRecordingFolders(root, &cache);
    EXPECT_EQ(cache.entries.size(), 1u);
}

TEST(LibraryDelete, RemovesTheFolderAndUnlinksLinksWithoutFollowingThem) {
    TempFolder temp;
    const fs::path root = temp.root() / "Ostraval";
    const fs::path outside = temp.root() / "Outside";
    fs::create_directories(outside / "inner");
    writeText(outside / "keep.txt", "keep");
    writeText(outside / "inner" / "keep.txt", "keep");
    const fs::path folder = makeRecording(root, "Recording", 1.0, 1.0);
    fs::create_directories(folder / "cursors" / "deeper");
    writeText(folder / "cursors" / "0.png", "png");
    writeText(folder / "cursors" / "deeper" / "1.png", "png");
    fs::create_directory_symlink(outside, folder / "link-to-folder");
    fs::create_directory_symlink(outside, folder / "cursors" / "nested-link");
    fs::create_symlink(outside / "keep.txt", folder / "link-to-file");
    ::chmod((folder / "cursors" / "deeper").c_str(), 0500);  // removable by its owner all the same

    // The three links point outside the recording. Removal must delete the links themselves, and
    // the keep.txt checks show their targets survive.
    auto removed = removeRecordingFolder(folder);
    ASSERT_TRUE(removed.ok()) << removed.error();
    // symlink_status is used so that a leftover link, even a dangling one, would still count as
    // existing.
    EXPECT_FALSE(fs::exists(fs::symlink_status(folder)));
    EXPECT_TRUE(fs::exists(root));
    EXPECT_EQ(readText(outside / "keep.txt"), "keep");
    EXPECT_EQ(readText(outside / "inner" / "keep.txt"), "keep");
}

TEST(LibraryDelete, ALinkedRecordingLosesTheLinkOnly) {
    TempFolder temp;
    const fs::path root = temp.root() / "Ostraval";
    fs::create_directories(root);
    const fs::path target = makeRecording(temp.root(), "Target", 1.0, 1.0);
    fs::create_directory_symlink(target, root / "Linked");

    // Given the link path, only the link goes; the target folder keeps its video and metadata.
    auto removed = removeRecordingFolder(root / "Linked");
    ASSERT_TRUE(removed.ok()) << removed.error();
    EXPECT_FALSE(fs::exists(fs::symlink_status(root / "Linked")));
    EXPECT_TRUE(fs::exists(target / "video.mov"));
    EXPECT_TRUE(fs::exists(target / "metadata.json"));
}

TEST(LibraryDelete, AFolderAlreadyGoneFailsNamingIt) {
    TempFolder temp;
    // The error must quote the folder's name and include the system's text for a missing path.
    auto removed = removeRecordingFolder(temp.root() / "Recording_gone");
    ASSERT_FALSE(removed.ok());
    EXPECT_NE(removed.error().find("\"Recording_gone\""), std::string::npos) << removed.error();
    EXPECT_NE(removed.error().find("No such file or directory"), std::string::npos) << removed.error();
}

TEST(LibraryRename, MovesTheFolderNextToItself) {
    TempFolder temp;
    const fs::path folder = makeRecording(temp.root(), "Old", 5.0, 2.0);
    // The new name is resolved next to the old folder, in the same parent.
    auto renamed = renameRecordingFolder(folder, "New name");
    ASSERT_TRUE(renamed.ok()) << renamed.error();
    EXPECT_FALSE(fs::exists(folder));
    EXPECT_EQ(readText(temp.root() / "New name" / "video.mov"), "not a movie");
    EXPECT_TRUE(loadRecordingMetadata(temp.root() / "New name").ok());
}

TEST(LibraryRename, NeverReplacesWhatExistsAndRefusesNonNames) {
    TempFolder temp;
    const fs::path root = temp.root();
    const fs::path folder = makeRecording(root, "Mine", 5.0, 2.0);
    makeRecording(root, "Other", 6.0, 3.0);
    fs::create_directories(root / "Empty");
    writeText(root / "settings.json", "{}");
    fs::create_symlink(root / "nowhere", root / "Dangling");

    struct Case {
        std::string name;
        std::string reason;  // part of the error
    };
    // Any existing entry (folder, empty folder, file or dangling link) fails with "File exists".
    // Anything that is not a single path component, including a string with an embedded NUL built
    // with explicit length 3, fails with "one folder name".
    const Case cases[] = {
        {"Other", "File exists"},         {"Empty", "File exists"},
        {"settings.json", "File exists"}, {"Dangling", "File exists"},
        {"", "one folder name"},          {".", "one folder name"},
        {"..", "one folder name"},        {"a/b", "one folder name"},
        {"/", "one folder name"},         {std::string("a\0b", 3), "one folder name"},
    };
    // Every case renames the same folder; since each must fail, Mine is still there for the next
    // case.
    for (const Case& c : cases) {
        SCOPED_TRACE("name: " + c.name);
        auto renamed = renameRecordingFolder(folder, c.name);
        ASSERT_FALSE(renamed.ok());
        EXPECT_NE(renamed.error().find("\"Mine\""), std::string::npos) << renamed.error();
        EXPECT_NE(renamed.error().find(c.reason), std::string::npos) << renamed.error();
    }
    // The disk is as it was.
    EXPECT_EQ(readText(folder / "video.mov"), "not a movie");
    EXPECT_TRUE(fs::is_empty(root / "Empty"));
    EXPECT_EQ(readText(root / "settings.json"), "{}");
    EXPECT_EQ(readText(root / "Other" / "video.mov"), "not a movie");
    EXPECT_TRUE(fs::is_symlink(root / "Dangling"));
}

TEST(LibraryRename, AFolderAlreadyGoneFailsNamingIt) {
    TempFolder temp;
    auto renamed = renameRecordingFolder(temp.root() / "Gone", "Back");
    ASSERT_FALSE(renamed.ok());
    EXPECT_NE(renamed.error().find("\"Gone\""), std::string::npos);
    EXPECT_NE(renamed.error().find("No such file or directory"), std::string::npos);
    // A failed rename leaves no folder under the new name.
    EXPECT_FALSE(fs::exists(temp.root() / "Back"));
}
