// The field table of project.json; its reader and writer use it, and so may any
// reader that needs its keys.
#pragma once

#include <filesystem>
#include <string>

#include "model/edit_project.h"
#include "model/field_table.h"
#include "model/file_io.h"

namespace edit_project_detail {

// The recording folder, stored as a file URL.
struct FolderUrlCodec {
    Json encode(const std::filesystem::path& folder) const { return fileUrlFromPath(folder, /*isDirectory=*/true); }
    template <typename V>
    V decode(const Json& value) const {
        const std::string url = decodeString(value);
        auto path = pathFromFileUrl(url);
        if (!path) throw DecodingError("not a file URL: \"" + url + "\"");
        return *path;
    }
};

}  // namespace edit_project_detail

// The groups added after the first files may be absent; the runtime fields are not stored.
inline constexpr auto kEditProjectFields =
    fieldTable(field("recordingPath", &EditProject::recordingPath, edit_project_detail::FolderUrlCodec{}),
               field("keyframes", &EditProject::keyframes), field("outputSettings", &EditProject::outputSettings),
               field("cursorSettings", &EditProject::cursorSettings),
               field("autoZoomSettings", &EditProject::autoZoomSettings).optional(),
               field("appearanceSettings", &EditProject::appearanceSettings).optional(),
               field("cameraSettings", &EditProject::cameraSettings).optional(),
               field("trimState", &EditProject::trimState).optional());
