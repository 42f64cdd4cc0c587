/*
 * Tests where recordings are kept and how their folders are named. recordingsDirectory gives
 * Documents/Ostraval under HOME, or under the home in the password database when HOME is unset or
 * empty, and only names it. createRecordingDirectory makes a new folder with mode 0700, named from
 * the time, and adds _2, _3 and so on while the name for that second is taken by a folder or a
 * file. isRecordingDirectoryName accepts the names it gives and rejects the others. TempHome
 * points HOME at a temporary root for each test.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <vector>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cstdlib>

#include "model/app_settings.h"
#include "model/recordings_folder.h"
#include "temp_home.h"

namespace fs = std::filesystem;

TEST(RecordingsFolder, LiesInTheDocumentsFolderAndIsNotCreated) {
    TempHome home;
    EXPECT_EQ(recordingsDirectory(), home.recordings());
    // Asking for the path must not create the folder.
    EXPECT_FALSE(fs::exists(home.recordings()));
}

TEST(RecordingsFolder, WithoutHomeTheFolderIsInThePasswordDatabasesHome) {
    TempHome home;  // brings HOME back afterwards
    const passwd* user = ::getpwuid(::getuid());
    // The test is skipped rather than failed on a system whose user has no usable home entry,
    // since then there is no expected path to compare with.
    if (!user || !user->pw_dir || !*user->pw_dir) GTEST_SKIP() << "this user has no home in the password database";
    const fs::path expected = fs::path(user->pw_dir) / "Documents" / "Ostraval";
    struct Case {
        const char* name;
        const char* home;  // null: unset
    };
    // An unset HOME and an empty HOME must both fall back to the same path from the password
    // database.
    for (const Case& c : {Case{"unset", nullptr}, Case{"empty", ""}}) {
        SCOPED_TRACE(c.name);
        if (c.home) ::setenv("HOME", c.home, 1);
        else ::unsetenv("HOME");
        // Neither the recordings nor the settings go to the root of the file system.
        EXPECT_EQ(recordingsDirectory(), expected);
        EXPECT_EQ(AppSettings::filePath(), expected / "settings.json");
    }
}

TEST(RecordingsFolder, AHomeWhoseBytesAreNotTextIsTakenAsItIs) {
    TempHome home;
    // Latin-1 names, as an older system made them: not UTF-8.
    for (const char* name : {"caf\xe9", "\xff\xfe-x", "plain"}) {
        SCOPED_TRACE(name);
        const fs::path odd = home.root() / name;
        fs::create_directories(odd);
        ::setenv("HOME", odd.c_str(), 1);
        EXPECT_EQ(recordingsDirectory(), odd / "Documents" / "Ostraval");
        auto made = createRecordingDirectory();
        ASSERT_TRUE(made.ok()) << made.error();
        EXPECT_EQ(made->parent_path(), odd / "Documents" / "Ostraval");
        EXPECT_TRUE(fs::is_directory(*made));
    }
}

TEST(RecordingsFolder, NewFoldersAreDistinctPrivateAndNamedByTime) {
    TempHome home;
    auto first = createRecordingDirectory();
    auto second = createRecordingDirectory();
    ASSERT_TRUE(first.ok()) << first.error();
    ASSERT_TRUE(second.ok()) << second.error();
    EXPECT_NE(*first, *second);
    // Recording_yyyy-MM-dd_HH-mm-ss, with a suffix for the second one of the same second.
    auto isFolderName = [](const std::string& name) {
        // The pattern is 29 characters. Its first 10, "Recording_", must match literally; after
        // that each 'd' needs a digit and every other character must match exactly. Anything past
        // 29 characters must be empty or "_2".
        const std::string pattern = "Recording_dddd-dd-dd_dd-dd-dd";
        if (name.size() < pattern.size() || name.compare(0, 10, pattern, 0, 10) != 0) return false;
        for (std::size_t i = 10; i < pattern.size(); ++i) {
            bool digit = name[i] >= '0' && name[i] <= '9';
            if (pattern[i] == 'd' ? !digit : name[i] != pattern[i]) return false;
        }
        std::string rest = name.substr(pattern.size());
        return rest.empty() || rest == "_2";
    };
    for (const fs::path& folder : {*first, *second}) {
        EXPECT_EQ(folder.parent_path(), home.recordings());
        EXPECT_TRUE(isFolderName(folder.filename().string())) << folder;
        struct stat info {};
        ASSERT_EQ(::stat(folder.c_str(), &info), 0) << folder;
        EXPECT_TRUE(S_ISDIR(info.st_mode));
        // The mask 07777 also covers the setuid, setgid and sticky bits, so the folder must have
        // owner read, write and execute and nothing else.
        EXPECT_EQ(info.st_mode & 07777, 0700u) << folder;
    }
}

TEST(RecordingsFolder, SameSecondGetsSuffixesAndNeverReusesAFolder) {
    TempHome home;
    // One fixed time for all three calls, so they compete for the same second's name.
    const auto now = std::chrono::system_clock::now();
    // The nested parent does not exist yet, and the calls are expected to succeed all the same.
    const fs::path parent = home.root() / "nested" / "Ostraval";
    std::vector<fs::path> folders;
    for (int i = 0; i < 3; ++i) {
        auto folder = createRecordingDirectory(parent, now);
        ASSERT_TRUE(folder.ok()) << folder.error();
        folders.push_back(*folder);
    }
    const std::string base = folders[0].filename().string();
    EXPECT_EQ(folders[1].filename().string(), base + "_2");
    EXPECT_EQ(folders[2].filename().string(), base + "_3");

    // A plain file in the way is not taken for a folder either.
    auto blocked = home.root() / "blocked";
    fs::create_directories(blocked);
    // A plain file with the base name already exists, so the next folder must take _2 rather than
    // open that file.
    std::ofstream(blocked / folders[0].filename()) << "x";
    auto next = createRecordingDirectory(blocked, now);
    ASSERT_TRUE(next.ok());
    EXPECT_EQ(next->filename().string(), base + "_2");
}

TEST(RecordingsFolder, UncreatableParentIsAnError) {
    TempHome home;
    std::ofstream(home.root() / "file") << "x";
    // The parent would have to be made beneath a regular file, which cannot hold a folder, so
    // creation fails.
    auto folder = createRecordingDirectory(home.root() / "file" / "Ostraval", std::chrono::system_clock::now());
    EXPECT_FALSE(folder.ok());
}

TEST(RecordingsFolder, TellsTheNamesItGivesFromOthers) {
    TempHome home;
    const auto now = std::chrono::system_clock::now();
    for (int i = 0; i < 3; ++i) {
        auto folder = createRecordingDirectory(home.recordings(), now);
        ASSERT_TRUE(folder.ok()) << folder.error();
        EXPECT_TRUE(isRecordingDirectoryName(folder->filename().string())) << *folder;
    }
    struct Case {
        const char* name;
        bool given;
    };
    // A suffix starts at 2, has no leading zero and has at most four digits: 1000 is accepted,
    // 10000 is not. The prefix is case-sensitive, and the separators and digit fields must match
    // exactly.
    const Case cases[] = {
        {"Recording_2026-12-15_10-00-00", true},
        {"Recording_2026-12-15_10-00-00_2", true},
        {"Recording_2026-12-15_10-00-00_1000", true},
        {"Recording_2026-12-15_10-00-00_1", false},   // the first has no suffix
        {"Recording_2026-12-15_10-00-00_02", false},  // never a leading zero
        {"Recording_2026-12-15_10-00-00_", false},
        {"Recording_2026-12-15_10-00-00_10000", false},
        {"Recording_2026-12-15_10-00-00 copy", false},
        {"Recording_2026-12-15_10-00", false},
        {"Recording_2026-12-15T10-00-00", false},
        {"Recording_2026-1a-15_10-00-00", false},
        {"recording_2026-12-15_10-00-00", false},
        {"My talk", false},
        {"", false},
    };
    for (const Case& c : cases) EXPECT_EQ(isRecordingDirectoryName(c.name), c.given) << c.name;
}
