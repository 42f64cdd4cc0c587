/*
 * The refusals of the empty library: both changes fail at once with a message that names the
 * item's folder.
 */
#include "app/core/recordings_library.h"

Result<void, std::string> EmptyRecordingsLibrary::deleteRecording(const RecordingItem& item) {
    return fail("Could not delete \"" + item.url.string() + "\": the library is not available.");
}

Result<void, std::string> EmptyRecordingsLibrary::renameRecording(const RecordingItem& item, const std::string&) {
    return fail("Could not rename \"" + item.url.string() + "\": the library is not available.");
}
