#include "model/recording_metadata.h"

#include <cmath>
#include <iostream>

#include "model/file_io.h"
#include "model/json_list.h"
#include "model/size_limits.h"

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

namespace {

// The events one by one: an event that cannot be read is left out and counted, so
// one damaged sample does not cost the whole recording its cursor data.
std::vector<CursorEvent> readEventsSkippingBroken(const Json& json, std::vector<std::string>* warnings) {
    const Json& array = requireKey(json, "cursorEvents");
    try {
        requireArray(array);
    } catch (const DecodingError& e) {
        throw DecodingError(std::string("cursorEvents: ") + e.what());
    }
    std::vector<CursorEvent> events;
    events.reserve(array.size());
    std::size_t skipped = 0;
    std::string firstReason;
    for (std::size_t i = 0; i < array.size(); ++i) {
        try {
            events.push_back(cursorEventFromJson(array[i]));
        } catch (const DecodingError& e) {
            if (skipped++ == 0) firstReason = "[" + std::to_string(i) + "] " + e.what();
        }
    }
    if (skipped > 0 && warnings)
        warnings->push_back("holds " + std::to_string(skipped) +
                            " cursor events that cannot be read; they are left out (the first: cursorEvents" +
                            firstReason + ")");
    return events;
}

RecordingMetadata decodeRecordingMetadata(const Json& json, std::vector<std::string>* warnings) {
    RecordingMetadata metadata;
    metadata.startDate = read<double>(json, "startDate");
    metadata.duration = read<double>(json, "duration");
    metadata.screenWidth = read<int>(json, "screenWidth");
    metadata.screenHeight = read<int>(json, "screenHeight");
    metadata.cursorEvents = readEventsSkippingBroken(json, warnings);
    metadata.cursorImageInfos = readList<CursorImageInfo>(json, "cursorImageInfos", false, cursorImageInfoFromJson);
    metadata.hasCameraRecording = readOr<bool>(json, "hasCameraRecording", false);
    metadata.hasAudioRecording = readOr<bool>(json, "hasAudioRecording", false);
    metadata.cameraStartDelay = readOr<double>(json, "cameraStartDelay", 0.0);
    return metadata;
}

}  // namespace

RecordingMetadata recordingMetadataFromJson(const Json& json) { return decodeRecordingMetadata(json, nullptr); }

Result<RecordingMetadata, std::string> loadRecordingMetadata(const std::filesystem::path& recordingFolder) {
    auto json = readJsonFile(recordingFolder / kRecordingMetadataFileName);
    if (!json) return fail(json.error());
    std::vector<std::string> warnings;
    auto metadata = decodeJson(*json, [&](const Json& j) { return decodeRecordingMetadata(j, &warnings); });
    if (!metadata) return metadata;
    for (std::string& warning : limitKeyLabels(metadata->cursorEvents)) warnings.push_back(std::move(warning));
    for (const std::string& warning : warnings)
        std::cerr << "Ostraval: " << (recordingFolder / kRecordingMetadataFileName).string() << " " << warning << "\n";
    return metadata;
}

Result<void, std::string> saveRecordingMetadata(const RecordingMetadata& metadata,
                                                const std::filesystem::path& recordingFolder) {
    // The file holds typed keys: only the user may read it.
    return writeJsonFile(recordingFolder / kRecordingMetadataFileName, toJson(metadata), 0600);
}
