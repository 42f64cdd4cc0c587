// The export's save dialog, the real (non-native) one, driven offscreen: the name
// typed without ".mp4" is checked for "already exists" as the name that will be
// written, and a declined question writes nothing. Started without HOME, it opens
// in the home the password database names and keeps its history there, not under
// the root.
#include "export_ui/file_dialog_save_chooser.h"

#include <link.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>

#include <QAbstractButton>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QProcess>
#include <QSettings>
#include <QStandardPaths>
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

// Qt's user settings of this process (the file dialog keeps its history there) go
// to a folder of the test's while this lives, not to the user's configuration.
class PrivateQtSettings {
public:
    PrivateQtSettings() { setUserPath(folder_.path()); }
    ~PrivateQtSettings() { setUserPath(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)); }
    PrivateQtSettings(const PrivateQtSettings&) = delete;
    PrivateQtSettings& operator=(const PrivateQtSettings&) = delete;

    fs::path folder() const { return folder_.path().toStdString(); }

private:
    static void setUserPath(const QString& path) {
        for (const auto format : {QSettings::NativeFormat, QSettings::IniFormat})
            QSettings::setPath(format, QSettings::UserScope, path);
    }
    QTemporaryDir folder_;
};

// A library this process has loaded, by the start of its file name, or nothing.
std::optional<fs::path> loadedLibrary(const std::string& name) {
    std::pair<const std::string*, std::optional<fs::path>> search{&name, std::nullopt};
    ::dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* data) {
            auto* found = static_cast<decltype(search)*>(data);
            const fs::path file = info->dlpi_name ? info->dlpi_name : "";
            if (file.filename().string().rfind(*found->first, 0) != 0) return 0;
            found->second = file;
            return 1;
        },
        &search);
    return search.second;
}

TEST(FileDialogSaveChooser, AsksBeforeReplacingTheFileThatWillBeWritten) {
    qtTestApp();
    const PrivateQtSettings settings;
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
        flushEvents();  // the closed dialog goes, and keeps its history
    }
    EXPECT_TRUE(fs::exists(settings.folder() / "QtProject.conf")) << "the dialog's history is kept elsewhere";
}

// The child: started without HOME, does what the program does first, then opens
// the dialog, says where it opened and where Qt keeps what it writes, and closes it
// (the dialog keeps its history then).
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
        const struct {
            const char* name;
            QString path;
        } said[] = {
            {"folder", dialog->directory().absolutePath()},
            {"home", QDir::homePath()},
            {"config", QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)},
            {"cache", QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation)},
            {"data", QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)},
            {"runtime", QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation)},
        };
        for (const auto& line : said) std::printf("%s %s\n", line.name, QFile::encodeName(line.path).constData());
        std::fflush(stdout);
        dialog->reject();
        ASSERT_TRUE(waitUntil([&] { return answer.has_value() && dialog.isNull(); }));
    }
}

// The home the child finds is the password database's: the child sees one of the
// test's (nss_wrapper), whose home lies in the test's folder, as does every other
// folder Qt may write to.
TEST(FileDialogSaveChooser, WithoutHomeOpensInThePasswordDatabasesHomeAndKeepsItsHistoryThere) {
    const std::optional<fs::path> libc = loadedLibrary("libc.so");
    ASSERT_TRUE(libc);
    const fs::path nssWrapper = libc->parent_path() / "libnss_wrapper.so";
    if (!fs::exists(nssWrapper)) GTEST_SKIP() << "needs " << nssWrapper << " (libnss-wrapper, scripts/install-deps)";

    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const fs::path root = folder.path().toStdString();
    const fs::path home = root / "home" / "someone";
    const fs::path runtime = root / "runtime";
    fs::create_directories(home);
    fs::create_directories(root / "tmp");
    ASSERT_EQ(::mkdir(runtime.c_str(), 0700), 0) << std::strerror(errno);
    std::ofstream(root / "passwd") << "someone:x:" << ::getuid() << ':' << ::getgid() << ":Someone:" << home.string()
                                   << ":/bin/sh\n";
    std::ofstream(root / "group") << "someone:x:" << ::getgid() << ":\n";

    // A process of its own: Qt finds the folder for its settings once per process.
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_DATA_HOME", "XDG_STATE_HOME"})
        environment.remove(name);
    const auto inside = [&](const fs::path& path) { return QString::fromStdString(path.string()); };
    environment.insert("XDG_RUNTIME_DIR", inside(runtime));
    environment.insert("TMPDIR", inside(root / "tmp"));
    environment.insert("NSS_WRAPPER_PASSWD", inside(root / "passwd"));
    environment.insert("NSS_WRAPPER_GROUP", inside(root / "group"));
    // The address sanitizer's runtime, when this build has it, must come first.
    QString preload = inside(nssWrapper);
    if (const auto asan = loadedLibrary("libasan.so")) preload = inside(*asan) + ':' + preload;
    environment.insert("LD_PRELOAD", preload);
    child.setProcessEnvironment(environment);
    child.start(
        QString::fromStdString(fs::read_symlink("/proc/self/exe").string()),
        {"--gtest_also_run_disabled_tests", "--gtest_filter=FileDialogSaveChooserChild.DISABLED_OpensAndCloses"});
    ASSERT_TRUE(child.waitForStarted(10'000));
    ASSERT_TRUE(child.waitForFinished(120'000));
    const std::string output = child.readAllStandardOutput().toStdString();
    ASSERT_EQ(child.exitCode(), 0) << output << child.readAllStandardError().toStdString();

    std::map<std::string, fs::path> said;
    std::istringstream lines(output);
    for (std::string line; std::getline(lines, line);) {
        const size_t space = line.find(' ');
        if (space != std::string::npos) said[line.substr(0, space)] = line.substr(space + 1);
    }
    EXPECT_EQ(said["folder"], home) << "the dialog opens in the home";
    EXPECT_EQ(said["home"], home) << "Qt's home folder";
    for (const char* kept : {"config", "cache", "data"}) {
        EXPECT_EQ(said[kept].string().rfind(home.string() + "/", 0), 0u) << kept << " folder " << said[kept];
    }
    EXPECT_EQ(said["runtime"], runtime);
    const std::string history = contents(home / ".config" / "QtProject.conf");
    EXPECT_NE(history.find("history="), std::string::npos) << "the dialog's history is kept in the home:\n" << history;
    EXPECT_NE(history.find(home.string()), std::string::npos) << history;
}

}  // namespace
