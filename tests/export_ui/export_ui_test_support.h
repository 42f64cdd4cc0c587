// Shared pieces of the export interface tests: the run's Qt application and its
// waits (../ui/qt_test_app.h), a save-file chooser that answers as the test says
// and PNG grabs under the build folder (../ui/save_grab.h).
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>

#include <QApplication>
#include <QDir>
#include <QTest>
#include <QWidget>

#include "../ui/qt_test_app.h"
#include "../ui/save_grab.h"
#include "export_ui/save_file_chooser.h"

namespace export_ui_test {

// What the fake chooser was asked and how it answers.
struct ChooserScript {
    int asked = 0;
    QString proposedName;
    bool answersAtOnce = true;
    std::optional<std::filesystem::path> answer;
    SaveFileChooser::Answer pending;  // set when it does not answer at once
};

class FakeChooser : public SaveFileChooser {
public:
    explicit FakeChooser(std::shared_ptr<ChooserScript> script) : script_(std::move(script)) {}
    void chooseSaveFile(const QString& proposedName, Answer done) override {
        ++script_->asked;
        script_->proposedName = proposedName;
        if (script_->answersAtOnce) {
            done(script_->answer);
        } else {
            script_->pending = std::move(done);
        }
    }

private:
    std::shared_ptr<ChooserScript> script_;
};

}  // namespace export_ui_test
