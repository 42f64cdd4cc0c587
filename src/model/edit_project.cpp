#include "model/edit_project.h"

#include <iostream>

#include "model/file_io.h"
#include "model/json_list.h"
#include "model/size_limits.h"

namespace fs = std::filesystem;

Json toJson(const EditProject& p) {
    return Json{{"recordingPath", fileUrlFromPath(p.recordingPath, /*isDirectory=*/true)},
                {"keyframes", encodeList(p.keyframes)},
                {"outputSettings", toJson(p.outputSettings)},
                {"cursorSettings", toJson(p.cursorSettings)},
                {"autoZoomSettings", toJson(p.autoZoomSettings)},
                {"appearanceSettings", toJson(p.appearanceSettings)},
                {"cameraSettings", toJson(p.cameraSettings)},
                {"trimState", toJson(p.trimState)}};
}

// An optional record under a key, with the key named in a decoding error.
template <typename T, typename F>
static T readRecordOr(const Json& object, std::string_view key, F&& decode, T fallback) {
    const Json* value = optionalKey(object, key);
    if (!value) return fallback;
    try {
        return decode(*value);
    } catch (const DecodingError& e) {
        throw DecodingError(std::string(key) + ": " + e.what());
    }
}

EditProject editProjectFromJson(const Json& json) {
    requireObject(json);
    EditProject p;
    const std::string url = read<std::string>(json, "recordingPath");
    auto path = pathFromFileUrl(url);
    if (!path) throw DecodingError("recordingPath: not a file URL: \"" + url + "\"");
    p.recordingPath = *path;
    p.keyframes = readList<ZoomKeyframe>(json, "keyframes", true, zoomKeyframeFromJson);
    p.outputSettings = read<OutputSettings>(json, "outputSettings");
    p.cursorSettings = read<CursorSettings>(json, "cursorSettings");
    p.autoZoomSettings = readRecordOr(json, "autoZoomSettings", autoZoomSettingsFromJson, AutoZoomSettings{});
    p.appearanceSettings = readRecordOr(json, "appearanceSettings", appearanceSettingsFromJson, AppearanceSettings{});
    p.cameraSettings = readRecordOr(json, "cameraSettings", cameraSettingsFromJson, CameraSettings{});
    p.trimState = readRecordOr(json, "trimState", trimStateFromJson, TrimState{});
    return p;
}

Result<EditProject, std::string> EditProject::load(const fs::path& recordingFolder) {
    auto json = readJsonFile(recordingFolder / kEditProjectFileName);
    if (!json) return fail(json.error());
    auto project = decodeJson(*json, editProjectFromJson);
    if (!project) return fail(project.error());
    project->recordingPath = recordingFolder;
    for (const std::string& warning : limitListSizes(*project))
        std::cerr << "Ostraval: " << (recordingFolder / kEditProjectFileName).string() << " " << warning << "\n";
    return project;
}

Result<void, std::string> EditProject::saveTo(const fs::path& file) const { return writeJsonFile(file, toJson(*this)); }
