// What's-new entries: which entries and dot a running version and a stored value give,
// the stored form (a hand-written one-id file, a value of the wrong type), marking as
// read, and the changelog links.
#include <gtest/gtest.h>

#include <fstream>

#include <QSettings>
#include <QSignalSpy>

#include "app/core/app_version.h"
#include "app/core/notification_view_model.h"
#include "shell_test_support.h"

namespace {

struct SettingsFile {
    std::filesystem::path path =
        std::filesystem::temp_directory_path() / ("shell-notifications-" + Uuid::generate().toString() + ".ini");
    ~SettingsFile() { std::filesystem::remove(path); }
    QString name() const { return QString::fromStdString(path.string()); }
    QVariant stored(const QString& key = "readNotificationIDs") const { return QSettings(name(), QSettings::IniFormat).value(key); }
    void store(const QString& key, const QVariant& value) const {
        QSettings settings(name(), QSettings::IniFormat);
        settings.setValue(key, value);
    }
};

QStringList ids(const std::vector<NotificationItem>& items) {
    QStringList out;
    for (const auto& item : items) out << item.id;
    return out;
}

}  // namespace

TEST(Notifications, VersionAndStoredValueGiveEntriesAndDot) {
    shellTestApp();
    struct Case {
        const char* name;
        QString version;
        std::optional<QVariant> stored;
        QStringList entries;
        bool dot;
    };
    const Case cases[] = {
        {"1.5, nothing stored", "1.5", std::nullopt, {"1.5.0-dorlan"}, true},
        {"1.5, its id stored", "1.5", QStringList{"1.5.0-dorlan", "1.4.0-vintrel"}, {"1.5.0-dorlan"}, false},
        {"update from 1.4", "1.5", QStringList{"1.4.0-vintrel"}, {"1.5.0-dorlan"}, true},
        {"1.4, first launch", "1.4", std::nullopt, {"1.4.0-vintrel"}, true},
        {"1.6 has no entries", "1.6", std::nullopt, {}, false},
        {"1.5.1 matches nothing", "1.5.1", std::nullopt, {}, false},
        {"a map is no list of ids", "1.5", QVariantMap{{"1.5.0-dorlan", true}}, {"1.5.0-dorlan"}, true},
        {"a list with a number is no list of ids", "1.5", QVariantList{QString("1.5.0-dorlan"), 7},
         {"1.5.0-dorlan"}, true},
        {"bytes are no list of ids", "1.5", QByteArray("1.5.0-dorlan"), {"1.5.0-dorlan"}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SettingsFile file;
        if (c.stored) file.store("readNotificationIDs", *c.stored);
        NotificationViewModel model({c.version, file.name()});
        EXPECT_EQ(ids(model.currentNotifications()), c.entries);
        EXPECT_EQ(model.hasUnread(), c.dot);
    }
}

TEST(Notifications, HandWrittenFileWithOneIdCounts) {
    shellTestApp();
    SettingsFile file;
    std::ofstream(file.path) << "[General]\nreadNotificationIDs=1.5.0-dorlan\n";
    NotificationViewModel model({"1.5", file.name()});
    EXPECT_FALSE(model.hasUnread());
}

TEST(Notifications, MarkingAddsTheCurrentIdsAndKeepsOthers) {
    shellTestApp();
    SettingsFile file;
    file.store("readNotificationIDs", QStringList{"0.9.0-older", "1.4.0-vintrel"});
    NotificationViewModel model({"1.5", file.name()});
    ASSERT_TRUE(model.hasUnread());
    QSignalSpy dot(&model, &NotificationViewModel::hasUnreadChanged);
    model.markAllAsRead();
    EXPECT_FALSE(model.hasUnread());
    EXPECT_EQ(dot.count(), 1);
    QStringList stored = file.stored().toStringList();
    stored.sort();
    EXPECT_EQ(stored, (QStringList{"0.9.0-older", "1.4.0-vintrel", "1.5.0-dorlan"}));
    model.markAllAsRead();  // again: the stored set does not change
    QStringList again = file.stored().toStringList();
    again.sort();
    EXPECT_EQ(again, stored);
    EXPECT_FALSE(NotificationViewModel({"1.5", file.name()}).hasUnread()) << "the next launch shows no dot";

    // A version without entries still rewrites what is stored, unchanged.
    SettingsFile other;
    other.store("readNotificationIDs", QStringList{"1.4.0-vintrel"});
    NotificationViewModel none({"1.6", other.name()});
    none.markAllAsRead();
    EXPECT_EQ(other.stored().toStringList(), QStringList{"1.4.0-vintrel"});
}

TEST(Notifications, ChangelogLinkNeedsAValidHost) {
    shellTestApp();
    struct Case {
        std::optional<QString> host;  // stored "changelogHost"
        QString url;
    };
    const Case cases[] = {
        {QString("ostraval.example"), "https://ostraval.example/changelog/dorlan"},
        {std::nullopt, defaultChangelogHost().isEmpty() ? QString() : "https://" + defaultChangelogHost() + "/changelog/dorlan"},
        {QString(""), ""},
        {QString("bad host/path"), ""},
        {QString("user@evil.example"), ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.host.value_or("(none)").toStdString());
        SettingsFile file;
        if (c.host) file.store("changelogHost", *c.host);
        NotificationViewModel model({"1.5", file.name()});
        ASSERT_EQ(model.currentNotifications().size(), 1u);
        EXPECT_EQ(model.currentNotifications()[0].url.toString(), c.url);
    }
}

TEST(Notifications, BuiltInVersionReachesItsEntry) {
    shellTestApp();
    EXPECT_EQ(appShortVersion(), "1.5");
    bool ok = false;
    EXPECT_GT(appBuildNumber().toInt(&ok), 0);
    EXPECT_TRUE(ok);
    SettingsFile file;
    NotificationViewModel model({{}, file.name()});
    EXPECT_EQ(ids(model.currentNotifications()), QStringList{"1.5.0-dorlan"});
}
