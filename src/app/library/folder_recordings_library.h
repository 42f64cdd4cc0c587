// FolderRecordingsLibrary: the library over a real recordings folder (the
// application's ~/Documents/Ostraval, a temporary one in tests). Lists with the
// recording_folders functions, keeping what it decoded of each metadata.json so
// that an unchanged file is not read again on the next reload. Main thread only.
#pragma once

#include <filesystem>

#include "app/core/recordings_library.h"
#include "app/library/recording_folders.h"

class FolderRecordingsLibrary : public RecordingsLibrary {
public:
    explicit FolderRecordingsLibrary(std::filesystem::path folder);

    const std::filesystem::path& folder() const { return folder_; }

    std::vector<RecordingItem> listRecordings() override;
    Result<void, std::string> deleteRecording(const RecordingItem& item) override;
    Result<void, std::string> renameRecording(const RecordingItem& item, const std::string& newName) override;

private:
    std::filesystem::path folder_;
    RecordingMetadataCache cache_;
};
