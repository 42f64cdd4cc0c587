// The library screen's tests: an AppViewModel over a temporary recordings folder
// (its start-up probe never answers, the tests put it on home themselves) and a
// picture maker that paints each folder in a colour of its own without decoding.
#pragma once

#include <filesystem>
#include <memory>

#include <QColor>
#include <QImage>

#include "app/library/folder_recordings_library.h"
#include "library_fixture.h"
#include "shell_test_support.h"

namespace library_test {

struct LibraryModel {
    ShellFakes fakes;
    std::filesystem::path root;
    AppViewModel model;

    explicit LibraryModel(const std::filesystem::path& folder)
        : root(folder), model(fakes.services(), std::make_unique<FolderRecordingsLibrary>(folder)) {}

    // Home with a fresh list, as the start-up does.
    void showLibrary() { model.showLibrary(); }
    const RecordingItem& item(const std::string& name) const {
        for (const auto& i : model.recordings())
            if (i.url.filename() == name) return i;
        ADD_FAILURE() << "no recording " << name;
        static RecordingItem none;
        return none;
    }
};

// A colour per folder name; "Broken…" folders give no picture.
inline QColor colourFor(const std::filesystem::path& folder) {
    const auto h = std::hash<std::string>{}(folder.filename().string());
    return QColor::fromHsv(int(h % 360), 200, 220);
}

inline QImage fakePicture(const std::filesystem::path& folder) {
    if (folder.filename().string().rfind("Broken", 0) == 0) return {};
    QImage image(320, 180, QImage::Format_ARGB32_Premultiplied);
    image.fill(colourFor(folder));
    return image;
}

}  // namespace library_test
