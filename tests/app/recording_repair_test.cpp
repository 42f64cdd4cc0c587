// The library's mending of recording folders that a killed recording left, on
// folders made here: a fragmented screen movie (written with the capture's own
// writer settings) cut as a kill cuts it, beside a journal.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "../platform/media_test_patterns.h"
#include "../platform/writer_room.h"
#include "app/library/recording_folders.h"
#include "app/library/recording_repair.h"
#include "model/file_io.h"
#include "model/recording_journal.h"
#include "model/recording_metadata.h"
#include "model/uuid.h"
#include "platform/media/media_reader.h"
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

struct Folder {
    fs::path root = fs::temp_directory_path() / ("repair-test-" + Uuid::generate().toString());
    fs::path recording = root / "Recording_2026-12-15_10-00-00";
    Folder() { fs::create_directories(recording); }
    ~Folder() { fs::remove_all(root); }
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
    fs::remove(finishedMovie());
}

// A recording that ended before its first frame (its process died between
// making the folder and writing the screen movie) leaves a folder with nothing
// but its empty journal. The listing takes such a folder away where Ostraval
// made it beyond doubt; any other folder with a left-over journal and no movie
// is reported, once, and left whole. None of them is listed.
TEST(RecordingRepair, AFolderLeftBeforeTheFirstFrameIsTakenAwayOnlyWhereOstravalMadeIt) {
    qtTestApp();
    // As a recording leaves it: the journal made, then its process gone.
    const auto leaveEmptyJournal = [](const fs::path& f) { ASSERT_TRUE(RecordingJournal::create(f).ok()); };
    std::unique_ptr<RecordingJournal> running;  // the recording that is still starting
    struct Case {
        const char* name;
        const char* folderName;
        std::function<void(const fs::path&)> make;
        bool removed;
        const char* said;  // on stderr, after the folder's path; empty: nothing
    };
    const Case cases[] = {
        {"only an empty journal", "Recording_2026-12-15_10-00-00", leaveEmptyJournal, true, "removed the folder "},
        {"only an empty journal, the second of a second", "Recording_2026-12-15_10-00-00_2", leaveEmptyJournal, true,
         "removed the folder "},
        {"a recording still starting", "Recording_2026-12-15_10-00-00",
         [&running](const fs::path& f) {
             auto journal = RecordingJournal::create(f);
             ASSERT_TRUE(journal.ok());
             running = std::move(journal.value());
         },
         false, ""},
        {"a folder of the user's without a journal", "Recording_2026-12-15_10-00-00",
         [](const fs::path& f) { ASSERT_TRUE(writeFileAtomically(f / "notes.txt", "mine").ok()); }, false, ""},
        {"a journal with lines", "Recording_2026-12-15_10-00-00",
         [](const fs::path& f) { writeJournal(f, true, false); }, false, "ended before its first frame: "},
        {"an empty journal beside another file", "Recording_2026-12-15_10-00-00",
         [&](const fs::path& f) {
             leaveEmptyJournal(f);
             ASSERT_TRUE(writeFileAtomically(f / "notes.txt", "mine").ok());
         },
         false, "ended before its first frame: "},
        {"an empty journal in a folder named by the user", "Talk rehearsal", leaveEmptyJournal, false,
         "ended before its first frame: "},
        {"an empty journal in a folder open to others", "Recording_2026-12-15_10-00-00",
         [&](const fs::path& f) {
             leaveEmptyJournal(f);
             fs::permissions(f, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
         },
         false, "ended before its first frame: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Folder folder;
        const fs::path recording = folder.root / c.folderName;
        fs::create_directories(recording);
        fs::permissions(recording, fs::perms::owner_all);  // as createRecordingDirectory makes it
        c.make(recording);
        const auto before = std::distance(fs::directory_iterator(recording), fs::directory_iterator());

        testing::internal::CaptureStderr();
        EXPECT_TRUE(listRecordingFolders(folder.root).empty());
        const std::string said = testing::internal::GetCapturedStderr();
        if (*c.said) {
            EXPECT_NE(said.find(recording.string()), std::string::npos) << said;
            EXPECT_NE(said.find(c.said), std::string::npos) << said;
        } else {
            EXPECT_EQ(said, "");
        }
        EXPECT_EQ(fs::exists(recording), !c.removed);
        EXPECT_TRUE(fs::is_directory(folder.root)) << "the recordings folder stays";
        if (c.removed) continue;
        // Nothing of it taken away (a reason reported is kept beside it), and
        // reported once: the next listings say nothing of it.
        EXPECT_GE(std::distance(fs::directory_iterator(recording), fs::directory_iterator()), before);
        for (int again = 0; again < 2; ++again) {
            testing::internal::CaptureStderr();
            EXPECT_TRUE(listRecordingFolders(folder.root).empty());
            EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
        }
        running.reset();
    }

    // A link to such a folder: neither the link nor the folder goes.
    Folder folder;
    const fs::path elsewhere = folder.root.string() + "-elsewhere";
    const fs::path target = elsewhere / "Recording_2026-12-15_10-00-00";
    fs::create_directories(target);
    fs::permissions(target, fs::perms::owner_all);
    leaveEmptyJournal(target);
    fs::create_directory_symlink(target, folder.root / "Recording_2026-12-15_11-00-00");
    testing::internal::CaptureStderr();
    EXPECT_TRUE(listRecordingFolders(folder.root).empty());
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find("it is a link"), std::string::npos) << said;
    EXPECT_TRUE(fs::is_symlink(folder.root / "Recording_2026-12-15_11-00-00"));
    EXPECT_TRUE(fs::exists(target / kRecordingJournalFileName));
    fs::remove_all(elsewhere);
}
