/*
 * Reads and writes project.json through its field table: load reads the folder's file, decodes it,
 * ties the project to that folder and trims oversized lists, while saveTo encodes the stored
 * fields and writes them atomically.
 */
#include "model/edit_project.h"

#include "model/edit_project_fields.h"
#include "model/file_io.h"
#include "model/model_log.h"
#include "model/size_limits.h"

namespace fs = std::filesystem;

Json toJson(const EditProject& project) { return kEditProjectFields.write(project); }

EditProject editProjectFromJson(const Json& json) { return kEditProjectFields.read(json); }

Result<EditProject, std::string> EditProject::load(const fs::path& recordingFolder, std::vector<std::string>* cuts) {
    auto json = readJsonFile(recordingFolder / kEditProjectFileName);
    if (!json) return fail(json.error());
    auto project = decodeJson(*json, editProjectFromJson);
    if (!project) return fail(project.error());
    // Set after decoding so that later saves go back to the folder the file was read from,
    // whatever URL the file stores.
    project->recordingPath = recordingFolder;
    for (std::string& warning : limitListSizes(*project)) {
        qCWarning(lcModel, "Ostraval: %s %s", (recordingFolder / kEditProjectFileName).c_str(), warning.c_str());
        if (cuts) cuts->push_back(std::move(warning));
    }
    return project;
}

Result<void, std::string> EditProject::saveTo(const fs::path& file) const { return writeJsonFile(file, toJson(*this)); }
