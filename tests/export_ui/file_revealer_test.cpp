#include "export_ui/file_revealer.h"

#include <signal.h>

#include <fstream>

#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDesktopServices>
#include <QProcess>
#include <QStringList>
#include <QUrl>

#include "../model/temp_home.h"
#include "../ui/private_session_bus.h"
#include "export_ui_test_support.h"

namespace fs = std::filesystem;
using namespace export_ui_test;

// Stands in for a file manager: records what it is asked to show.
class FakeFileManager : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")
public:
    QStringList shown;
    int calls = 0;
public slots:
    void ShowItems(const QStringList& uris, const QString& startupId) {
        Q_UNUSED(startupId);
        ++calls;
        shown += uris;
    }
};

// Receives what QDesktopServices opens for file:// URLs.
class UrlCatcher : public QObject {
    Q_OBJECT
public:
    QList<QUrl> opened;
public slots:
    void open(const QUrl& url) { opened.push_back(url); }
};

namespace {

class FileRevealerTest : public ::testing::Test {
protected:
    void SetUp() override {
        qtTestApp();
        ASSERT_TRUE(PrivateSessionBus::instance().ok()) << "dbus-daemon did not start";
        ASSERT_TRUE(QDBusConnection::sessionBus().isConnected());
        QDesktopServices::setUrlHandler(QStringLiteral("file"), &catcher_, "open");
    }
    void TearDown() override { QDesktopServices::unsetUrlHandler(QStringLiteral("file")); }

    TempHome home_;
    UrlCatcher catcher_;
};

TEST_F(FileRevealerTest, FileManagerOnTheBusGetsOneUrlAndNothingRuns) {
    // The fake lives on a connection of its own, so the call really crosses the bus.
    QDBusConnection fakeBus = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("fake-fm"));
    ASSERT_TRUE(fakeBus.isConnected());
    FakeFileManager fileManager;
    ASSERT_TRUE(fakeBus.registerObject(QStringLiteral("/org/freedesktop/FileManager1"), &fileManager,
                                       QDBusConnection::ExportAllSlots));
    ASSERT_TRUE(fakeBus.registerService(QStringLiteral("org.freedesktop.FileManager1")));

    const fs::path folder = home_.root() / "my exports";
    fs::create_directories(folder);
    const fs::path file = folder / "-take 'one' \"two\" $(touch x).mp4";
    std::ofstream(file) << "movie";
    const fs::path cwd = fs::current_path();
    fs::current_path(folder);

    revealInFileManager(file);
    const bool arrived = waitUntil([&] { return fileManager.calls > 0; }, std::chrono::seconds(20));
    fs::current_path(cwd);
    ASSERT_TRUE(arrived);
    ASSERT_EQ(fileManager.shown.size(), 1);
    const QUrl url(fileManager.shown[0]);
    EXPECT_EQ(url.scheme(), QStringLiteral("file"));
    EXPECT_EQ(url.toLocalFile().toStdString(), file.string());
    EXPECT_FALSE(fs::exists(folder / "x"));
    EXPECT_FALSE(fs::exists(home_.root() / "x"));
    EXPECT_TRUE(catcher_.opened.isEmpty());

    // A file deleted since the export: its folder opens instead.
    fs::remove(file);
    revealInFileManager(file);
    ASSERT_EQ(catcher_.opened.size(), 1);
    EXPECT_EQ(catcher_.opened[0].toLocalFile().toStdString(), folder.string());

    fakeBus.unregisterService(QStringLiteral("org.freedesktop.FileManager1"));
    fakeBus.unregisterObject(QStringLiteral("/org/freedesktop/FileManager1"));
    QDBusConnection::disconnectFromBus(QStringLiteral("fake-fm"));
    EXPECT_EQ(fileManager.calls, 1);
}

TEST_F(FileRevealerTest, WithoutAFileManagerTheFolderOpensOrNothing) {
    ASSERT_FALSE(QDBusConnection::sessionBus()
                     .interface()
                     ->isServiceRegistered(QStringLiteral("org.freedesktop.FileManager1"))
                     .value());
    const fs::path folder = home_.root() / "out folder";
    fs::create_directories(folder);
    const fs::path file = folder / "take.mp4";
    std::ofstream(file) << "movie";

    revealInFileManager(file);
    ASSERT_EQ(catcher_.opened.size(), 1);
    EXPECT_EQ(catcher_.opened[0].toLocalFile().toStdString(), folder.string());

    // Folder gone as well: nothing opens.
    fs::remove_all(folder);
    revealInFileManager(file);
    EXPECT_EQ(catcher_.opened.size(), 1);
}

}  // namespace

#include "file_revealer_test.moc"
