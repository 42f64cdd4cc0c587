// The names of the files in one recording's folder: what the recording writes,
// what the repair after a kill mends, what the library lists and the editor and
// the export read. Every reader and writer takes the names from here.
#pragma once

#include <string>

// The screen movie, with the microphone's and the system's sound when recorded.
inline constexpr const char* kRecordingVideoFileName = "video.mov";
// The camera movie, when a camera was recorded.
inline constexpr const char* kRecordingCameraFileName = "camera.mov";
// The finished recording's description (RecordingMetadata).
inline constexpr const char* kRecordingMetadataFileName = "metadata.json";
// What a recording in progress knows of its description (RecordingJournal).
inline constexpr const char* kRecordingJournalFileName = "recording.journal";
// The user's edits (EditProject), written by the editor.
inline constexpr const char* kEditProjectFileName = "project.json";

// "cursor_<id>.png": one cursor image seen during the recording.
inline std::string cursorImageFileName(int cursorImageId) { return "cursor_" + std::to_string(cursorImageId) + ".png"; }
