// The description of one finished recording, stored as metadata.json in its
// folder: date, length, captured size, the input events and cursor images, and
// which companion tracks were recorded. Written by the stop road, read by the
// library and the editor.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "model/cursor_event.h"
#include "model/json_coding.h"
#include "model/recording_folder_layout.h"
#include "support/result.h"

struct RecordingMetadata {
    double startDate = 0;  // seconds since 2001-01-01 00:00:00 UTC
    double duration = 0;   // seconds
    int screenWidth = 0;   // captured width in points (video pixels)
    int screenHeight = 0;  // captured height in points (video pixels)
    std::vector<CursorEvent> cursorEvents;
    std::vector<CursorImageInfo> cursorImageInfos;
    bool hasCameraRecording = false;
    bool hasAudioRecording = false;
    double cameraStartDelay = 0;  // seconds the camera file starts after the screen file

    // Checked views of the stored numbers for code that divides by or offsets with
    // them; the fields above keep what the file said.
    int checkedScreenWidth() const;          // the stored width when positive, else 0 (unknown)
    int checkedScreenHeight() const;         // the stored height when positive, else 0 (unknown)
    double checkedDuration() const;          // the stored duration when finite and positive, else 0
    double checkedCameraStartDelay() const;  // never negative; 0 without a camera

    bool operator==(const RecordingMetadata&) const = default;
};

Json toJson(const RecordingMetadata& metadata);
// Throws DecodingError for a missing required key or a wrong type, except inside
// one event or cursor image description: an event that cannot be read is left out
// and the others are kept; a description that cannot be read (one whose hotspot
// lies off its image among them) keeps its place as CursorImageInfo::unreadable().
RecordingMetadata recordingMetadataFromJson(const Json& json);

// What loadRecordingMetadata kept of a metadata.json that ends before its end.
struct MetadataCutShort {
    // The cut falls inside the events: the events after the last one kept are
    // lost. Otherwise every event was read, and what followed them (cursor image
    // descriptions, the camera's keys) is lost from the cut on.
    bool insideEvents = false;

    bool operator==(const MetadataCutShort&) const = default;
};

// Reads <recordingFolder>/metadata.json as recordingMetadataFromJson does. What is
// left out, repaired or cut down (unreadable events and image descriptions, bytes
// of a text that are not UTF-8, which read as U+FFFD, key labels past
// kMaxKeyLabelCharacters) is said on stderr.
// Only a regular file of at most kMaxJsonFileBytes is read, as a stream: each
// event goes straight into its record, and keys no reader knows are skipped unread.
// A file that ends before its end fails, unless `cutShort` is given: then a file
// cut inside or after its events (its first keys in) gives what stood before the
// cut, and *cutShort says where the cut fell (none for a whole file).
Result<RecordingMetadata, std::string> loadRecordingMetadata(const std::filesystem::path& recordingFolder,
                                                             std::optional<MetadataCutShort>* cutShort = nullptr);
// What a library card shows of a recording: the four keys metadata.json begins with.
struct RecordingSummary {
    double startDate = 0;
    double duration = 0;
    int screenWidth = 0;
    int screenHeight = 0;

    bool operator==(const RecordingSummary&) const = default;
};

// Reads <recordingFolder>/metadata.json only as far as its "startDate",
// "duration", "screenWidth" and "screenHeight" (wherever they stand), with the
// same types required; what follows them is not read, so events never cost time here.
Result<RecordingSummary, std::string> loadRecordingSummary(const std::filesystem::path& recordingFolder);
// Writes <recordingFolder>/metadata.json atomically with mode 0600; a number that
// is not finite fails and writes nothing.
Result<void, std::string> saveRecordingMetadata(const RecordingMetadata& metadata,
                                                const std::filesystem::path& recordingFolder);
