/*
 * Tests the journal a recording keeps while it runs. RecordingJournal writes the journal, and
 * metadataFromRecordingJournal reads a journal that a kill left cut short back into
 * RecordingMetadata, trimmed to the media's length. hasAbandonedRecordingJournal tells a journal
 * that is still held or was removed from one that was left behind. Further cases check that a
 * missing or unreadable journal fails to read, that a second or misplaced journal fails to be
 * created, and that remove() deletes the file and takes no more lines.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "fixture_files.h"
#include "model/file_io.h"
#include "model/recording_journal.h"
#include "model/uuid.h"

namespace fs = std::filesystem;

namespace {

// Opens in append mode so the file is extended and never truncated, and in binary so the text
// lands byte for byte. The stream flushes and closes at the end of the function, before the caller
// reads the file.
void appendRaw(const fs::path& file, const std::string& text) {
    std::ofstream out(file, std::ios::app | std::ios::binary);
    out << text;
}

// The timestamps 0.5, 1.25 and 2.5 sit around the media length of 2.0 used below, so exactly one
// of these events falls after the media's end.
const CursorEvent kMove{0.5, 10, 20, CursorEventType::move, 0, std::nullopt, std::nullopt};
const CursorEvent kKey{1.25, 30, 40, CursorEventType::keyDown, 1, "a", 0x40000};
const CursorEvent kLate{2.5, 50, 60, CursorEventType::leftMouseDown, 1, std::nullopt, std::nullopt};

}  // namespace

TEST(RecordingJournal, AKilledRecordingsJournalGivesItsMetadataUpToTheMediasEnd) {
    TempFolder folder;
    {
        auto journal = RecordingJournal::create(folder.path);
        ASSERT_TRUE(journal.ok()) << journal.error();
        (*journal)->appendStart({700.0, 1280, 720, true});
        (*journal)->appendCursorImage(0, {1, 2, 24, 24}, "arrow-png");
        (*journal)->appendEvent(kMove);
        (*journal)->appendStartDate(700.25);
        (*journal)->appendCameraStartDelay(0.4);
        (*journal)->appendCursorImage(1, {8, 8, 16, 16}, "beam-png");
        (*journal)->appendEvent(kKey);
        (*journal)->appendEvent(kLate);
        EXPECT_FALSE((*journal)->error().has_value());
        // While the recording holds it, nobody takes it for abandoned.
        EXPECT_FALSE(hasAbandonedRecordingJournal(folder.path));
    }
    // The kill cut the last line short.
    appendRaw(folder.path / kRecordingJournalFileName, "{\"event\":{\"timestamp\":1.5,\"x\":");
    EXPECT_TRUE(hasAbandonedRecordingJournal(folder.path));

    // 2.0 is the media's length: it becomes the duration, and it decides which events are kept, so
    // kLate at 2.5 is dropped.
    auto metadata = metadataFromRecordingJournal(folder.path, 2.0);
    ASSERT_TRUE(metadata.ok()) << metadata.error();
    RecordingMetadata expected;
    expected.startDate = 700.25;  // the exact start replaces the first guess
    expected.duration = 2.0;
    expected.screenWidth = 1280;
    expected.screenHeight = 720;
    expected.cursorEvents = {kMove, kKey};  // the event after the media's end is dropped
    expected.cursorImageInfos = {{1, 2, 24, 24}, {8, 8, 16, 16}};
    expected.hasCameraRecording = true;
    expected.cameraStartDelay = 0.4;
    EXPECT_EQ(*metadata, expected);

    // Each image handed to appendCursorImage must be found as cursor_<id>.png beside the journal,
    // holding the same bytes and readable and writable only by its owner.
    for (const auto& [name, bytes] : {std::pair{"cursor_0.png", "arrow-png"}, std::pair{"cursor_1.png", "beam-png"}}) {
        auto read = readWholeFile(folder.path / name);
        ASSERT_TRUE(read.ok()) << name;
        EXPECT_EQ(*read, bytes);
        struct stat info {};
        ASSERT_EQ(::stat((folder.path / name).c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 0777, 0600u) << name;
    }
}

TEST(RecordingJournal, JournalsThatCannotBeReadOrWrittenFail) {
    struct Case {
        const char* name;
        const char* contents;  // null: no journal
    };
    const Case cases[] = {
        {"no journal", nullptr},
        {"no start line",
         "{\"startDate\":5}\n{\"event\":{\"timestamp\":0.1,\"x\":1,\"y\":2,\"eventType\":\"move\",\"cursorImageId\":0}}"
         "\n"},
        {"start line cut short", "{\"start\":{\"startDate\":5,\"screenWidth\":"},
    };
    // Each case gets a fresh folder, so no journal from one case is left for the next. A null
    // content writes no journal at all.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder folder;
        if (c.contents) appendRaw(folder.path / kRecordingJournalFileName, c.contents);
        EXPECT_FALSE(metadataFromRecordingJournal(folder.path, 3.0).ok());
    }

    TempFolder folder;
    auto first = RecordingJournal::create(folder.path);
    ASSERT_TRUE(first.ok());
    // The first journal is still alive here, and a second create in the same folder is expected to
    // fail.
    EXPECT_FALSE(RecordingJournal::create(folder.path).ok()) << "a second journal in one folder";
    EXPECT_FALSE(RecordingJournal::create(folder.path / "missing").ok());
}

TEST(RecordingJournal, AFinishedRecordingRemovesItsJournal) {
    TempFolder folder;
    auto journal = RecordingJournal::create(folder.path);
    ASSERT_TRUE(journal.ok());
    (*journal)->appendStart({1, 2, 2, false});
    (*journal)->remove();
    (*journal)->appendEvent(kMove);  // taken no more
    EXPECT_FALSE(fs::exists(folder.path / kRecordingJournalFileName));
    EXPECT_FALSE(hasAbandonedRecordingJournal(folder.path));
}
