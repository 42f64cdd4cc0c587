// Recording folders on a temporary disk for the library's tests: a folder with a
// video.mov (a stand-in byte or a real movie) and optionally a metadata.json.
#pragma once

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "../model/text_file.h"
#include "model/recording_metadata.h"
#include "model/uuid.h"

namespace library_test {

namespace fs = std::filesystem;

class TempFolder {
public:
    TempFolder() : root_(fs::temp_directory_path() / ("ostraval-library-" + Uuid::generate().toString())) {
        fs::create_directories(root_);
    }
    ~TempFolder() {
        std::error_code ignored;
        fs::remove_all(root_, ignored);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    const fs::path& root() const { return root_; }

private:
    fs::path root_;
};

// A recording folder whose video.mov is a stand-in (the listing only looks for
// the name); with metadata of this start date and duration when given.
inline fs::path makeRecording(const fs::path& parent, const std::string& name,
                              std::optional<double> startDate = std::nullopt, double duration = 0) {
    const fs::path folder = parent / name;
    fs::create_directories(folder);
    writeText(folder / "video.mov", "not a movie");
    if (startDate) {
        RecordingMetadata metadata;
        metadata.startDate = *startDate;
        metadata.duration = duration;
        metadata.screenWidth = 320;
        metadata.screenHeight = 180;
        auto saved = saveRecordingMetadata(metadata, folder);
        EXPECT_TRUE(saved.ok()) << saved.error();
    }
    return folder;
}

}  // namespace library_test
