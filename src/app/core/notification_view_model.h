// NotificationViewModel: the built-in "what's new" entries of the running version and
// whether one of them is still unread. Which entries were seen is kept in QSettings
// under "readNotificationIDs" and only ever grows. One instance for the whole run,
// made by main(); main thread only.
#pragma once

#include <utility>
#include <vector>

#include <QObject>
#include <QString>
#include <QUrl>

struct NotificationItem {
    QString id;
    QString version;  // the short version the entry belongs to, compared verbatim
    QString title;
    QString body;
    QUrl url;  // the changelog page, or its section of the shipped changelog

    bool operator==(const NotificationItem&) const = default;
};

class NotificationViewModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool hasUnread READ hasUnread NOTIFY hasUnreadChanged)

public:
    // Where the state lives; the defaults are the application's own.
    struct Options {
        Options(QString runningVersion = {}, QString settingsFile = {}, QString changelogFile = {})
            : runningVersion(std::move(runningVersion)), settingsFile(std::move(settingsFile)),
              changelogFile(std::move(changelogFile)) {}
        QString runningVersion;  // empty: appShortVersion()
        QString settingsFile;    // empty: the application's QSettings
        QString changelogFile;   // empty: shippedChangelogFile()
    };

    explicit NotificationViewModel(QObject* parent = nullptr);
    NotificationViewModel(Options options, QObject* parent = nullptr);

    bool hasUnread() const { return hasUnread_; }
    const std::vector<NotificationItem>& currentNotifications() const { return currentNotifications_; }
    const QString readIDsKey = QStringLiteral("readNotificationIDs");

    // Adds every current entry's id to the stored ids (the write happens even when
    // nothing is new; other versions' ids stay) and clears hasUnread.
    void markAllAsRead();

    // Every built-in entry, oldest first; links as changelogUrl gives them.
    static std::vector<NotificationItem> allNotifications(const QString& changelogHost,
                                                          const QString& changelogFile = {});
    // "https://<host>/changelog/<code>"; when the host is not a valid host name, the
    // section <code> of the changelog file (a file:// URL); empty when neither
    // serves. The host is QSettings' "changelogHost" when set, else the build's default.
    static QUrl changelogUrl(const QString& changelogHost, const QString& code, const QString& changelogFile = {});
    // The CHANGELOG.md shipped beside the README (installed or in the source tree);
    // empty when there is none.
    static QString shippedChangelogFile();

signals:
    void hasUnreadChanged(bool hasUnread);

private:
    QStringList readIDs() const;

    Options options_;
    bool hasUnread_ = false;
    std::vector<NotificationItem> currentNotifications_;
};
