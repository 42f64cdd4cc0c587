#include "model/temporary_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "named_temporary_child.h"
#include "scoped_umask.h"
#include "../support/temporary_folder.h"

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

constexpr const char* kOwnAttribute = "user.ostraval.temporary";

// Whether the file system of `dir` keeps user extended attributes.
bool keepsUserAttributes(const fs::path& dir) {
    const fs::path probe = dir / "attribute-probe";
    std::ofstream(probe) << "probe";
    const bool kept = ::setxattr(probe.c_str(), "user.probe", "1", 1, 0) == 0;
    fs::remove(probe);
    return kept;
}

// A temporary that a writer of ours made and left as a killed one leaves it (its
// lock gone with its owner), under its own name or renamed to `name`; its name.
std::string leftTemporary(const fs::path& dir, const std::string& destination, const std::string& name = "") {
    auto made = TemporaryFile::createBeside(dir / destination);
    EXPECT_TRUE(made.ok()) << made.error();
    if (!made.ok()) return {};
    const fs::path path = (*made)->path();
    EXPECT_EQ(::write((*made)->fd(), "partial", 7), 7);
    const fs::path aside = dir / "aside";  // a name of the longest would not take another letter
    EXPECT_EQ(::rename(path.c_str(), aside.c_str()), 0);
    made->reset();  // its own name is gone: only the lock goes
    const fs::path left = name.empty() ? path : dir / name;
    EXPECT_EQ(::rename(aside.c_str(), left.c_str()), 0);
    return left.filename().string();
}

class TemporaryFileTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_FALSE(dir_.empty()) << folder_.error(); }
    std::vector<std::string> folderNames() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(dir_)) names.push_back(entry.path().filename().string());
        return names;
    }
    TemporaryFolder folder_{"ostraval_temporary_file"};
    const fs::path dir_ = folder_.path();
};

// `count` times `text`.
std::string repeated(const std::string& text, size_t count) {
    std::string s;
    for (size_t i = 0; i < count; ++i) s += text;
    return s;
}

// The destination names of the longest kind, and what of each a temporary's
// name keeps (in a folder that takes names of up to 255 bytes, so 238 bytes of
// the name): the whole where ".<name>.ostraval-XXXXXX" fits, else the stem cut
// at a character and the extension kept, so that a sweep that goes by the
// extension finds it, else (an extension that leaves no room for a character of
// the stem) the name cut at a character. No two keep the same.
struct LongName {
    const char* name;
    std::string fileName;
    std::string kept;
};

const std::string kTwoBytes = "\xC3\xA9";           // é
const std::string kThreeBytes = "\xE4\xB8\xAD";     // 中
const std::string kFourBytes = "\xF0\x9F\x98\x80";  // an emoji

