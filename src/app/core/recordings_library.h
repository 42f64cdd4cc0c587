// RecordingsLibrary: the recordings folder as the library sees it. AppViewModel keeps
// the reload rules (when to list again, publishing the list) and calls this interface
// for the file work; the application installs the real implementation at start-up,
// tests install fakes. Every call runs on the main thread.
#pragma once

#include <string>
#include <vector>

#include "app/core/recording_item.h"
#include "support/result.h"

class RecordingsLibrary {
public:
    virtual ~RecordingsLibrary() = default;

    // Every recording folder, newest first (stable for equal dates). Never fails: a
    // missing or unreadable recordings folder lists nothing.
    virtual std::vector<RecordingItem> listRecordings() = 0;
    // Removes the item's folder with everything in it. The error is the system's text
    // and names the folder.
    virtual Result<void, std::string> deleteRecording(const RecordingItem& item) = 0;
    // Moves the item's folder to a sibling called newName (used as given). Never
    // replaces an existing entry. The error is the system's text and names the folder.
    virtual Result<void, std::string> renameRecording(const RecordingItem& item, const std::string& newName) = 0;
};

// Lists nothing and refuses every change: what AppViewModel uses until a library is set.
class EmptyRecordingsLibrary : public RecordingsLibrary {
public:
    std::vector<RecordingItem> listRecordings() override { return {}; }
    Result<void, std::string> deleteRecording(const RecordingItem& item) override;
    Result<void, std::string> renameRecording(const RecordingItem& item, const std::string& newName) override;
};
