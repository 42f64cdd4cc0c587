// RecordingJournal: what a running recording knows of its own metadata.json,
// appended to a file in its folder as it becomes known (the captured size, the
// start date, the camera's delay, every cursor image and input event), one JSON
// line at a time, each line handed to the system as it is written. A recording
// that ends normally writes metadata.json and removes the journal; one whose
// process was killed leaves the journal, from which metadata.json is rebuilt.
// The recording controller owns the one of its recording; any thread may append
// (one at a time, under the journal's own lock). While the journal is open its
// file is locked, so nobody mends a folder that is still being recorded.
#pragma once

#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "model/cursor_event.h"
#include "model/recording_folder_layout.h"
#include "model/recording_metadata.h"
#include "support/result.h"

// What is known when the capture has started.
struct RecordingJournalStart {
    double startDate = 0;  // seconds since 2001-01-01 UTC; approximate until appendStartDate
    int screenWidth = 0;
    int screenHeight = 0;
    bool hasCameraRecording = false;

    bool operator==(const RecordingJournalStart&) const = default;
};

class RecordingJournal {
public:
    // Creates <folder>/recording.journal (mode 0600; it must not exist yet) and locks it.
    static Result<std::unique_ptr<RecordingJournal>, std::string> create(const std::filesystem::path& folder);
    // Closes the file (and so unlocks it); the file stays.
    ~RecordingJournal();
    RecordingJournal(const RecordingJournal&) = delete;
    RecordingJournal& operator=(const RecordingJournal&) = delete;

    void appendStart(const RecordingJournalStart& start);
    // The exact start (the first frame's moment), once known.
    void appendStartDate(double startDate);
    void appendCameraStartDelay(double seconds);
    // Writes the image as <folder>/cursor_<id>.png, then its description.
    void appendCursorImage(int id, const CursorImageInfo& info, std::string_view png);
    void appendEvent(const CursorEvent& event);

    // Removes the file: metadata.json now says it all. The journal takes no more.
    void remove();

    // The first write that failed (later appends are then dropped), for the log.
    std::optional<std::string> error() const;
    const std::filesystem::path& folder() const { return folder_; }

private:
    RecordingJournal(std::filesystem::path folder, int fd) : folder_(std::move(folder)), fd_(fd) {}
    void appendLine(std::string line);

    const std::filesystem::path folder_;
    mutable std::mutex mutex_;
    int fd_ = -1;
    std::optional<std::string> error_;
};

// Whether <folder> has a journal that no running recording holds: it was left
// by a recording that never finished.
bool hasAbandonedRecordingJournal(const std::filesystem::path& folder);

// Whether <folder> has a journal that a running recording (of this or another
// process) holds: the folder is being recorded.
bool hasRunningRecordingJournal(const std::filesystem::path& folder);

// The metadata a journal describes, up to `duration` (what the media hold):
// events after it are dropped; lines that cannot be read (the last one may be
// cut short) are skipped. Fails when the journal cannot be read or never
// recorded its start.
Result<RecordingMetadata, std::string> metadataFromRecordingJournal(const std::filesystem::path& folder,
                                                                    double duration);