const LongName kLongNames[] = {
    {"short", "export.mp4", "export.mp4"},
    {"238 bytes, the longest kept whole", std::string(234, 'b') + ".mp4", std::string(234, 'b') + ".mp4"},
    {"239 bytes", std::string(235, 'c') + ".mp4", std::string(234, 'c') + ".mp4"},
    {"255 bytes, the longest", std::string(251, 'd') + ".mp4", std::string(234, 'd') + ".mp4"},
    {"255 bytes of three-byte characters, cut inside one", "ab" + repeated(kThreeBytes, 83) + ".mp4",
     "ab" + repeated(kThreeBytes, 77) + ".mp4"},
    {"four-byte characters, cut before the last byte of one", "abc" + repeated(kFourBytes, 62) + ".mp4",
     "abc" + repeated(kFourBytes, 57) + ".mp4"},
    {"an extension of its own kind", std::string(250, 'e') + ".MP4", std::string(234, 'e') + ".MP4"},
    {"another extension after .mp4", "clip.mp4.part", "clip.mp4.part"},
    {"no extension, 238 bytes, kept whole", std::string(238, 'f'), std::string(238, 'f')},
    {"no extension, 239 bytes", std::string(239, 'g'), std::string(238, 'g')},
    {"no extension, 255 bytes", std::string(255, 'h'), std::string(238, 'h')},
    {"no extension, two-byte characters cut inside one", "a" + repeated(kTwoBytes, 127),
     "a" + repeated(kTwoBytes, 118)},
    {"no extension, four-byte characters cut inside one", "i" + repeated(kFourBytes, 63),
     "i" + repeated(kFourBytes, 59)},
    {"hidden, no extension, 255 bytes", "." + std::string(254, 'j'), "." + std::string(237, 'j')},
    {"hidden, no extension, as an extension of 237 bytes", "." + std::string(236, 'w'), "." + std::string(236, 'w')},
    {"an extension of 237 bytes, kept with one byte of the stem", "kl." + std::string(236, 'x'),
     "k." + std::string(236, 'x')},
    {"an extension of 235 bytes, kept with one three-byte character",
     repeated(kThreeBytes, 2) + "." + std::string(234, 'v'), kThreeBytes + "." + std::string(234, 'v')},
    {"an extension of 238 bytes, cut with the name", "mn." + std::string(237, 'y'), "mn." + std::string(235, 'y')},
    {"an extension of 254 bytes, cut with the name", "o." + std::string(253, 'z'), "o." + std::string(236, 'z')},
    {"an extension of 237 bytes after a two-byte character", kTwoBytes + "." + std::string(236, 'w'),
     kTwoBytes + "." + std::string(235, 'w')},
    {"an extension of 235 bytes after four-byte characters", repeated(kFourBytes, 2) + "." + std::string(234, 'u'),
     repeated(kFourBytes, 2) + "." + std::string(229, 'u')},
    {"an extension of three-byte characters, cut inside one", "p." + repeated(kThreeBytes, 84),
     "p." + repeated(kThreeBytes, 78)},
};

TEST_F(TemporaryFileTest, EveryNameTheFolderTakesGetsATemporaryBesideItAndIsWrittenWhole) {
    if (::pathconf(dir_.c_str(), _PC_NAME_MAX) != 255) GTEST_SKIP() << "the test folder's names are not of 255 bytes";
    for (const LongName& c : kLongNames) {
        SCOPED_TRACE(c.name);
        ASSERT_LE(c.fileName.size(), 255u);
        const fs::path destination = dir_ / c.fileName;
        auto file = TemporaryFile::createBeside(destination);
        ASSERT_TRUE(file.ok()) << file.error();
        const std::string temporary = (*file)->path().filename().string();
        EXPECT_LE(temporary.size(), 255u);
        EXPECT_EQ((*file)->path().parent_path(), dir_);
        ASSERT_GT(temporary.size(), 16u);
        EXPECT_EQ(temporary.substr(0, temporary.size() - 6), "." + c.kept + ".ostraval-");
        EXPECT_TRUE(isWholeUtf8(temporary)) << "no character is split";
        ASSERT_EQ(::write((*file)->fd(), "movie", 5), 5);
        ASSERT_TRUE((*file)->sync().ok());
        ASSERT_TRUE((*file)->moveOver(destination).ok());
        std::ifstream in(destination);
        std::string text;
        in >> text;
        EXPECT_EQ(text, "movie");
        EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 1) << "nothing else left";
        EXPECT_LT(::getxattr(destination.c_str(), kOwnAttribute, nullptr, 0), 0) << "the destination is no temporary";
        fs::remove(destination);
    }
}

// `text` with the case of its ASCII letters swapped.
std::string otherCase(std::string text) {
    for (char& c : text) {
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) c ^= 0x20;
    }
    return text;
}

std::string lowerCase(std::string text) {
    for (char& c : text) c = c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
    return text;
}

