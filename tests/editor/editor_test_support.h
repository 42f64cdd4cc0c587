// Shared pieces of the editor tests: the Qt application and its waits
// (../ui/qt_test_app.h), a private home whose Documents/Ostraval holds a recording
// folder made by the test, and small writers for the folder's files.
#pragma once

#include <QApplication>
#include <QEventLoop>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "../model/text_file.h"
#include "../model/temp_home.h"
#include "../ui/qt_test_app.h"
#include "editor/editor_view_model.h"
#include "fake_media_player.h"
#include "model/app_settings.h"
#include "model/edit_project.h"
#include "model/file_io.h"
#include "model/recording_metadata.h"

namespace editor_test {

namespace fs = std::filesystem;

// The names of the broken project files kept aside in `folder`.
inline std::vector<std::string> brokenFiles(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind("project.json.broken-", 0) == 0) names.push_back(name);
    }
    return names;
}

// A test with a private home and an empty recording folder in its recordings folder.
class EditorTest : public ::testing::Test {
protected:
    void SetUp() override {
        qtTestApp();
        folder_ = home_.recordings() / "Recording_2026-01-01_10-00-00";
        fs::create_directories(folder_);
    }
    void TearDown() override { vm_.reset(); }

    EditorViewModel& open() {
        vm_.reset();
        factory_ = FakePlayerFactory();
        vm_ = std::make_unique<EditorViewModel>(folder_, factory_.factory());
        return *vm_;
    }
    // Opens and lets the screen's video "load" with `duration` and `size`.
    EditorViewModel& openLoaded(double duration, QSize size = QSize(1920, 1080)) {
        open();
        screen()->finishLoading(duration, size);
        return *vm_;
    }
    // Closes the editor and forgets its project, for the next row of a table.
    void startOver() {
        vm_.reset();
        fs::remove(projectFile());
    }
    FakeMediaPlayer* screen() const { return factory_.screen(); }
    FakeMediaPlayer* camera() const { return factory_.camera(); }

    // Writing a folder's files closes an open editor first, so its flushed autosave
    // does not overwrite them.
    void writeMetadata(const RecordingMetadata& metadata) {
        vm_.reset();
        ASSERT_TRUE(saveRecordingMetadata(metadata, folder_).ok());
    }
    // Stores `project` as the folder's project.json (in this folder when it names none).
    void writeProject(EditProject project) {
        vm_.reset();
        if (project.recordingPath.empty()) project.recordingPath = folder_;
        ASSERT_TRUE(project.saveTo(folder_ / "project.json").ok());
    }
    fs::path projectFile() const { return folder_ / "project.json"; }
    fs::path settingsFile() const { return home_.recordings() / "settings.json"; }
    // The project as stored now (fails the test when it cannot be read).
    EditProject storedProject() const {
        auto loaded = EditProject::load(folder_);
        EXPECT_TRUE(loaded.ok()) << (loaded.ok() ? "" : loaded.error());
        return loaded.ok() ? *loaded : EditProject{};
    }
    // Removes what the saves wrote so far, to see whether the next step writes.
    void forgetWrites() {
        fs::remove(projectFile());
        fs::remove(settingsFile());
    }

    TempHome home_;
    fs::path folder_;
    FakePlayerFactory factory_;
    std::unique_ptr<EditorViewModel> vm_;
};

}  // namespace editor_test
