#include "export_ui/file_revealer.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDesktopServices>
#include <QStringList>
#include <QUrl>

namespace {

constexpr const char* kFileManagerService = "org.freedesktop.FileManager1";

bool fileManagerOnBus() {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || bus.interface() == nullptr) {
        return false;
    }
    return bus.interface()->isServiceRegistered(QString::fromLatin1(kFileManagerService)).value();
}

}  // namespace

void revealInFileManager(const std::filesystem::path& file) {
    std::error_code ec;
    const bool fileExists = std::filesystem::exists(file, ec);
    const std::filesystem::path folder = file.parent_path();
    if (fileExists && fileManagerOnBus()) {
        QDBusMessage call = QDBusMessage::createMethodCall(
            QString::fromLatin1(kFileManagerService), QStringLiteral("/org/freedesktop/FileManager1"),
            QString::fromLatin1(kFileManagerService), QStringLiteral("ShowItems"));
        call << QStringList{QUrl::fromLocalFile(QString::fromStdString(file.string())).toString(QUrl::FullyEncoded)}
             << QString();
        // The reply tells nothing we could act on; the file manager shows its own errors.
        QDBusConnection::sessionBus().asyncCall(call);
        return;
    }
    if (folder.empty() || !std::filesystem::is_directory(folder, ec)) {
        return;
    }
    QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(folder.string())));
}
