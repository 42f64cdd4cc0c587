/*
 * Builds the entries of the running version from the built-in list, links each to a changelog page
 * on a configured host or to a section of a local changelog file, and tracks which were seen
 * through a list of ids kept in QSettings. The constructor filters the entries by version and
 * works out hasUnread once; markAllAsRead then merges the current ids into the stored list, writes
 * it back and signals only when hasUnread turns from true to false. Each read or write opens its
 * own QSettings object instead of holding one.
 */
#include "app/core/notification_view_model.h"

#include <memory>
#include <set>

#include <QDir>
#include <QFileInfo>
#include <QSettings>

#include "app/core/app_version.h"
#include "recording/input_monitoring_service.h"

namespace {

// An empty path means the application's default settings store; any other path is read and written
// as an INI file.
std::unique_ptr<QSettings> openSettings(const QString& file) {
    if (file.isEmpty()) return std::make_unique<QSettings>();
    return std::make_unique<QSettings>(file, QSettings::IniFormat);
}

const QString kChangelogHostKey = QStringLiteral("changelogHost");

}  // namespace

NotificationViewModel::NotificationViewModel(QObject* parent) : NotificationViewModel(Options{}, parent) {}

NotificationViewModel::NotificationViewModel(Options options, QObject* parent)
    : QObject(parent), options_(std::move(options)) {
    // The entries are matched against this string verbatim, so the fallback makes them compare
    // with the build's own short version.
    if (options_.runningVersion.isEmpty()) options_.runningVersion = appShortVersion();

    QString host = defaultChangelogHost();
    // Only a stored string replaces the default host; a value of any other type is ignored. A
    // stored empty or blank string is still taken, and changelogUrl then falls back to the local
    // changelog.
    if (const QVariant stored = openSettings(options_.settingsFile)->value(kChangelogHostKey);
        stored.typeId() == QMetaType::QString) {
        host = stored.toString();
    }
    const QString changelog = options_.changelogFile.isEmpty() ? shippedChangelogFile() : options_.changelogFile;
    // Keeps only the entries whose version equals the running one exactly: running "1.5" keeps the
    // second entry, while "1.5.1" keeps none and leaves hasUnread false.
    for (NotificationItem& item : allNotifications(host, changelog)) {
        if (item.version == options_.runningVersion) currentNotifications_.push_back(std::move(item));
    }

    const QStringList read = readIDs();
    // One current id missing from the stored list is enough for the dot; with no current entries
    // hasUnread stays false.
    for (const NotificationItem& item : currentNotifications_) {
        if (!read.contains(item.id)) hasUnread_ = true;
    }
}

QStringList NotificationViewModel::readIDs() const {
    const QVariant value = openSettings(options_.settingsFile)->value(readIDsKey);
    // An INI file gives back a one-element list as a plain string; anything that is
    // neither a list of strings nor a string counts as nothing seen.
    switch (value.typeId()) {
    case QMetaType::QStringList: return value.toStringList();
    case QMetaType::QString: return {value.toString()};
    case QMetaType::QVariantList: {
        QStringList ids;
        for (const QVariant& element : value.toList()) {
            // One non-string element discards the whole list, so every current entry counts as
            // unread again.
            if (element.typeId() != QMetaType::QString) return {};
            ids.push_back(element.toString());
        }
        return ids;
    }
    default: return {};
    }
}

void NotificationViewModel::markAllAsRead() {
    QStringList ids = readIDs();
    for (const NotificationItem& item : currentNotifications_) {
        // Appends in entry order, keeps the ids of other versions and skips ids already stored, so
        // the list only grows.
        if (!ids.contains(item.id)) ids.push_back(item.id);
    }
    auto settings = openSettings(options_.settingsFile);
    settings->setValue(readIDsKey, ids);
    settings->sync();  // a failed write is not reported: the dot simply returns next launch
    // Emits only on a real change; calling again writes the same list but emits nothing.
    if (hasUnread_) {
        hasUnread_ = false;
        emit hasUnreadChanged(false);
    }
}

std::vector<NotificationItem> NotificationViewModel::allNotifications(const QString& changelogHost,
                                                                      const QString& changelogFile) {
    const QString body = QStringLiteral("Check out what's new in this release.");
    return {
        {QStringLiteral("1.4.0-vintrel"), QStringLiteral("1.4"), QStringLiteral("Ostraval 1.4 is here!"), body,
         changelogUrl(changelogHost, QStringLiteral("vintrel"), changelogFile)},
        {QStringLiteral("1.5.0-dorlan"), QStringLiteral("1.5"), QStringLiteral("Ostraval 1.5 is here!"), body,
         changelogUrl(changelogHost, QStringLiteral("dorlan"), changelogFile)},
    };
}

QUrl NotificationViewModel::changelogUrl(const QString& changelogHost, const QString& code,
                                         const QString& changelogFile) {
    // The host is trimmed and checked in strict mode; a host QUrl rejects falls through to the
    // local file.
    if (!changelogHost.trimmed().isEmpty()) {
        QUrl url;
        url.setScheme(QStringLiteral("https"));
        url.setHost(changelogHost.trimmed(), QUrl::StrictMode);
        if (url.isValid() && !url.host().isEmpty()) {
            url.setPath(QStringLiteral("/changelog/") + code);
            return url;
        }
    }
    // No page to link to: the release's section of the changelog shipped with the program.
    const QFileInfo file(changelogFile);
    if (changelogFile.isEmpty() || !file.isFile()) return {};
    QUrl url = QUrl::fromLocalFile(file.absoluteFilePath());
    url.setFragment(code);
    return url;
}

QString NotificationViewModel::shippedChangelogFile() {
    // Where the README is, the changelog is too.
    const QUrl readme = InputMonitoringService::readmeSectionUrl({});
    // Only a README that resolves to a local file gives a directory to look in; any other URL
    // means no shipped changelog.
    if (!readme.isLocalFile()) return {};
    const QFileInfo changelog(QFileInfo(readme.toLocalFile()).dir(), QStringLiteral("CHANGELOG.md"));
    return changelog.isFile() ? changelog.absoluteFilePath() : QString();
}
