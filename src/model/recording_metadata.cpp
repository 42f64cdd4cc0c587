#include "model/recording_metadata.h"

#include <cmath>

#include "model/file_io.h"
#include "model/json_list.h"

int RecordingMetadata::checkedScreenWidth() const { return screenWidth > 0 ? screenWidth : 0; }

int RecordingMetadata::checkedScreenHeight() const { return screenHeight > 0 ? screenHeight : 0; }

double RecordingMetadata::checkedDuration() const {
    return std::isfinite(duration) && duration > 0 ? duration : 0;
}

double RecordingMetadata::checkedCameraStartDelay() const {
    if (!hasCameraRecording) return 0;
    return std::isfinite(cameraStartDelay) && cameraStartDelay > 0 ? cameraStartDelay : 0;
}

Json toJson(const RecordingMetadata& metadata) {
    Json json = Json::object();
    json["startDate"] = metadata.startDate;
    json["duration"] = metadata.duration;
    json["screenWidth"] = metadata.screenWidth;
    json["screenHeight"] = metadata.screenHeight;
    json["cursorEvents"] = encodeList(metadata.cursorEvents);
    json["cursorImageInfos"] = encodeList(metadata.cursorImageInfos);
    json["hasCameraRecording"] = metadata.hasCameraRecording;
    json["hasAudioRecording"] = metadata.hasAudioRecording;
    json["cameraStartDelay"] = metadata.cameraStartDelay;
    return json;
}

RecordingMetadata recordingMetadataFromJson(const Json& json) {
    RecordingMetadata metadata;
    metadata.startDate = read<double>(json, "startDate");
    metadata.duration = read<double>(json, "duration");
    metadata.screenWidth = read<int>(json, "screenWidth");
    metadata.screenHeight = read<int>(json, "screenHeight");
    metadata.cursorEvents = readList<CursorEvent>(json, "cursorEvents", true, cursorEventFromJson);
    metadata.cursorImageInfos = readList<CursorImageInfo>(json, "cursorImageInfos", false, cursorImageInfoFromJson);
    metadata.hasCameraRecording = readOr<bool>(json, "hasCameraRecording", false);
    metadata.hasAudioRecording = readOr<bool>(json, "hasAudioRecording", false);
    metadata.cameraStartDelay = readOr<double>(json, "cameraStartDelay", 0.0);
    return metadata;
}

Result<RecordingMetadata, std::string> loadRecordingMetadata(const std::filesystem::path& recordingFolder) {
    auto json = readJsonFile(recordingFolder / kRecordingMetadataFileName);
    if (!json) return fail(json.error());
    return decodeJson(*json, recordingMetadataFromJson);
}

Result<void, std::string> saveRecordingMetadata(const RecordingMetadata& metadata,
                                                const std::filesystem::path& recordingFolder) {
    // The file holds typed keys: only the user may read it.
    return writeJsonFile(recordingFolder / kRecordingMetadataFileName, toJson(metadata), 0600);
}
