#include "model/app_settings.h"

#include "model/app_settings_fields.h"
#include "model/file_io.h"
#include "model/model_log.h"
#include "model/temporary_file.h"
#include "model/recordings_folder.h"

namespace fs = std::filesystem;

Json toJson(const AppSettings& settings) { return kAppSettingsFields.write(settings); }

AppSettings appSettingsFromJson(const Json& json) { return kAppSettingsFields.read(json); }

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

void AppSettings::removeStaleSaves() {
    const fs::path file = filePath();
    const StaleTemporarySweep sweep =
        TemporaryFile::removeStale(file.parent_path(), {.names = {file.filename().string()}, .extension = {}});
    for (const std::string& problem : sweep.problems) qCWarning(lcModel, "Ostraval: %s", problem.c_str());
}

void AppSettings::save() const {
    // Failures to write the settings file are ignored: the caller keeps its settings in memory.
    (void)saveTo(filePath());
}
