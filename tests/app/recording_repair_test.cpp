// The library's mending of recording folders that a killed recording left, on
// folders made here: a fragmented screen movie (written with the capture's own
// writer settings) cut as a kill cuts it, beside a journal.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "../platform/media_test_patterns.h"
#include "../platform/writer_room.h"
#include "../support/temporary_folder.h"
#include "app/library/recording_folders.h"
#include "app/library/recording_repair.h"
#include "model/file_io.h"
#include "model/recording_journal.h"
#include "model/recording_metadata.h"
#include "model/temporary_file.h"
#include "model/uuid.h"
#include "platform/media/media_reader.h"
#include "platform/process/unique_fd.h"
#include "recording/capture_writer_settings.h"
#include "shell_test_support.h"

namespace fs = std::filesystem;

namespace {

constexpr int kWidth = 320;
constexpr int kHeight = 240;
constexpr int kFps = 30;
constexpr double kSeconds = 3.0;

// A finished fragmented screen movie of kSeconds with a tone, made once.
const fs::path& finishedMovie() {
    static const fs::path movie = [] {
        const fs::path file = fs::temp_directory_path() / ("repair-movie-" + Uuid::generate().toString() + ".mov");
        const CaptureWriterSettings settings =
            captureWriterSettings(kWidth, kHeight, kFps, CaptureEncoding{VideoCodec::h264, "superfast"});
        EXPECT_TRUE(settings.writerOptions.fragmented) << "the capture writes in fragments";
        auto created = MediaWriter::create(file, settings.fileType, settings.writerOptions);
        EXPECT_TRUE(created.ok());
        MediaWriter& writer = **created;
        auto video = writer.addVideoInput(settings.video);
        auto audio = writer.addAudioInput({48000, 1, 64'000});
        EXPECT_TRUE(video.ok() && audio.ok() && writer.startWriting().ok());
        writer.startSession(0);
        std::vector<float> tone(48000 / kFps, 0.25f);
        for (int k = 0; k < int(kSeconds * kFps); ++k) {
            const auto pixels = media_test::indexPatternFrame(kWidth, kHeight, k);
            EXPECT_TRUE(media_test::waitForWriterRoom(writer, *video));
            writer.appendPixelBuffer(*video, pixels.data(), kWidth * 4, kWidth, kHeight, double(k) / kFps);
            writer.appendAudioSamples(*audio, tone.data(), int(tone.size()), AudioSampleFormat::float32, 48000, 1,
                                      double(k) / kFps);
        }
        EXPECT_TRUE(writer.finishWriting().ok());
        return file;
    }();
    return movie;
}

// The movie as a kill leaves it: cut `keep` of the way through (past its
// index of fragments, inside a fragment).
void copyMovieCut(const fs::path& to, double keep) {
    fs::copy_file(finishedMovie(), to, fs::copy_options::overwrite_existing);
    ASSERT_EQ(::truncate(to.c_str(), off_t(double(fs::file_size(to)) * keep)), 0);
}

// A journal as a recording writes it until it is killed.
void writeJournal(const fs::path& folder, bool withStart, bool withCamera) {
    auto journal = RecordingJournal::create(folder);
    ASSERT_TRUE(journal.ok()) << journal.error();
    if (withStart) (*journal)->appendStart({800.0, kWidth, kHeight, withCamera});
    (*journal)->appendStartDate(800.5);
    if (withCamera) (*journal)->appendCameraStartDelay(0.3);
    (*journal)->appendCursorImage(0, {1, 1, 16, 16}, "png");
    (*journal)->appendEvent({0.5, 10, 20, CursorEventType::move, 0, std::nullopt, std::nullopt});
    (*journal)->appendEvent({60.0, 10, 20, CursorEventType::leftMouseDown, 0, std::nullopt, std::nullopt});
}

// A recording folder as createRecordingDirectory makes it, in a library of the test's own.
struct Folder {
    TemporaryFolder temp{"recording_repair"};
    fs::path root = temp.path();
    fs::path recording = root / "Recording_2026-12-15_10-00-00";
    Folder() {
        EXPECT_FALSE(root.empty()) << temp.error();
        fs::create_directory(recording);
        fs::permissions(recording, fs::perms::owner_all);
    }
};

}  // namespace

TEST(RecordingRepair, TheListingMendsWhatAKillLeftAndListsTheRestAsItIs) {
    qtTestApp();
    struct Case {
        const char* name;
        std::function<void(const fs::path&)> make;
        bool repaired;
        const char* said;  // on stderr, after the folder's path; empty: nothing
        bool hasCamera;    // of the mended metadata
    };
    std::unique_ptr<RecordingJournal> running;  // the last row's recording, still going
    const Case cases[] = {
        {"killed inside a fragment",
         [](const fs::path& f) {
             copyMovieCut(f / "video.mov", 0.8);
             writeJournal(f, true, false);
         },
         true, "repaired the unfinished recording ", false},
        {"killed with the camera",
         [](const fs::path& f) {
             copyMovieCut(f / "video.mov", 0.8);
             copyMovieCut(f / "camera.mov", 0.6);
             writeJournal(f, true, true);
         },
         true, "repaired the unfinished recording ", true},
        {"killed with a camera file that cannot be read",
         [](const fs::path& f) {
             copyMovieCut(f / "video.mov", 0.8);
             ASSERT_TRUE(writeFileAtomically(f / "camera.mov", "not a movie").ok());
             writeJournal(f, true, true);
         },
         true, "repaired the unfinished recording ", false},
        {"killed before its first fragment",
         [](const fs::path& f) {
             copyMovieCut(f / "video.mov", 0.8);
             ASSERT_EQ(::truncate((f / "video.mov").c_str(), 36), 0);
             writeJournal(f, true, false);
         },
         false, "could not repair the unfinished recording ", false},
        {"journal without its start",
         [](const fs::path& f) {
             copyMovieCut(f / "video.mov", 1.0);
             writeJournal(f, false, false);
         },
         false, "could not repair the unfinished recording ", false},
        {"recording still running",
         [&running](const fs::path& f) {
             copyMovieCut(f / "video.mov", 0.8);
             auto journal = RecordingJournal::create(f);
             ASSERT_TRUE(journal.ok());
             (*journal)->appendStart({800.0, kWidth, kHeight, false});
             running = std::move(journal.value());
         },
         false, "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Folder folder;
        c.make(folder.recording);
        const auto videoSize = fs::file_size(folder.recording / "video.mov");

        testing::internal::CaptureStderr();
        const std::vector<ListedRecording> listed = listRecordingFolders(folder.root);
        const std::string said = testing::internal::GetCapturedStderr();
        ASSERT_EQ(listed.size(), 1u);
        if (*c.said) {
            EXPECT_NE(said.find(std::string(c.said) + folder.recording.string()), std::string::npos) << said;
        } else {
            EXPECT_EQ(said, "");
        }
        EXPECT_EQ(fs::exists(folder.recording / kRecordingMetadataFileName), c.repaired);
        EXPECT_EQ(fs::exists(folder.recording / kRecordingJournalFileName), !c.repaired);
        if (!c.repaired) {
            // Listed as any folder without metadata, and nothing of it touched.
            EXPECT_EQ(listed[0].duration, 0);
            EXPECT_EQ(fs::file_size(folder.recording / "video.mov"), videoSize);
            EXPECT_EQ(fs::exists(folder.recording / ".repair-failed"), *c.said != '\0')
                << "the reason is kept beside the journal of Ostraval's own recording";
            // Reported once: the next listings (the next starts) say nothing of it.
            for (int again = 0; again < 2; ++again) {
                testing::internal::CaptureStderr();
                EXPECT_EQ(listRecordingFolders(folder.root).size(), 1u);
                EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
            }
            EXPECT_EQ(fs::file_size(folder.recording / "video.mov"), videoSize);
            continue;
        }
        // The movie is cut back to its last whole fragment and reads to its end.
        EXPECT_LT(fs::file_size(folder.recording / "video.mov"), videoSize);
        auto reader = MediaReader::open(folder.recording / "video.mov", {.decoderThreads = 1});
        ASSERT_TRUE(reader.ok()) << reader.error().message;
        int frames = 0;
        while ((*reader)->readVideoFrame()) ++frames;
        EXPECT_FALSE((*reader)->error().has_value());
        const double length = (*reader)->durationSeconds();
        EXPECT_GT(length, 1.0);
        EXPECT_LT(length, kSeconds);
        EXPECT_NEAR(frames, length * kFps, 2);

        EXPECT_DOUBLE_EQ(listed[0].duration, length);
        EXPECT_DOUBLE_EQ(listed[0].date, 800.5);
        auto metadata = loadRecordingMetadata(folder.recording);
        ASSERT_TRUE(metadata.ok()) << metadata.error();
        EXPECT_EQ(metadata->screenWidth, kWidth);
        EXPECT_TRUE(metadata->hasAudioRecording);
        EXPECT_EQ(metadata->hasCameraRecording, c.hasCamera);
        EXPECT_DOUBLE_EQ(metadata->cameraStartDelay, c.hasCamera ? 0.3 : 0.0);
        ASSERT_EQ(metadata->cursorEvents.size(), 1u) << "the event after the end is dropped";
        EXPECT_EQ(metadata->cursorImageInfos.size(), 1u);

        // A second listing finds nothing to mend.
        testing::internal::CaptureStderr();
        EXPECT_EQ(listRecordingFolders(folder.root).size(), 1u);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    }
    running.reset();

    // A folder that fails for a new reason is reported again, once.
    Folder folder;
    copyMovieCut(folder.recording / "video.mov", 1.0);
    writeJournal(folder.recording, false, false);
    const std::string said = "could not repair the unfinished recording " + folder.recording.string();
    for (int listing = 0; listing < 4; ++listing) {
        SCOPED_TRACE(listing);
        const bool newReason = listing % 2 == 0;
        // The journal's fault first, then the movie's.
        if (listing == 2) {
            ASSERT_EQ(::truncate((folder.recording / "video.mov").c_str(), 36), 0);
        }
        testing::internal::CaptureStderr();
        EXPECT_EQ(listRecordingFolders(folder.root).size(), 1u);
        const std::string text = testing::internal::GetCapturedStderr();
        EXPECT_EQ(text.find(said) != std::string::npos, newReason) << text;
    }

    // Mending writes and cuts, so a killed recording in a folder that Ostraval did
    // not make beyond doubt is listed as it is: nothing in it changes, nor where a
    // link leads, and why is said once.
    struct Kept {
        const char* name;
        const char* entry;                                                               // in the library
        std::function<fs::path(const fs::path& entry, const fs::path& elsewhere)> make;  // the folder itself
    };
    const Kept kept[] = {
        {"a folder the user named", "My recordings",
         [](const fs::path& e, const fs::path&) {
             fs::create_directory(e);
             fs::permissions(e, fs::perms::owner_all);
             return e;
         }},
        {"a folder open to others", "Recording_2026-12-15_10-00-00",
         [](const fs::path& e, const fs::path&) {
             fs::create_directory(e);
             fs::permissions(e, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
             return e;
         }},
        {"a link to a folder elsewhere", "Recording_2026-12-15_10-00-00",
         [](const fs::path& e, const fs::path& elsewhere) {
             const fs::path target = elsewhere / "Recording_2026-12-15_09-00-00";
             fs::create_directory(target);
             fs::permissions(target, fs::perms::owner_all);
             fs::create_directory_symlink(target, e);
             return target;
         }},
    };
    for (const Kept& c : kept) {
        SCOPED_TRACE(c.name);
        const TemporaryFolder temp("recording_repair_kept");
        const fs::path library = temp.path() / "library";
        fs::create_directories(library);
        const fs::path entry = library / c.entry;
        const fs::path recording = c.make(entry, temp.path());
        copyMovieCut(recording / "video.mov", 0.8);
        writeJournal(recording, true, false);
        const auto videoSize = fs::file_size(recording / "video.mov");
        const auto entries = [&recording] {
            std::vector<std::string> names;
            for (const auto& it : fs::directory_iterator(recording)) names.push_back(it.path().filename().string());
            std::sort(names.begin(), names.end());
            return names;
        };
        const std::vector<std::string> before = entries();
        for (int listing = 0; listing < 2; ++listing) {
            testing::internal::CaptureStderr();
            const std::vector<ListedRecording> listed = listRecordingFolders(library);
            const std::string text = testing::internal::GetCapturedStderr();
            ASSERT_EQ(listed.size(), 1u);
            EXPECT_EQ(listed[0].duration, 0);
            EXPECT_EQ(text.find("left the unfinished recording " + entry.string()) != std::string::npos, listing == 0)
                << text;
        }
        EXPECT_EQ(entries(), before) << "nothing written in it";
        EXPECT_EQ(fs::file_size(recording / "video.mov"), videoSize) << "its movie is not cut";
    }
    fs::remove(finishedMovie());
}

// A recording that ended before its first frame (its process died between
// making the folder and writing the screen movie) leaves a folder with nothing
// but its empty journal. The listing takes such a folder away only where
// Ostraval made it beyond doubt and it has stayed unchanged for the quiet time
// of stale temporaries; a folder of Ostraval's own that stays for a reason
// keeps that reason beside its journal; any other folder with a left-over
// journal is left byte for byte as it is, and its reason said once per run.
// None of them is listed.
namespace {

// The places one case makes its folders in: the library, and a folder elsewhere
// for a link to point at. A folder made read-only by the immutable flag (so that
// root, too, cannot write it) gets it back before the test folder goes.
struct LeftFolders {
    TemporaryFolder temp{"unstarted_recording"};
    fs::path library = temp.path() / "library";
    fs::path elsewhere = temp.path() / "elsewhere";
    std::vector<fs::path> immutable;

    LeftFolders() {
        fs::create_directory(library);
        fs::create_directory(elsewhere);
    }
    ~LeftFolders() {
        for (const fs::path& folder : immutable) {
            const UniqueFd fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
            int flags = 0;
            if (::ioctl(fd.get(), FS_IOC_GETFLAGS, &flags) == 0) {
                flags &= ~FS_IMMUTABLE_FL;
                EXPECT_EQ(::ioctl(fd.get(), FS_IOC_SETFLAGS, &flags), 0) << std::strerror(errno);
            }
            fs::permissions(folder, fs::perms::owner_all);
        }
    }
};

// A folder as createRecordingDirectory makes it.
void makeOwnFolder(const fs::path& folder) {
    fs::create_directory(folder);
    fs::permissions(folder, fs::perms::owner_all);
}

// As a recording leaves its folder when its process dies before the first frame.
void leaveEmptyJournal(const fs::path& folder) { ASSERT_TRUE(RecordingJournal::create(folder).ok()); }

// Sets when `path` was last changed to `ago` before now (after now when negative).
void setChangedAgo(const fs::path& path, std::chrono::seconds ago) {
    const auto when = std::chrono::system_clock::now() - ago;
    const auto nanoseconds = std::chrono::duration_cast<std::chrono::nanoseconds>(when.time_since_epoch()).count();
    const timespec time{nanoseconds / 1'000'000'000, nanoseconds % 1'000'000'000};
    const timespec times[2] = {time, time};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << path << std::strerror(errno);
}

const std::chrono::seconds kPastTheQuietTime = TemporaryFile::kQuietBeforeStale + std::chrono::minutes(1);

// The journal, then the folder (which the journal's change leaves as it is).
void leaveQuiet(const fs::path& folder, std::chrono::seconds ago = kPastTheQuietTime) {
    setChangedAgo(folder / kRecordingJournalFileName, ago);
    setChangedAgo(folder, ago);
}

// An empty journal left in a folder made as createRecordingDirectory makes it,
// quiet since well before the quiet time.
void leaveOwnQuietFolder(const fs::path& folder) {
    makeOwnFolder(folder);
    leaveEmptyJournal(folder);
    leaveQuiet(folder);
}

// All that a person could tell of a folder: the entry itself (a link stays a
// link), the folder it leads to, and each file's kind, owner, permissions,
// change time and bytes.
std::string snapshot(const fs::path& folder) {
    std::ostringstream out;
    const auto describe = [&out](const fs::path& path, const std::string& name) {
        struct stat info {};
        if (::lstat(path.c_str(), &info) != 0) {
            out << name << ": " << std::strerror(errno) << '\n';
            return;
        }
        out << name << ' ' << std::oct << info.st_mode << std::dec << ' ' << info.st_uid << ' ' << info.st_mtim.tv_sec
            << '.' << info.st_mtim.tv_nsec << ' ' << info.st_size;
        if (S_ISREG(info.st_mode)) {
            std::ifstream in(path, std::ios::binary);
            out << " [" << std::string(std::istreambuf_iterator<char>(in), {}) << ']';
        }
        out << '\n';
    };
    describe(folder, "entry");
    describe(folder / ".", ".");
    std::vector<std::string> names;
    std::error_code error;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        names.push_back(it->path().filename().string());
    }
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) describe(folder / name, name);
    return out.str();
}

enum class LeftFolderOutcome {
    removed,            // taken away, with a line
    staysSilently,      // left as it is, nothing said
    keptUntouched,      // left byte for byte, its reason said once per run
    keptWithItsReason,  // one of Ostraval's own: its reason said once and kept beside its journal
};

struct LeftFolder {
    const char* name;
    const char* folderName;  // in the library
    // Makes the folder; returns why it cannot be made here, or nothing.
    std::function<std::string(const fs::path& folder, LeftFolders& places)> make;
    LeftFolderOutcome outcome;
};

std::vector<std::unique_ptr<RecordingJournal>> gStartingRecordings;  // held while a case runs

const LeftFolder kLeftFolders[] = {
    {"OnlyAnEmptyJournalQuietForTheQuietTime", "Recording_2026-12-15_10-00-00",
     [](const fs::path& f, auto&) {
         leaveOwnQuietFolder(f);
         return "";
     },
     LeftFolderOutcome::removed},
    {"TheSecondOfASecond", "Recording_2026-12-15_10-00-00_2",
     [](const fs::path& f, auto&) {
         leaveOwnQuietFolder(f);
         return "";
     },
     LeftFolderOutcome::removed},
    {"AnEmptyJournalMadeJustNow", "Recording_2026-12-15_10-00-00",
     [](const fs::path& f, auto&) {
         makeOwnFolder(f);
         leaveEmptyJournal(f);
         return "";
     },
     LeftFolderOutcome::staysSilently},
    {"AnEmptyJournalWithinTheQuietTime", "Recording_2026-12-15_10-00-00",
     [](const fs::path& f, auto&) {
         makeOwnFolder(f);
         leaveEmptyJournal(f);
         leaveQuiet(f, TemporaryFile::kQuietBeforeStale - std::chrono::minutes(1));
         return "";
     },
     LeftFolderOutcome::staysSilently},
    {"AQuietJournalInAFolderChangedJustNow", "Recording_2026-12-15_10-00-00",
     [](const fs::path& f, auto&) {
         makeOwnFolder(f);
         leaveEmptyJournal(f);
         setChangedAgo(f / kRecordingJournalFileName, kPastTheQuietTime);
         return "";
     },
     LeftFolderOutcome::staysSilently},
    {"AnEmptyJournalChangedAheadOfThisClock", "Recording_2026-12-15_10-00-00",
     [](const fs::path& f, auto&) {
         makeOwnFolder(f);
         leaveEmptyJournal(f);
         leaveQuiet(f, -std::chrono::hours(1));
         return "";
     },
     LeftFolderOutcome::staysSilently},
    {"ARecordingStillStarting", "Recording_2026-12-15_10-00-00",
     [](const fs::path& f, auto&) {
         makeOwnFolder(f);
         auto journal = RecordingJournal::create(f);
         EXPECT_TRUE(journal.ok());
         if (journal.ok()) gStartingRecordings.push_back(std::move(journal.value()));
         leaveQuiet(f);
         return "";
     },
     LeftFolderOutcome::staysSilently},
    {"AFolderOfTheUsersWithoutAJournal", "Recording_2026-12-15_10-00-00",
     [](const fs::path& f, auto&) {
         makeOwnFolder(f);
         EXPECT_TRUE(writeFileAtomically(f / "notes.txt", "mine").ok());
         return "";
     },
     LeftFolderOutcome::staysSilently},
    {"AJournalWithLines", "Recording_2026-12-15_10-00-00",
     [](const fs::path& f, auto&) {
         makeOwnFolder(f);
         writeJournal(f, true, false);
         return "";
     },
     LeftFolderOutcome::keptWithItsReason},
    {"AnEmptyJournalBesideAnotherFile", "Recording_2026-12-15_10-00-00",
     [](const fs::path& f, auto&) {
         leaveOwnQuietFolder(f);
         EXPECT_TRUE(writeFileAtomically(f / "notes.txt", "mine").ok());
         leaveQuiet(f);
         return "";
     },
     LeftFolderOutcome::keptWithItsReason},
    // Each of these would be taken away were it Ostraval's.
    {"AFolderNamedByTheUser", "My recordings",
     [](const fs::path& f, auto&) {
         leaveOwnQuietFolder(f);
         return "";
     },
     LeftFolderOutcome::keptUntouched},
    {"AFolderOpenToOthers", "Recording_2026-12-15_10-00-00",
     [](const fs::path& f, auto&) {
         leaveOwnQuietFolder(f);
         fs::permissions(f, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
         return "";
     },
     LeftFolderOutcome::keptUntouched},
    {"AnotherUsersFolder", "Recording_2026-12-15_10-00-00",
     [](const fs::path& f, auto&) -> std::string {
         if (::geteuid() != 0) return "only root may give a folder to another user";
         leaveOwnQuietFolder(f);
         EXPECT_EQ(::lchown((f / kRecordingJournalFileName).c_str(), 65534, 65534), 0) << std::strerror(errno);
         EXPECT_EQ(::lchown(f.c_str(), 65534, 65534), 0) << std::strerror(errno);
         return "";
     },
     LeftFolderOutcome::keptUntouched},
    {"ALinkToAFolderElsewhere", "Recording_2026-12-15_11-00-00",
     [](const fs::path& f, LeftFolders& places) {
         const fs::path target = places.elsewhere / "Recording_2026-12-15_10-00-00";
         leaveOwnQuietFolder(target);
         fs::create_directory_symlink(target, f);
         return "";
     },
     LeftFolderOutcome::keptUntouched},
    {"AFolderThisUserCannotWrite", "Recording_2026-12-15_10-00-00",
     [](const fs::path& f, LeftFolders& places) -> std::string {
         leaveOwnQuietFolder(f);
         fs::permissions(f, fs::perms::owner_read | fs::perms::owner_exec);
         places.immutable.push_back(f);
         // Root writes any folder but an immutable one.
         if (::geteuid() == 0) {
             const UniqueFd fd(::open(f.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
             int flags = 0;
             if (::ioctl(fd.get(), FS_IOC_GETFLAGS, &flags) != 0) return "no file flags here";
             flags |= FS_IMMUTABLE_FL;
             if (::ioctl(fd.get(), FS_IOC_SETFLAGS, &flags) != 0) return "cannot make a folder immutable here";
         }
         const UniqueFd probe(::open((f / "probe").c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
         if (probe.isValid()) return "cannot make a folder that this user cannot write here";
         return "";
     },
     LeftFolderOutcome::keptUntouched},
};

void PrintTo(const LeftFolder& c, std::ostream* out) { *out << c.name; }

class UnstartedRecordingFolder : public ::testing::TestWithParam<LeftFolder> {
protected:
    void TearDown() override { gStartingRecordings.clear(); }
};

}  // namespace

TEST_P(UnstartedRecordingFolder, IsTakenAwayOnlyWhereOstravalMadeItAndItWentQuiet) {
    qtTestApp();
    const LeftFolder& c = GetParam();
    LeftFolders places;
    ASSERT_FALSE(places.temp.path().empty()) << places.temp.error();
    const fs::path folder = places.library / c.folderName;
    if (const std::string why = c.make(folder, places); !why.empty()) GTEST_SKIP() << why;
    const std::string before = snapshot(folder);

    // What the two listings of a run say of the folder.
    std::string said[2];
    for (std::string& text : said) {
        testing::internal::CaptureStderr();
        EXPECT_TRUE(listRecordingFolders(places.library).empty());
        text = testing::internal::GetCapturedStderr();
    }
    EXPECT_EQ(said[1], "") << "said at most once in a run";
    EXPECT_TRUE(fs::is_directory(places.library)) << "the recordings folder stays";
    switch (c.outcome) {
    case LeftFolderOutcome::removed:
        EXPECT_NE(said[0].find("removed the folder " + folder.string()), std::string::npos) << said[0];
        EXPECT_FALSE(fs::exists(fs::symlink_status(folder)));
        break;
    case LeftFolderOutcome::staysSilently:
        EXPECT_EQ(said[0], "");
        EXPECT_EQ(snapshot(folder), before);
        break;
    case LeftFolderOutcome::keptUntouched:
        EXPECT_NE(said[0].find(folder.string() + " ended before its first frame: "), std::string::npos) << said[0];
        EXPECT_EQ(snapshot(folder), before) << "nothing written in it, nor where it leads";
        break;
    case LeftFolderOutcome::keptWithItsReason: {
        EXPECT_NE(said[0].find(folder.string() + " ended before its first frame: "), std::string::npos) << said[0];
        EXPECT_TRUE(fs::exists(folder / kRecordingJournalFileName));
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(folder / ".repair-failed")));
        // The next start (here a copy, new to this run) finds the reason kept and says nothing.
        const fs::path copy = places.library / "Recording_2026-12-15_12-00-00";
        fs::copy(folder, copy, fs::copy_options::recursive);
        fs::permissions(copy, fs::perms::owner_all);
        testing::internal::CaptureStderr();
        EXPECT_TRUE(listRecordingFolders(places.library).empty());
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
        break;
    }
    }
}

INSTANTIATE_TEST_SUITE_P(Folders, UnstartedRecordingFolder, ::testing::ValuesIn(kLeftFolders),
                         [](const ::testing::TestParamInfo<LeftFolder>& info) { return std::string(info.param.name); });
