#include "model/temporary_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "named_temporary_child.h"
#include "scoped_umask.h"

namespace fs = std::filesystem;

namespace {

// True when `text` holds whole UTF-8 characters only.
bool isWholeUtf8(const std::string& text) {
    for (size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        const size_t length = lead < 0x80         ? 1
                              : (lead >> 5) == 6  ? 2
                              : (lead >> 4) == 14 ? 3
                              : (lead >> 3) == 30 ? 4
                                                  : 0;
        if (length == 0 || i + length > text.size()) return false;
        for (size_t k = 1; k < length; ++k) {
            if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return false;
        }
        i += length;
    }
    return true;
}

std::string fileText(const fs::path& file) {
    std::ifstream in(file);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class TemporaryFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() / ("ostraval_temporary_file_" + std::to_string(::getpid()));
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }
    std::vector<std::string> folderNames() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(dir_)) names.push_back(entry.path().filename().string());
        return names;
    }
    fs::path dir_;
};

TEST_F(TemporaryFileTest, EveryNameTheFolderTakesGetsATemporaryBesideItAndIsWrittenWhole) {
    const std::string e = "\xC3\xA9";  // é, two bytes
    struct Case {
        const char* name;
        std::string fileName;
    };
    const Case cases[] = {
        {"short", "export.mp4"},
        {"247 bytes: fits as it is", std::string(243, 'a') + ".mp4"},
        {"248 bytes", std::string(244, 'a') + ".mp4"},
        {"255 bytes, the longest", std::string(251, 'a') + ".mp4"},
        {"255 bytes of two-byte characters, cut inside one",
         [&] {
             std::string s;
             while (s.size() < 254) s += e;
             return s + "a";
         }()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_LE(c.fileName.size(), 255u);
        const fs::path destination = dir_ / c.fileName;
        auto file = TemporaryFile::createBeside(destination);
        ASSERT_TRUE(file.ok()) << file.error();
        const std::string temporary = (*file)->path().filename().string();
        EXPECT_EQ(temporary[0], '.') << "hidden";
        EXPECT_LE(temporary.size(), 255u);
        EXPECT_EQ((*file)->path().parent_path(), dir_);
        // Cut at a character: the name less its random end is a prefix of ".<name>".
        const std::string stem = temporary.substr(0, temporary.size() - 7);
        EXPECT_EQ(("." + c.fileName).rfind(stem, 0), 0u) << stem;
        EXPECT_TRUE(isWholeUtf8(stem)) << "no character is split";
        ASSERT_EQ(::write((*file)->fd(), "movie", 5), 5);
        ASSERT_TRUE((*file)->sync().ok());
        ASSERT_TRUE((*file)->moveOver(destination).ok());
        std::ifstream in(destination);
        std::string text;
        in >> text;
        EXPECT_EQ(text, "movie");
        EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 1) << "nothing else left";
        fs::remove(destination);
    }
}

