// The editing document of one recording, project.json in its folder: the zoom
// keyframes, the five settings groups and the trim. It also carries the recording's
// cursor data, video height and camera delay, loaded with it and never saved. The
// editor owns one while a recording is open; the export renders from a copy.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "model/appearance_settings.h"
#include "model/auto_zoom_settings.h"
#include "model/camera_settings.h"
#include "model/cursor_event.h"
#include "model/cursor_settings.h"
#include "model/json_coding.h"
#include "model/output_settings.h"
#include "model/recording_folder_layout.h"
#include "model/trim_state.h"
#include "model/zoom_keyframe.h"
#include "support/result.h"

class QImage;

// Decoded cursor images by image number; copies of a project share the images.
using CursorImageList = std::vector<std::shared_ptr<const QImage>>;

struct EditProject {
    // Stored in project.json, in this order.
    std::filesystem::path recordingPath;  // the recording folder
    std::vector<ZoomKeyframe> keyframes;
    OutputSettings outputSettings;
    CursorSettings cursorSettings;
    AutoZoomSettings autoZoomSettings;
    AppearanceSettings appearanceSettings;
    CameraSettings cameraSettings;
    TrimState trimState;

    // Loaded from the recording's metadata.json and cursor images; never stored.
    std::vector<CursorEvent> cursorEvents;
    std::vector<CursorImageInfo> cursorImageInfos;
    CursorImageList cursorImages;
    double videoHeight = 0;       // captured height in points; 0 when unknown
    double cameraStartDelay = 0;  // seconds camera.mov starts after video.mov

    // project.json inside recordingPath.
    std::filesystem::path filePath() const { return recordingPath / kEditProjectFileName; }

    // Reads project.json of a recording folder. The project belongs to the folder it
    // was read from: recordingPath is that folder, whatever the file names (a renamed
    // or copied folder, or an edited file, never sends saves and reads elsewhere).
    // Lists past the size limits are cut down (limitListSizes); each cut is logged
    // and, when `cuts` is given, added to it: the project then holds less than the
    // file, and writing it back loses the rest.
    static Result<EditProject, std::string> load(const std::filesystem::path& recordingFolder,
                                                 std::vector<std::string>* cuts = nullptr);
    // Writes the stored fields to a file atomically; a number that is not finite fails
    // and leaves the file as it was.
    Result<void, std::string> saveTo(const std::filesystem::path& file) const;
    // saveTo(filePath()).
    Result<void, std::string> save() const { return saveTo(filePath()); }

    bool operator==(const EditProject&) const = default;
};

// The eight stored keys, always all of them; the runtime fields are never written.
Json toJson(const EditProject& project);
// "recordingPath" (a file URL), "keyframes", "outputSettings" and "cursorSettings" are
// required; the other groups and the trim take their defaults when absent or null.
// The runtime fields are always empty and 0, whatever the file holds.
EditProject editProjectFromJson(const Json& json);