// What a killed writer left for a destination of any name, the sweep meant for
// it takes: the sweep of that name, and that of its extension (in any case) the
// export's sweep goes by; and nothing that was made for another name, whatever
// their names share.
TEST_F(TemporaryFileTest, EveryTemporaryIsTakenByTheSweepsMeantForItAndNoOther) {
    if (::pathconf(dir_.c_str(), _PC_NAME_MAX) != 255) GTEST_SKIP() << "the test folder's names are not of 255 bytes";
    struct Sweep {
        std::string what;
        SweptDestinations destinations;
        std::vector<std::string> takes;  // the destination names whose temporaries it takes
    };
    std::vector<Sweep> sweeps;
    for (const LongName& c : kLongNames) {
        sweeps.push_back(
            {std::string("the name of ") + c.name, {.names = {c.fileName}, .extension = {}}, {c.fileName}});
        const std::string extension = fs::path(c.fileName).extension().string();
        if (extension.empty()) continue;
        for (const std::string& asked : {extension, otherCase(extension)}) {
            Sweep byExtension{std::string("the extension of ") + c.name, {.names = {}, .extension = asked}, {}};
            for (const LongName& other : kLongNames) {
                const std::string otherExtension = fs::path(other.fileName).extension().string();
                if (lowerCase(otherExtension) == lowerCase(extension)) byExtension.takes.push_back(other.fileName);
            }
            sweeps.push_back(byExtension);
        }
    }
    sweeps.push_back(
        {"the names of a project and its metadata", {.names = {"project.json", "metadata.json"}, .extension = {}}, {}});
    for (const Sweep& sweep : sweeps) {
        SCOPED_TRACE(sweep.what);
        for (const auto& entry : fs::directory_iterator(dir_)) fs::remove(entry.path());
        std::vector<std::string> taken, kept;
        for (const LongName& c : kLongNames) {
            const std::string name = leftTemporary(dir_, c.fileName);
            ASSERT_FALSE(name.empty()) << c.name;
            setWrittenAgo(dir_ / name);
            const bool meant = std::find(sweep.takes.begin(), sweep.takes.end(), c.fileName) != sweep.takes.end();
            (meant ? taken : kept).push_back(name);
        }
        StaleTemporarySweep done = TemporaryFile::removeStale(dir_, sweep.destinations);
        std::sort(done.removed.begin(), done.removed.end());
        std::sort(taken.begin(), taken.end());
        EXPECT_EQ(done.removed, taken);
        EXPECT_EQ(done.problems, std::vector<std::string>{});
        std::vector<std::string> names = folderNames();
        std::sort(names.begin(), names.end());
        std::sort(kept.begin(), kept.end());
        EXPECT_EQ(names, kept);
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
                EXPECT_LT(::getxattr(destination.c_str(), kOwnAttribute, nullptr, 0), 0)
                    << "the destination is no temporary";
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

// The sweep goes by the writer's own name form: of files a writer of ours made
// and left, unwritten for long and locked by no one, it takes exactly those
// named ".<name>.ostraval-XXXXXX" for the names asked, and no link, folder or
// FIFO of that name.
TEST_F(TemporaryFileTest, RemovingStaleTemporariesTakesOnlyTheWritersOwnNameForm) {
    const fs::path destination = dir_ / "project.json";
    const fs::path elsewhere = dir_ / "elsewhere";
    fs::create_directories(elsewhere);
    NamedTemporaryChild killed, live;
    std::unique_ptr<TemporaryFile> writer;
    auto left = [&](const std::string& name) { return leftTemporary(dir_, "project.json", name); };
    struct Case {
        const char* name;
        std::function<std::string()> make;  // makes the entry, gives its name
        bool removed;
    };
    const Case cases[] = {
        {"left by a killed writer",
         [&] {
             const std::string name = killed.start(destination);
             killed.kill();
             return name;
         },
         true},
        {"left by a writer in this process", [&] { return left(""); }, true},
        {"held by a writer in a live child process", [&] { return live.start(destination); }, false},
        {"held by a writer in this process",
         [&] {
             auto made = TemporaryFile::createBeside(destination);
             EXPECT_TRUE(made.ok());
             if (!made.ok()) return std::string();
             writer = std::move(*made);
             return writer->path().filename().string();
         },
         false},
        {"an earlier version's form, with no marker", [&] { return left(".project.json.Ab3xYz"); }, false},
        {"five random letters", [&] { return left(".project.json.ostraval-Ab3xY"); }, false},
        {"seven random letters", [&] { return left(".project.json.ostraval-Ab3xYz7"); }, false},
        {"a character mkstemp does not use", [&] { return left(".project.json.ostraval-Ab-xYz"); }, false},
        {"the marker misspelt", [&] { return left(".project.json.ostrava-Ab3xYz"); }, false},
        {"no dot before the marker", [&] { return left(".project.jsonostraval-Ab3xYz"); }, false},
        {"not hidden", [&] { return left("project.json.ostraval-Ab3xYz"); }, false},
        {"another file's temporary", [&] { return left(".settings.json.ostraval-Ab3xYz"); }, false},
        {"the destination itself", [&] { return left("project.json"); }, false},
        {"a symbolic link to a stale-looking file",
         [&] {
             std::ofstream(elsewhere / ".project.json.ostraval-Tgt123") << "not ours";
             fs::create_symlink(elsewhere / ".project.json.ostraval-Tgt123", dir_ / ".project.json.ostraval-Lnk123");
             return std::string(".project.json.ostraval-Lnk123");
         },
         false},
        {"a dangling symbolic link",
         [&] {
             fs::create_symlink(dir_ / "nowhere", dir_ / ".project.json.ostraval-Dgl123");
             return std::string(".project.json.ostraval-Dgl123");
         },
         false},
        {"a folder",
         [&] {
             fs::create_directory(dir_ / ".project.json.ostraval-Dir123");
             return std::string(".project.json.ostraval-Dir123");
         },
         false},
        {"a FIFO",
         [&] {
             EXPECT_EQ(::mkfifo((dir_ / ".project.json.ostraval-Ffo123").c_str(), 0600), 0);
             return std::string(".project.json.ostraval-Ffo123");
         },
         false},
    };
    std::vector<std::string> expectedRemoved;
    std::vector<std::pair<const char*, std::string>> kept;
    std::string liveName;
    for (const Case& c : cases) {
        const std::string name = c.make();
        ASSERT_FALSE(name.empty()) << c.name;
        setWrittenAgo(dir_ / name);  // only the name, the kind and the lock tell
        if (c.removed) {
            expectedRemoved.push_back(name);
        } else {
            kept.emplace_back(c.name, name);
        }
        if (std::string(c.name) == "held by a writer in a live child process") liveName = name;
    }
    std::sort(expectedRemoved.begin(), expectedRemoved.end());

    const SweptDestinations projectFile{.names = {"project.json"}, .extension = {}};
    StaleTemporarySweep sweep = TemporaryFile::removeStale(dir_, projectFile);
    std::sort(sweep.removed.begin(), sweep.removed.end());
    EXPECT_EQ(sweep.removed, expectedRemoved);
    EXPECT_EQ(sweep.problems, std::vector<std::string>{});
    for (const std::string& name : expectedRemoved) EXPECT_FALSE(fs::exists(fs::symlink_status(dir_ / name))) << name;
    for (const auto& [why, name] : kept) EXPECT_TRUE(fs::exists(fs::symlink_status(dir_ / name))) << why;
    EXPECT_TRUE(fs::exists(elsewhere / ".project.json.ostraval-Tgt123")) << "a link's target is not touched";

    // Its writer killed, the child's file is stale: the next sweep takes it, and only it.
    live.kill();
    sweep = TemporaryFile::removeStale(dir_, projectFile);
    EXPECT_EQ(sweep.removed, std::vector<std::string>{liveName});
    EXPECT_EQ(sweep.problems, std::vector<std::string>{});
    for (const auto& [why, name] : kept) {
        if (name != liveName) {
            EXPECT_TRUE(fs::exists(fs::symlink_status(dir_ / name))) << why;
        }
    }

    EXPECT_EQ(TemporaryFile::removeStale(dir_ / "missing", projectFile), StaleTemporarySweep{})
        << "a folder that is not there holds nothing to remove";
}

// Files a sweep must keep, each beside a temporary that a writer of ours left an
// hour ago (which the sweep takes): other programs' and the user's files under
// names like a temporary's, files in use (locked, recently written), and files
// that are not, or not only, what the writer made.
// What a case holds while the sweep runs: open descriptors, and child processes
// that end once the descriptors are closed.
struct Held {
    std::vector<int> fds;
    std::vector<pid_t> children;
};

struct KeptFile {
    const char* name;
    // Why the case cannot be shown here, or empty.
    std::function<std::string(const fs::path& dir)> whyNotHere;
    // Makes the file in `dir` (what must stay open or alive going into `held`); its name.
    std::function<std::string(const fs::path& dir, Held& held)> make;
};

// The case's name in a failure message.
void PrintTo(const KeptFile& file, std::ostream* out) { *out << file.name; }

std::string plainFile(const fs::path& dir, const std::string& name) {
    std::ofstream(dir / name) << "not a temporary of ours";
    setWrittenAgo(dir / name);
    return name;
}

std::string quietTemporary(const fs::path& dir) {
    const std::string name = leftTemporary(dir, "movie.mp4");
    if (!name.empty()) setWrittenAgo(dir / name);
    return name;
}

// An open descriptor of `dir / name`, kept in `held`; -1 when it cannot be opened.
int openHeld(const fs::path& dir, const std::string& name, int flags, Held& held) {
    const int fd = ::open((dir / name).c_str(), flags | O_CLOEXEC);
    EXPECT_GE(fd, 0) << name << ": " << std::strerror(errno);
    if (fd >= 0) held.fds.push_back(fd);
    return fd;
}

std::string lockedTemporary(const fs::path& dir, Held& held, int flags, int command, short type) {
    const std::string name = quietTemporary(dir);
    struct flock lock {};
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    EXPECT_EQ(::fcntl(openHeld(dir, name, flags, held), command, &lock), 0) << std::strerror(errno);
    return name;
}

// A stale temporary on which another process holds a POSIX record lock of
// `type`: such a lock is the process's, so one taken here would go with the
// sweep's own close of the file. The child takes it, says so through a pipe and
// keeps it until the pipe back to it is closed (with `held`, or this process).
std::string recordLockedInAChild(const fs::path& dir, Held& held, int flags, short type) {
    const std::string name = quietTemporary(dir);
    const std::string path = (dir / name).string();
    int locked[2], release[2];
    if (::pipe2(locked, O_CLOEXEC) != 0) {
        ADD_FAILURE() << std::strerror(errno);
        return {};
    }
    if (::pipe2(release, O_CLOEXEC) != 0) {
        ADD_FAILURE() << std::strerror(errno);
        ::close(locked[0]);
        ::close(locked[1]);
        return {};
    }
    const pid_t child = ::fork();
    if (child == 0) {
        // Only async-signal-safe calls from here.
        ::close(locked[0]);
        ::close(release[1]);
        struct flock lock {};
        lock.l_type = type;
        lock.l_whence = SEEK_SET;
        const int fd = ::open(path.c_str(), flags);
        const char said = fd >= 0 && ::fcntl(fd, F_SETLK, &lock) == 0 ? 'L' : 'F';
        (void)!::write(locked[1], &said, 1);
        char end;
        while (::read(release[0], &end, 1) < 0 && errno == EINTR) {
        }
        ::_exit(0);
    }
    ::close(locked[1]);
    ::close(release[0]);
    if (child < 0) {
        ADD_FAILURE() << "no child process: " << std::strerror(errno);
        ::close(locked[0]);
        ::close(release[1]);
        return {};
    }
    held.children.push_back(child);
    held.fds.push_back(release[1]);
    char said = 0;
    while (::read(locked[0], &said, 1) < 0 && errno == EINTR) {
    }
    ::close(locked[0]);
    EXPECT_EQ(said, 'L') << "the child holds the lock";
    // Seen from here: the lock is another process's.
    struct flock test {};
    test.l_type = F_WRLCK;
    test.l_whence = SEEK_SET;
    const int fd = openHeld(dir, name, O_RDWR, held);
    EXPECT_EQ(::fcntl(fd, F_GETLK, &test), 0) << std::strerror(errno);
    EXPECT_EQ(test.l_type, type);
    EXPECT_EQ(test.l_pid, child);
    return name;
}

std::string flockedTemporary(const fs::path& dir, Held& held, int operation) {
    const std::string name = quietTemporary(dir);
    EXPECT_EQ(::flock(openHeld(dir, name, O_RDONLY, held), operation | LOCK_NB), 0) << std::strerror(errno);
    return name;
}

std::string noReason(const fs::path&) { return {}; }

std::string unlessUserAttributes(const fs::path& dir) {
    return keepsUserAttributes(dir) ? std::string()
                                    : "this file system keeps no user attributes: the name alone tells there";
}

const KeptFile kKeptFiles[] = {
    {"RsyncFileInFlight", noReason, [](const fs::path& dir, auto&) { return plainFile(dir, ".big.mp4.laQ7cH"); }},
    {"UsersHiddenCopy", noReason, [](const fs::path& dir, auto&) { return plainFile(dir, ".holiday.mp4.a1b2c3"); }},
    {"UsersBackup", noReason, [](const fs::path& dir, auto&) { return plainFile(dir, ".talk.mp4.backup"); }},
    {"UsersEdit", noReason, [](const fs::path& dir, auto&) { return plainFile(dir, ".clip.MP4.edited"); }},
    {"EarlierVersionsTemporary", noReason,
     [](const fs::path& dir, auto&) {
         const std::string name = leftTemporary(dir, "movie.mp4", ".export.mp4.Ab3xYz");
         setWrittenAgo(dir / name);
         return name;
     }},
    {"HeldByExclusiveFlock", noReason,
     [](const fs::path& dir, Held& held) { return flockedTemporary(dir, held, LOCK_EX); }},
    {"HeldBySharedFlock", noReason,
     [](const fs::path& dir, Held& held) { return flockedTemporary(dir, held, LOCK_SH); }},
    {"HeldByWriteLockOfAnOpenFile", noReason,
     [](const fs::path& dir, Held& held) { return lockedTemporary(dir, held, O_RDWR, F_OFD_SETLK, F_WRLCK); }},
    {"HeldByReadLockOfAnOpenFile", noReason,
     [](const fs::path& dir, Held& held) { return lockedTemporary(dir, held, O_RDONLY, F_OFD_SETLK, F_RDLCK); }},
    {"HeldByAnotherProcesssRecordReadLock", noReason,
     [](const fs::path& dir, Held& held) { return recordLockedInAChild(dir, held, O_RDONLY, F_RDLCK); }},
    {"HeldByAnotherProcesssRecordWriteLock", noReason,
     [](const fs::path& dir, Held& held) { return recordLockedInAChild(dir, held, O_RDWR, F_WRLCK); }},
    {"HardLinked", noReason,
     [](const fs::path& dir, auto&) {
         const std::string name = quietTemporary(dir);
         fs::create_hard_link(dir / name, dir / "kept.mp4");
         return name;
     }},
    {"AnotherUsers",
     [](const fs::path&) { return ::geteuid() == 0 ? std::string() : "only root may give a file to another user"; },
     [](const fs::path& dir, auto&) {
         const std::string name = quietTemporary(dir);
         EXPECT_EQ(::lchown((dir / name).c_str(), 65534, 65534), 0) << std::strerror(errno);
         return name;
     }},
    {"WrittenJustNow", noReason, [](const fs::path& dir, auto&) { return leftTemporary(dir, "movie.mp4"); }},
    {"WrittenWithinTheQuietTime", noReason,
     [](const fs::path& dir, auto&) {
         const std::string name = leftTemporary(dir, "movie.mp4");
         setWrittenAgo(dir / name, TemporaryFile::kQuietBeforeStale - std::chrono::minutes(1));
         return name;
     }},
    {"WrittenAheadOfThisClock", noReason,
     [](const fs::path& dir, auto&) {
         const std::string name = leftTemporary(dir, "movie.mp4");
         setWrittenAgo(dir / name, -std::chrono::hours(1));
         return name;
     }},
    {"NamedAsOursWithoutTheMark", unlessUserAttributes,
     [](const fs::path& dir, auto&) { return plainFile(dir, ".notes.mp4.ostraval-Ab3xYz"); }},
    {"CopyOfOursWithItsMark", unlessUserAttributes,
     [](const fs::path& dir, auto&) {
         const std::string original = quietTemporary(dir);
         char mark[64];
         const ssize_t size = ::getxattr((dir / original).c_str(), kOwnAttribute, mark, sizeof mark);
         EXPECT_GT(size, 0) << "a temporary of ours carries its mark";
         const std::string copy = ".copy.mp4.ostraval-Cpy123";
         fs::copy_file(dir / original, dir / copy);
         EXPECT_EQ(::setxattr((dir / copy).c_str(), kOwnAttribute, mark, size_t(std::max<ssize_t>(size, 0)), 0), 0);
         setWrittenAgo(dir / copy);
         fs::remove(dir / original);
         return copy;
     }},
};

class StaleTemporarySweepKeeps : public ::testing::TestWithParam<KeptFile> {
protected:
    void SetUp() override { ASSERT_FALSE(dir_.empty()) << folder_.error(); }
    void TearDown() override {
        for (const int fd : held_.fds) ::close(fd);
        for (const pid_t child : held_.children) ::waitpid(child, nullptr, 0);
    }
    TemporaryFolder folder_{"ostraval_temporary_file"};
    const fs::path dir_ = folder_.path();
    Held held_;
};

TEST_P(StaleTemporarySweepKeeps, WhatNoWriterOfOursLeft) {
    const KeptFile& c = GetParam();
    if (const std::string why = c.whyNotHere(dir_); !why.empty()) GTEST_SKIP() << why;
    const std::string stale = quietTemporary(dir_);
    ASSERT_FALSE(stale.empty());
    const std::string kept = c.make(dir_, held_);
    ASSERT_FALSE(kept.empty());
    std::vector<std::string> before;
    for (const auto& entry : fs::directory_iterator(dir_)) before.push_back(entry.path().filename().string());
    std::sort(before.begin(), before.end());

    // Every movie's name is asked for: only what the file is decides.
    const StaleTemporarySweep sweep = TemporaryFile::removeStale(dir_, {.names = {}, .extension = ".mp4"});
    EXPECT_EQ(sweep.removed, std::vector<std::string>{stale});
    EXPECT_EQ(sweep.problems, std::vector<std::string>{});
    std::vector<std::string> after;
    for (const auto& entry : fs::directory_iterator(dir_)) after.push_back(entry.path().filename().string());
    std::sort(after.begin(), after.end());
    before.erase(std::find(before.begin(), before.end(), stale));
    EXPECT_EQ(after, before) << kept << " and all else kept";
}

INSTANTIATE_TEST_SUITE_P(Files, StaleTemporarySweepKeeps, ::testing::ValuesIn(kKeptFiles),
                         [](const ::testing::TestParamInfo<KeptFile>& info) { return std::string(info.param.name); });

}  // namespace