// A file with no name shows nowhere in the folder while it is written (through its
// descriptor and through its path, as the export's writer does) nor after it is
// dropped; moved, it replaces the destination whole, under the longest names too.
TEST_F(TemporaryFileTest, AFileWithNoNameIsSeenOnlyOnceMovedOverTheDestination) {
    struct Case {
        const char* name;
        std::string fileName;
        const char* earlier;  // the destination's contents before, or null
        bool moved;
    };
    const Case cases[] = {
        {"new destination", "export.mp4", nullptr, true},
        {"over an earlier file", "export.mp4", "earlier", true},
        {"dropped over an earlier file", "export.mp4", "earlier", false},
        {"dropped", "export.mp4", nullptr, false},
        {"255 bytes, the longest", std::string(251, 'a') + ".mp4", "earlier", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path destination = dir_ / c.fileName;
        if (c.earlier) std::ofstream(destination) << c.earlier;
        const std::vector<std::string> before = folderNames();
        {
            auto file = TemporaryFile::createUnnamedBeside(destination, 0640);
            ASSERT_TRUE(file.ok()) << file.error();
            if ((*file)->hasName()) GTEST_SKIP() << "the temporary folder's file system makes no unnamed files";
            ASSERT_EQ(::write((*file)->fd(), "mov", 3), 3);
            const int other = ::open((*file)->path().c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
            ASSERT_GE(other, 0) << (*file)->path();
            ASSERT_EQ(::write(other, "ie", 2), 2);
            ::close(other);
            EXPECT_EQ(folderNames(), before) << "nothing new in the folder while it is written";
            if (c.earlier) {
                EXPECT_EQ(fileText(destination), c.earlier);
            }
            ASSERT_TRUE((*file)->sync().ok());
            if (c.moved) {
                ASSERT_TRUE((*file)->moveOver(destination).ok());
                EXPECT_EQ((fs::status(destination).permissions() & fs::perms::all),
                          fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
            }
        }
        EXPECT_EQ(fileText(destination), c.moved ? "movie" : (c.earlier ? c.earlier : ""));
        const std::vector<std::string> expected =
            c.moved || c.earlier ? std::vector<std::string>{c.fileName} : std::vector<std::string>{};
        EXPECT_EQ(folderNames(), expected) << "nothing else left";
        fs::remove(destination);
    }
}

// Without a mode of its own a new file gets what any program's new file gets,
// with a name or without; with one it gets exactly that.
TEST_F(TemporaryFileTest, PermissionsAreTheUmasksUnlessAModeIsGiven) {
    struct Case {
        const char* name;
        bool unnamed;
        TemporaryFile::Mode mode;
        mode_t umask;
        mode_t expected;
    };
    const Case cases[] = {
        {"unnamed, umask 077", true, std::nullopt, 077, 0600},
        {"unnamed, umask 022", true, std::nullopt, 022, 0644},
        {"named, umask 077", false, std::nullopt, 077, 0600},
        {"named, umask 027", false, std::nullopt, 027, 0640},
        {"unnamed, 0644 under umask 077", true, 0644, 077, 0644},
        {"named, 0600 under umask 022", false, 0600, 022, 0600},
    };
    const fs::path destination = dir_ / "export.mp4";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        {
            const ScopedUmask mask(c.umask);
            auto file = c.unnamed ? TemporaryFile::createUnnamedBeside(destination, c.mode)
                                  : TemporaryFile::createBeside(destination, c.mode);
            ASSERT_TRUE(file.ok()) << file.error();
            ASSERT_TRUE((*file)->moveOver(destination).ok());
        }
        struct stat info {};
        ASSERT_EQ(::stat(destination.c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 07777, c.expected);
        fs::remove(destination);
    }
}

TEST(NamedTemporaryChild, DISABLED_HoldsUntilKilled) { holdNamedTemporaryUntilKilled(); }

// The sweep takes only what a writer of ours made and no live process holds:
// regular files of exactly the hidden ".<name>.XXXXXX" form for the names asked.
TEST_F(TemporaryFileTest, RemovingStaleTemporariesTakesOnlyUnlockedFilesOfTheWritersOwnForm) {
    const fs::path destination = dir_ / "project.json";
    const fs::path elsewhere = dir_ / "elsewhere";
    fs::create_directories(elsewhere);
    NamedTemporaryChild child;
    std::unique_ptr<TemporaryFile> writer;
    int lockedFd = -1;
    auto plainFile = [&](const std::string& name) {
        std::ofstream(dir_ / name) << "partial";
        return name;
    };
    struct Case {
        const char* name;
        std::function<std::string()> make;  // makes the entry, gives its name
        bool removed;
    };
    const Case cases[] = {
        {"left by a killed writer", [&] { return plainFile(".project.json.Ab3xYz"); }, true},
        {"held by a writer in a live child process", [&] { return child.start(destination); }, false},
        {"held by a writer in this process",
         [&] {
             auto made = TemporaryFile::createBeside(destination);
             EXPECT_TRUE(made.ok());
             if (!made.ok()) return std::string();
             writer = std::move(*made);
             return writer->path().filename().string();
         },
         false},
        {"locked through another open file",
         [&] {
             const std::string name = plainFile(".project.json.Lck012");
             lockedFd = ::open((dir_ / name).c_str(), O_RDWR | O_CLOEXEC);
             struct flock lock {};
             lock.l_type = F_WRLCK;
             lock.l_whence = SEEK_SET;
             EXPECT_EQ(::fcntl(lockedFd, F_OFD_SETLK, &lock), 0);
             return name;
         },
         false},
        {"five random letters", [&] { return plainFile(".project.json.Ab3xY"); }, false},
        {"seven random letters", [&] { return plainFile(".project.json.Ab3xYz7"); }, false},
        {"a character mkstemp does not use", [&] { return plainFile(".project.json.Ab-xYz"); }, false},
        {"not hidden", [&] { return plainFile("project.json.Ab3xYz"); }, false},
        {"no dot before the random end", [&] { return plainFile(".project.json_Ab3xYz"); }, false},
        {"another file's temporary", [&] { return plainFile(".settings.json.Ab3xYz"); }, false},
        {"the destination itself", [&] { return plainFile("project.json"); }, false},
        {"a symbolic link to a stale-looking file",
         [&] {
             std::ofstream(elsewhere / ".project.json.Tgt123") << "not ours";
             fs::create_symlink(elsewhere / ".project.json.Tgt123", dir_ / ".project.json.Lnk123");
             return std::string(".project.json.Lnk123");
         },
         false},
        {"a dangling symbolic link",
         [&] {
             fs::create_symlink(dir_ / "nowhere", dir_ / ".project.json.Dgl123");
             return std::string(".project.json.Dgl123");
         },
         false},
        {"a folder",
         [&] {
             fs::create_directory(dir_ / ".project.json.Dir123");
             return std::string(".project.json.Dir123");
         },
         false},
        {"a FIFO",
         [&] {
             EXPECT_EQ(::mkfifo((dir_ / ".project.json.Ffo123").c_str(), 0600), 0);
             return std::string(".project.json.Ffo123");
         },
         false},
    };
    std::vector<std::string> expectedRemoved;
    std::vector<std::pair<const char*, std::string>> kept;
    std::string childName;
    for (const Case& c : cases) {
        const std::string name = c.make();
        ASSERT_FALSE(name.empty()) << c.name;
        if (c.removed) {
            expectedRemoved.push_back(name);
        } else {
            kept.emplace_back(c.name, name);
        }
        if (std::string(c.name) == "held by a writer in a live child process") childName = name;
    }

    const auto isProjectFile = [](std::string_view name) { return name == "project.json"; };
    StaleTemporarySweep sweep = TemporaryFile::removeStale(dir_, isProjectFile);
    EXPECT_EQ(sweep.removed, expectedRemoved);
    EXPECT_EQ(sweep.problems, std::vector<std::string>{});
    for (const std::string& name : expectedRemoved) EXPECT_FALSE(fs::exists(fs::symlink_status(dir_ / name))) << name;
    for (const auto& [why, name] : kept) EXPECT_TRUE(fs::exists(fs::symlink_status(dir_ / name))) << why;
    EXPECT_TRUE(fs::exists(elsewhere / ".project.json.Tgt123")) << "a link's target is not touched";

    // Its writer killed, the child's file is stale: the next sweep takes it, and only it.
    child.kill();
    sweep = TemporaryFile::removeStale(dir_, isProjectFile);
    EXPECT_EQ(sweep.removed, std::vector<std::string>{childName});
    EXPECT_EQ(sweep.problems, std::vector<std::string>{});
    for (const auto& [why, name] : kept) {
        if (name != childName) {
            EXPECT_TRUE(fs::exists(fs::symlink_status(dir_ / name))) << why;
        }
    }
    ::close(lockedFd);

    EXPECT_EQ(TemporaryFile::removeStale(dir_ / "missing", isProjectFile), StaleTemporarySweep{})
        << "a folder that is not there holds nothing to remove";
}

}  // namespace
