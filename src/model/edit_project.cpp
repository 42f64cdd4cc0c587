#include "model/edit_project.h"

#include "model/field_table.h"
#include "model/file_io.h"
#include "model/model_log.h"
#include "model/size_limits.h"

namespace fs = std::filesystem;

namespace {

// The recording folder, stored as a file URL.
struct FolderUrlCodec {
    Json encode(const fs::path& folder) const { return fileUrlFromPath(folder, /*isDirectory=*/true); }
    template <typename V>
    V decode(const Json& value) const {
        const std::string url = decodeString(value);
        auto path = pathFromFileUrl(url);
        if (!path) throw DecodingError("not a file URL: \"" + url + "\"");
        return *path;
    }
};

}  // namespace

using P = EditProject;

// The groups added after the first files may be absent; the runtime fields are not stored.
static constexpr auto kEditProjectFields =
    fieldTable(field("recordingPath", &P::recordingPath, FolderUrlCodec{}), field("keyframes", &P::keyframes),
               field("outputSettings", &P::outputSettings), field("cursorSettings", &P::cursorSettings),
               field("autoZoomSettings", &P::autoZoomSettings).optional(),
               field("appearanceSettings", &P::appearanceSettings).optional(),
               field("cameraSettings", &P::cameraSettings).optional(), field("trimState", &P::trimState).optional());

Json toJson(const EditProject& project) { return kEditProjectFields.write(project); }

EditProject editProjectFromJson(const Json& json) { return kEditProjectFields.read(json); }

Result<EditProject, std::string> EditProject::load(const fs::path& recordingFolder, std::vector<std::string>* cuts) {
    auto json = readJsonFile(recordingFolder / kEditProjectFileName);
    if (!json) return fail(json.error());
    auto project = decodeJson(*json, editProjectFromJson);
    if (!project) return fail(project.error());
    project->recordingPath = recordingFolder;
    for (std::string& warning : limitListSizes(*project)) {
        qCWarning(lcModel, "Ostraval: %s %s", (recordingFolder / kEditProjectFileName).c_str(), warning.c_str());
        if (cuts) cuts->push_back(std::move(warning));
    }
    return project;
}

Result<void, std::string> EditProject::saveTo(const fs::path& file) const { return writeJsonFile(file, toJson(*this)); }
