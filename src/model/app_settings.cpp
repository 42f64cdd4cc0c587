#include "model/app_settings.h"

#include "model/file_io.h"
#include "model/recordings_folder.h"

namespace fs = std::filesystem;

Json toJson(const AppSettings& s) {
    return Json{{"defaultCameraEnabled", s.defaultCameraEnabled},
                {"defaultAudioEnabled", s.defaultAudioEnabled},
                {"outputSettings", toJson(s.outputSettings)},
                {"cursorSettings", toJson(s.cursorSettings)},
                {"appearanceSettings", toJson(s.appearanceSettings)},
                {"cameraSettings", toJson(s.cameraSettings)},
                {"autoZoomSettings", toJson(s.autoZoomSettings)}};
}

AppSettings appSettingsFromJson(const Json& json) {
    requireObject(json);
    AppSettings s;
    s.defaultCameraEnabled = read<bool>(json, "defaultCameraEnabled");
    s.defaultAudioEnabled = read<bool>(json, "defaultAudioEnabled");
    s.outputSettings = read<OutputSettings>(json, "outputSettings");
    s.cursorSettings = read<CursorSettings>(json, "cursorSettings");
    s.appearanceSettings = read<AppearanceSettings>(json, "appearanceSettings");
    s.cameraSettings = read<CameraSettings>(json, "cameraSettings");
    s.autoZoomSettings = read<AutoZoomSettings>(json, "autoZoomSettings");
    return s;
}

fs::path AppSettings::filePath() { return recordingsDirectory() / "settings.json"; }

Result<AppSettings, std::string> AppSettings::loadFrom(const fs::path& file) {
    auto json = readJsonFile(file);
    if (!json) return fail(json.error());
    return decodeJson(*json, appSettingsFromJson);
}

AppSettings AppSettings::loadOrDefaults() { return loadFrom(filePath()).valueOr(AppSettings{}); }

Result<void, std::string> AppSettings::saveTo(const fs::path& file) const {
    std::error_code error;
    // A folder that cannot be made shows up as the write's own failure below.
    fs::create_directories(file.parent_path(), error);
    return writeJsonFile(file, toJson(*this));
}

void AppSettings::save() const {
    // Failures to write the settings file are ignored: the caller keeps its settings in memory.
    (void)saveTo(filePath());
}
