// The export's save dialog, the real (non-native) one, driven offscreen: the name
// typed without ".mp4" is checked for "already exists" as the name that will be
// written, and a declined question writes nothing.
#include "export_ui/file_dialog_save_chooser.h"

#include <gtest/gtest.h>

#include <fstream>
#include <optional>

#include <QAbstractButton>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTimer>

#include "export_ui_test_support.h"

namespace fs = std::filesystem;

namespace {

QFileDialog* openDialog() {
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* dialog = qobject_cast<QFileDialog*>(widget); dialog && dialog->isVisible()) return dialog;
    return nullptr;
}

std::string contents(const fs::path& file) {
    std::ifstream in(file);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST(FileDialogSaveChooser, AsksBeforeReplacingTheFileThatWillBeWritten) {
    qtTestApp();
    struct Case {
        const char* typed;
        const char* existing;  // a file there before, or null
        QMessageBox::StandardButton answer;
        bool asked;
        std::optional<const char*> chosen;  // none: the dialog stays open, then is cancelled
    };
    const Case cases[] = {
        {"talk", "talk.mp4", QMessageBox::No, true, std::nullopt},
        {"talk", "talk.mp4", QMessageBox::Yes, true, "talk.mp4"},
        {"clip.mov", "clip.mov.mp4", QMessageBox::No, true, std::nullopt},
        {"fresh", nullptr, QMessageBox::No, false, "fresh.mp4"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.typed) + " over " + (c.existing ? c.existing : "nothing"));
        QTemporaryDir folder;
        ASSERT_TRUE(folder.isValid());
        const fs::path dir = folder.path().toStdString();
        if (c.existing) std::ofstream(dir / c.existing) << "earlier export";

        FileDialogSaveChooser chooser(nullptr);
        int answers = 0;
        std::optional<fs::path> chosen;
        chooser.chooseSaveFile("Ostraval_2026-01-01_10-00-00.mp4", [&](std::optional<fs::path> file) {
            ++answers;
            chosen = std::move(file);
        });
        QFileDialog* dialog = nullptr;
        ASSERT_TRUE(waitUntil([&] { return (dialog = openDialog()) != nullptr; }));
        dialog->setDirectory(folder.path());
        auto* name = dialog->findChild<QLineEdit*>("fileNameEdit");
        ASSERT_NE(name, nullptr);
        name->setText(c.typed);

        // The question is a modal box the dialog waits on: answer it from a timer.
        QString question;
        QTimer answerer;
        answerer.setInterval(20);
        QObject::connect(&answerer, &QTimer::timeout, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box || box == static_cast<QWidget*>(dialog)) return;
            question = box->text();
            box->button(c.answer)->click();
        });
        answerer.start();
        QMetaObject::invokeMethod(dialog, "accept", Qt::QueuedConnection);
        if (c.chosen) {
            ASSERT_TRUE(waitUntil([&] { return answers == 1; }));
            EXPECT_EQ(chosen, dir / *c.chosen);
        } else {
            ASSERT_TRUE(waitUntil([&] { return !question.isEmpty(); }));
            QApplication::processEvents();
            EXPECT_EQ(answers, 0) << "a declined question must not answer";
            EXPECT_TRUE(dialog->isVisible());
            dialog->reject();
            ASSERT_TRUE(waitUntil([&] { return answers == 1; }));
            EXPECT_EQ(chosen, std::nullopt);
        }
        answerer.stop();
        EXPECT_EQ(!question.isEmpty(), c.asked) << question.toStdString();
        if (c.asked) {
            EXPECT_TRUE(question.contains(c.existing)) << question.toStdString();
        }
        if (c.existing) {
            EXPECT_EQ(contents(dir / c.existing), "earlier export");
        }
    }
}

}  // namespace
