// "Show in File Manager" from a card: the recording's folder selected by the file
// manager over the session bus, or the recordings folder opened where no file
// manager answers. A private session bus with a stand-in file manager.
#include <signal.h>

#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDesktopServices>
#include <QProcess>
#include <QStringList>
#include <QUrl>

#include "app/library/home_view_model.h"
#include "library_home_fixture.h"
#include "../ui/qt_test_app.h"
#include "../ui/private_session_bus.h"

namespace fs = std::filesystem;
using namespace library_test;

class RevealFileManager : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")
public:
    QStringList shown;
public slots:
    void ShowItems(const QStringList& uris, const QString&) { shown += uris; }
};

class RevealUrlCatcher : public QObject {
    Q_OBJECT
public:
    QList<QUrl> opened;
public slots:
    void open(const QUrl& url) { opened.push_back(url); }
};

TEST(LibraryReveal, FileManagerSelectsTheFolderElseTheRecordingsFolderOpens) {
    PrivateSessionBus& bus = PrivateSessionBus::instance();
    qtTestApp();
    ASSERT_TRUE(bus.ok()) << "dbus-daemon did not start";
    if (!QDBusConnection::sessionBus().isConnected()) {
        // Qt keeps the first answer about the session bus for the whole process.
        GTEST_SKIP() << "an earlier test of this process looked for a session bus first; CTest runs this alone";
    }

    TempFolder temp;
    const fs::path root = temp.root() / "Ostraval";
    makeRecording(root, "Recording_2026-12-15_09-03-36", 1, 10);
    LibraryModel library(root);
    library.showLibrary();
    HomeViewModel home(&library.model, fakePicture);
    const RecordingItem item = library.item("Recording_2026-12-15_09-03-36");
    RevealUrlCatcher catcher;
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &catcher, "open");

    {
        // The stand-in answers on a connection of its own, so the call crosses the bus.
        QDBusConnection fakeBus = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("fake-fm"));
        ASSERT_TRUE(fakeBus.isConnected());
        RevealFileManager fileManager;
        ASSERT_TRUE(fakeBus.registerObject(QStringLiteral("/org/freedesktop/FileManager1"), &fileManager,
                                           QDBusConnection::ExportAllSlots));
        ASSERT_TRUE(fakeBus.registerService(QStringLiteral("org.freedesktop.FileManager1")));
        home.revealInFileManager(item);
        ASSERT_TRUE(waitUntil([&] { return !fileManager.shown.isEmpty(); }));
        ASSERT_EQ(fileManager.shown.size(), 1);
        EXPECT_EQ(QUrl(fileManager.shown[0]), QUrl::fromLocalFile(QString::fromStdString(item.url.string())));
        EXPECT_TRUE(catcher.opened.isEmpty());
        fakeBus.unregisterService(QStringLiteral("org.freedesktop.FileManager1"));
        fakeBus.unregisterObject(QStringLiteral("/org/freedesktop/FileManager1"));
    }
    QDBusConnection::disconnectFromBus(QStringLiteral("fake-fm"));
    ASSERT_TRUE(waitUntil([] {
        return !QDBusConnection::sessionBus()
                    .interface()
                    ->isServiceRegistered(QStringLiteral("org.freedesktop.FileManager1"))
                    .value();
    }));

    // Nobody answers: the folder that holds the recording opens.
    home.revealInFileManager(item);
    ASSERT_EQ(catcher.opened.size(), 1);
    EXPECT_EQ(catcher.opened[0], QUrl::fromLocalFile(QString::fromStdString(root.string())));
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
}

#include "library_reveal_test.moc"
