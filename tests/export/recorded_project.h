// What the editor would hand the export for a recording folder: its project.json
// (or a fresh project) with the recording's pointer, clicks, keys and cursor
// images. For the tests that export what they recorded, and the export bench
// (bench/ includes it from here).
#pragma once

#include <filesystem>
#include <memory>
#include <utility>

#include <QImage>

#include "export/cursor_image_loader.h"
#include "model/edit_project.h"
#include "model/recording_metadata.h"

namespace export_test {

inline EditProject recordedProject(const std::filesystem::path& folder) {
    auto loaded = EditProject::load(folder);
    EditProject project;
    if (loaded) {
        project = *loaded;
    }
    project.recordingPath = folder;
    if (auto metadata = loadRecordingMetadata(folder)) {
        project.cursorEvents = metadata->cursorEvents;
        project.cursorImageInfos = metadata->cursorImageInfos;
        project.videoHeight = metadata->checkedScreenHeight();
        project.cameraStartDelay = metadata->checkedCameraStartDelay();
        for (QImage& image : loadCursorImages(folder, metadata->cursorImageInfos.size())) {
            project.cursorImages.push_back(std::make_shared<const QImage>(std::move(image)));
        }
    }
    return project;
}

}  // namespace export_test
