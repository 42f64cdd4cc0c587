// The application settings file, settings.json in the recordings folder: the start
// state of the recording screen's camera and microphone switches and one instance of
// each settings group, the defaults of the next recording's project.
#pragma once

#include <filesystem>
#include <string>

#include "model/appearance_settings.h"
#include "model/auto_zoom_settings.h"
#include "model/camera_settings.h"
#include "model/cursor_settings.h"
#include "model/json_coding.h"
#include "model/output_settings.h"
#include "support/result.h"

struct AppSettings {
    bool defaultCameraEnabled = false;
    bool defaultAudioEnabled = false;
    OutputSettings outputSettings;
    CursorSettings cursorSettings;
    AppearanceSettings appearanceSettings;
    CameraSettings cameraSettings;
    AutoZoomSettings autoZoomSettings;

    // settings.json in the recordings folder.
    static std::filesystem::path filePath();

    // Reads and decodes a settings file as a whole; any failure (no file, bad JSON, a
    // missing key anywhere, a wrong type, an unknown string) is an error.
    static Result<AppSettings, std::string> loadFrom(const std::filesystem::path& file);
    // The settings in filePath(), or the built-in defaults when it cannot be read in full.
    static AppSettings loadOrDefaults();

    // Writes the record to a file atomically, creating its folder; a number that is not
    // finite fails the write and leaves the file as it was.
    Result<void, std::string> saveTo(const std::filesystem::path& file) const;
    // Writes to filePath(); a failure is ignored (the system runs on with what it holds).
    void save() const;
    // Removes the hidden temporaries beside filePath() that saves killed before
    // their rename left (where the file system gave them names); what cannot be
    // removed is said on stderr.
    static void removeStaleSaves();

    bool operator==(const AppSettings&) const = default;
};

Json toJson(const AppSettings& settings);
// All seven keys are required; each group decodes by its own rules.
AppSettings appSettingsFromJson(const Json& json);
