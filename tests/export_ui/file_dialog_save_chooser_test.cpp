// The export's save dialog, the real (non-native) one, driven offscreen: the name
// typed without ".mp4" is checked for "already exists" as the name that will be
// written, and a declined question writes nothing. Started without HOME, it opens
// in the user's home and keeps its history there, not under the root.
#include "export_ui/file_dialog_save_chooser.h"

#include <pwd.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <optional>

#include <QAbstractButton>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include "export_ui_test_support.h"
#include "model/home_folder.h"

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

// What a program that took the root for its home would leave there: the hidden
// entries of the root, each with its last change, and those of /.config.
std::map<std::string, fs::file_time_type> hiddenEntriesOfTheRoot() {
    std::map<std::string, fs::file_time_type> entries;
    for (const fs::path& folder : {fs::path("/"), fs::path("/.config")}) {
        std::error_code error;
        for (const auto& entry : fs::directory_iterator(folder, error)) {
            if (entry.path().filename().string().rfind('.', 0) != 0 && folder == "/") continue;
            std::error_code timeError;
            entries[entry.path().string()] = fs::last_write_time(entry.path(), timeError);
        }
    }
    return entries;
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

// The child: started without HOME, does what the program does first, then opens
// the dialog, says where, and closes it (the dialog keeps its history then).
TEST(FileDialogSaveChooserChild, DISABLED_OpensAndCloses) {
    ASSERT_EQ(std::getenv("HOME"), nullptr);
    setHomeWhenUnset();
    qtTestApp();
    std::optional<std::optional<fs::path>> answer;
    {
        FileDialogSaveChooser chooser(nullptr);
        chooser.chooseSaveFile("Ostraval_2026-01-01_10-00-00.mp4",
                               [&](std::optional<fs::path> file) { answer = file; });
        QPointer<QFileDialog> dialog;
        ASSERT_TRUE(waitUntil([&] { return (dialog = openDialog()) != nullptr; }));
        std::printf("folder %s\n", dialog->directory().absolutePath().toLocal8Bit().constData());
        std::fflush(stdout);
        dialog->reject();
        ASSERT_TRUE(waitUntil([&] { return answer.has_value() && dialog.isNull(); }));
    }
}

TEST(FileDialogSaveChooser, WithoutHomeOpensInThePasswordDatabasesHomeAndWritesNothingUnderTheRoot) {
    const passwd* user = ::getpwuid(::getuid());
    ASSERT_TRUE(user && user->pw_dir);
    const fs::path home = user->pw_dir;
    if (home == "/" || !fs::is_directory(home)) GTEST_SKIP() << "the password database names no home: " << home;
    const auto before = hiddenEntriesOfTheRoot();

    // A process of its own: Qt finds the folder for its settings once per process.
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove("HOME");
    environment.remove("XDG_CONFIG_HOME");
    child.setProcessEnvironment(environment);
    child.start(
        QString::fromStdString(fs::read_symlink("/proc/self/exe").string()),
        {"--gtest_also_run_disabled_tests", "--gtest_filter=FileDialogSaveChooserChild.DISABLED_OpensAndCloses"});
    ASSERT_TRUE(child.waitForStarted(10'000));
    ASSERT_TRUE(child.waitForFinished(120'000));
    const std::string said = child.readAllStandardOutput().toStdString();
    EXPECT_EQ(child.exitCode(), 0) << said << child.readAllStandardError().toStdString();

    const size_t at = said.find("folder ");
    ASSERT_NE(at, std::string::npos) << said;
    const fs::path folder = said.substr(at + 7, said.find('\n', at) - at - 7);
    EXPECT_TRUE(folder == home || folder.string().rfind(home.string() + "/", 0) == 0)
        << folder << " is neither " << home << " nor in it";
    EXPECT_EQ(hiddenEntriesOfTheRoot(), before) << "written under the root";
}

}  // namespace
