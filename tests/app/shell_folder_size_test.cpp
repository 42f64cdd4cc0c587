// The settings panel's folder size: what counts (files at every depth, folders' own
// entries, hidden entries, a link as a link) and what a missing folder gives.
#include <gtest/gtest.h>

#include <fstream>

#include <sys/stat.h>

#include "../model/text_file.h"
#include "app/shell/folder_size.h"
#include "model/uuid.h"

namespace {

// Each instance owns a folder under the system temp directory with a fresh Uuid in its name, so
// tests running side by side never share files. The folder is made on construction and removed
// with everything in it on destruction.
struct TempFolder {
    std::filesystem::path root = std::filesystem::temp_directory_path() / ("shell-size-" + Uuid::generate().toString());
    TempFolder() { std::filesystem::create_directories(root); }
    ~TempFolder() { std::filesystem::remove_all(root); }
};

// lstat describes the entry itself and does not follow links, so a symlink gives the link's own
// size and a folder gives its directory entry's size. A failed lstat fails the test and returns 0
// from the zeroed struct.
std::int64_t ownSize(const std::filesystem::path& path) {
    struct stat info {};
    EXPECT_EQ(::lstat(path.c_str(), &info), 0) << path;
    return info.st_size;
}

}  // namespace

TEST(FolderSize, CountsEveryEntryAtEveryDepthAndLinksAsLinks) {
    TempFolder temp;
    TempFolder outside;
    const auto rec = temp.root / "Ostraval";
    std::filesystem::create_directories(rec);
    // Neither the folder's own entry nor a missing path adds anything, so both an empty folder and
    // a missing one give 0.
    EXPECT_EQ(folderSize(rec), 0) << "an empty folder";
    EXPECT_EQ(folderSize(temp.root / "missing"), 0) << "no folder at all";

    writeBytes(rec / "settings.json", 100);
    writeBytes(rec / "Recording_1" / "video.mov", 5000);
    writeBytes(rec / "Recording_1" / "cursors" / ".hidden.png", 300);
    writeBytes(outside.root / "big.bin", 1 << 20);
    std::filesystem::create_symlink(outside.root / "big.bin", rec / "Recording_1" / "linked.bin");
    std::filesystem::create_directory_symlink(outside.root, rec / "linked-folder");

    // The sum is 100 + 5000 + 300 = 5400 bytes of files, plus the own sizes of the two subfolders
    // and the two links. The 1 MiB file is reachable only through the links, so its size appears
    // nowhere in the sum.
    const std::int64_t expected = 100 + 5000 + 300 + ownSize(rec / "Recording_1") +
                                  ownSize(rec / "Recording_1" / "cursors") +
                                  ownSize(rec / "Recording_1" / "linked.bin") + ownSize(rec / "linked-folder");
    EXPECT_EQ(folderSize(rec), expected) << "the linked megabyte is not counted";
}

TEST(FolderSize, StopsWhenAsked) {
    TempFolder temp;
    for (int i = 0; i < 50; ++i) writeBytes(temp.root / std::to_string(i), 10);
    // The flag is already set before the call, so none of the 50 ten-byte files (500 bytes) is
    // counted.
    std::atomic<bool> stop{true};
    EXPECT_EQ(folderSize(temp.root, &stop), 0);
}

TEST(FolderSize, FormatsInSIUnits) {
    // Units step by 1000 and keep one decimal: 1500 gives 1.5 kB and 2,000,000,000 gives 2.0 GB.
    EXPECT_EQ(formatStorageSize(0).toStdString(), "0 bytes");
    EXPECT_EQ(formatStorageSize(1500).toStdString(), "1.5 kB");
    EXPECT_EQ(formatStorageSize(2'000'000'000).toStdString(), "2.0 GB");
}
