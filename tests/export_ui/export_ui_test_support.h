// Shared pieces of the export interface tests: one QApplication for the run (the
// offscreen platform unless the environment names one), a save-file chooser that
// answers as the test says, a condition wait and PNG grabs under the build folder.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>

#include <QApplication>
#include <QDir>
#include <QTest>
#include <QWidget>

#include "export_ui/save_file_chooser.h"

namespace export_ui_test {

inline QApplication& ensureApp() {
    if (!QApplication::instance()) {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
        static int argc = 1;
        static char name[] = "export_ui_tests";
        static char* argv[] = {name, nullptr};
        static QApplication* app = new QApplication(argc, argv);
        (void)app;
    }
    return *qApp;
}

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

// Runs the event loop until `condition` holds or a generous deadline passes.
inline bool waitFor(const std::function<bool()>& condition, int timeoutMs = 60000) {
    return QTest::qWaitFor(condition, timeoutMs);
}

// <build>/grabs/<screen>/<state>.png
inline void saveGrab(QWidget& widget, const QString& screen, const QString& state) {
    const QString folder = QStringLiteral(OSTRAVAL_BUILD_DIR "/grabs/") + screen;
    QDir().mkpath(folder);
    widget.grab().save(folder + QLatin1Char('/') + state + QStringLiteral(".png"));
}

}  // namespace export_ui_test
