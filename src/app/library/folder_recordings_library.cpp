/*
 * Adapts the recording-folder helpers to the RecordingsLibrary interface. Listing turns each
 * folder found under folder_ into a RecordingItem and passes cache_ along on every call. Delete
 * and rename hand the item's url straight to the folder functions and return their result
 * unchanged.
 */
#include "app/library/folder_recordings_library.h"

#include "model/date_time.h"

FolderRecordingsLibrary::FolderRecordingsLibrary(std::filesystem::path folder) : folder_(std::move(folder)) {}

std::vector<RecordingItem> FolderRecordingsLibrary::listRecordings() {
    std::vector<RecordingItem> items;
    for (ListedRecording& listed : listRecordingFolders(folder_, &cache_)) {
        // Every listing gives each item a freshly generated Uuid, so ids are not stable across
        // reloads; views must re-key their per-item state by the new ids after each list.
        items.push_back(RecordingItem{Uuid::generate(), std::move(listed.url), timeFromReferenceDate(listed.date),
                                      listed.duration});
    }
    return items;
}

Result<void, std::string> FolderRecordingsLibrary::deleteRecording(const RecordingItem& item) {
    return removeRecordingFolder(item.url);
}

Result<void, std::string> FolderRecordingsLibrary::renameRecording(const RecordingItem& item,
                                                                   const std::string& newName) {
    return renameRecordingFolder(item.url, newName);
}
