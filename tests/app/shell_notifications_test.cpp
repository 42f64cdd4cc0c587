// What's-new entries: which entries and dot a running version and a stored value give,
// the stored form (a hand-written one-id file, a value of the wrong type), marking as
// read, and the changelog links.
#include <gtest/gtest.h>

#include <fstream>
#include <optional>

#include <QSettings>
#include <QSignalSpy>
#include <QUrl>

#include "app/core/app_version.h"
#include "app/core/notification_view_model.h"
#include "shell_test_support.h"

namespace {

// Each instance is a fresh ini path that is removed on destruction. store and stored each open
// their own QSettings, and store's object is destroyed at the end of the call, which writes the
// value to disk before a model reads the file.
struct SettingsFile {
    std::filesystem::path path =
        std::filesystem::temp_directory_path() / ("shell-notifications-" + Uuid::generate().toString() + ".ini");
    ~SettingsFile() { std::filesystem::remove(path); }
    QString name() const { return QString::fromStdString(path.string()); }
    QVariant stored(const QString& key = "readNotificationIDs") const {
        return QSettings(name(), QSettings::IniFormat).value(key);
    }
    void store(const QString& key, const QVariant& value) const {
        QSettings settings(name(), QSettings::IniFormat);
        settings.setValue(key, value);
    }
};

// Flattens the items to their ids in order, so comparing the lists checks both which entries
// appear and their order.
QStringList ids(const std::vector<NotificationItem>& items) {
    QStringList out;
    for (const auto& item : items) out << item.id;
    return out;
}

}  // namespace

TEST(Notifications, VersionAndStoredValueGiveEntriesAndDot) {
    qtTestApp();
    struct Case {
        const char* name;
        QString version;
        std::optional<QVariant> stored;
        QStringList entries;
        bool dot;
    };
    // The dot shows while some current entry's id is missing from the stored list. A stored map, a
    // list holding a number, or raw bytes is treated as if nothing were stored. Versions 1.6 and
    // 1.5.1 get no entries, and with no entries there is no dot.
    const Case cases[] = {
        {"1.5, nothing stored", "1.5", std::nullopt, {"1.5.0-dorlan"}, true},
        {"1.5, its id stored", "1.5", QStringList{"1.5.0-dorlan", "1.4.0-vintrel"}, {"1.5.0-dorlan"}, false},
        {"update from 1.4", "1.5", QStringList{"1.4.0-vintrel"}, {"1.5.0-dorlan"}, true},
        {"1.4, first launch", "1.4", std::nullopt, {"1.4.0-vintrel"}, true},
        {"1.6 has no entries", "1.6", std::nullopt, {}, false},
        {"1.5.1 matches nothing", "1.5.1", std::nullopt, {}, false},
        {"a map is no list of ids", "1.5", QVariantMap{{"1.5.0-dorlan", true}}, {"1.5.0-dorlan"}, true},
        {"a list with a number is no list of ids",
         "1.5",
         QVariantList{QString("1.5.0-dorlan"), 7},
         {"1.5.0-dorlan"},
         true},
        {"bytes are no list of ids", "1.5", QByteArray("1.5.0-dorlan"), {"1.5.0-dorlan"}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SettingsFile file;
        // With no stored value the key is never written at all, which differs from writing an
        // empty value.
        if (c.stored) file.store("readNotificationIDs", *c.stored);
        // The model is built only after the value is stored, so it reads the file as the case set
        // it up.
        NotificationViewModel model({c.version, file.name()});
        EXPECT_EQ(ids(model.currentNotifications()), c.entries);
        EXPECT_EQ(model.hasUnread(), c.dot);
    }
}

TEST(Notifications, HandWrittenFileWithOneIdCounts) {
    qtTestApp();
    SettingsFile file;
    // A single bare value with no list syntax is read back as one string, and the model still
    // counts it as that one id.
    std::ofstream(file.path) << "[General]\nreadNotificationIDs=1.5.0-dorlan\n";
    NotificationViewModel model({"1.5", file.name()});
    EXPECT_FALSE(model.hasUnread());
}

TEST(Notifications, MarkingAddsTheCurrentIdsAndKeepsOthers) {
    qtTestApp();
    SettingsFile file;
    file.store("readNotificationIDs", QStringList{"0.9.0-older", "1.4.0-vintrel"});
    NotificationViewModel model({"1.5", file.name()});
    ASSERT_TRUE(model.hasUnread());
    // Marking must emit hasUnreadChanged exactly once on the first call.
    QSignalSpy dot(&model, &NotificationViewModel::hasUnreadChanged);
    model.markAllAsRead();
    EXPECT_FALSE(model.hasUnread());
    EXPECT_EQ(dot.count(), 1);
    QStringList stored = file.stored().toStringList();
    stored.sort();
    // Marking adds the current id and keeps the ids of other versions. The list is sorted first
    // because the stored order is not part of the check.
    EXPECT_EQ(stored, (QStringList{"0.9.0-older", "1.4.0-vintrel", "1.5.0-dorlan"}));
    model.markAllAsRead();  // again: the stored set does not change
    QStringList again = file.stored().toStringList();
    again.sort();
    EXPECT_EQ(again, stored);
    // A model built later on the same file reads the grown set back, so it shows no dot.
    EXPECT_FALSE(NotificationViewModel({"1.5", file.name()}).hasUnread()) << "the next launch shows no dot";

    // A version without entries still rewrites what is stored, unchanged.
    SettingsFile other;
    other.store("readNotificationIDs", QStringList{"1.4.0-vintrel"});
    // Version 1.6 has no entries, so marking can only write back what it read.
    NotificationViewModel none({"1.6", other.name()});
    none.markAllAsRead();
    EXPECT_EQ(other.stored().toStringList(), QStringList{"1.4.0-vintrel"});
}

// A valid host links to its page; without one the link opens the release's section
// of the shipped changelog, so "Read more" never goes missing while one is shipped.
TEST(Notifications, ChangelogLinkIsTheHostsPageOrTheShippedChangelogsSection) {
    qtTestApp();
    const std::filesystem::path changelog =
        std::filesystem::temp_directory_path() / ("CHANGELOG-" + Uuid::generate().toString() + ".md");
    // The changelog has a "Dorlan" heading, and the expected local link is the file URL with the
    // lowercase anchor "#dorlan".
    std::ofstream(changelog) << "# Changelog\n\n## Dorlan\n";
    const QString local = QUrl::fromLocalFile(QString::fromStdString(changelog.string())).toString() + "#dorlan";
    struct Case {
        std::optional<QString> host;  // stored "changelogHost"
        bool hasChangelog;
        QString url;
    };
    const Case cases[] = {
        {QString("ostraval.example"), true, "https://ostraval.example/changelog/dorlan"},
        {std::nullopt, true,
         defaultChangelogHost().isEmpty() ? local : "https://" + defaultChangelogHost() + "/changelog/dorlan"},
        {QString(""), true, local},
        {QString("bad host/path"), true, local},
        {QString("user@evil.example"), true, local},
        {QString(""), false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.host.value_or("(none)").toStdString() + (c.hasChangelog ? "" : ", no changelog"));
        SettingsFile file;
        if (c.host) file.store("changelogHost", *c.host);
        const QString changelogFile = QString::fromStdString(
            c.hasChangelog ? changelog.string() : (changelog.parent_path() / "missing" / "CHANGELOG.md").string());
        NotificationViewModel model({"1.5", file.name(), changelogFile});
        ASSERT_EQ(model.currentNotifications().size(), 1u);
        EXPECT_EQ(model.currentNotifications()[0].url.toString(), c.url);
    }
    std::filesystem::remove(changelog);
}

// The changelog shipped beside the README has a section per release, titled with
// the release's code name, so the entries' anchors land on it.
TEST(Notifications, ShippedChangelogHasASectionPerRelease) {
    qtTestApp();
    // The path leads two folders up from the fixtures folder. Each "## " heading becomes a trimmed
    // lowercase anchor, so "## Dorlan" gives "dorlan".
    std::ifstream in(std::filesystem::path(OSTRAVAL_TEST_FIXTURES) / ".." / ".." / "CHANGELOG.md");
    ASSERT_TRUE(in.good());
    QStringList anchors;
    for (std::string line; std::getline(in, line);)
        if (line.rfind("## ", 0) == 0) anchors << QString::fromStdString(line.substr(3)).trimmed().toLower();
    for (const NotificationItem& item : NotificationViewModel::allNotifications({}, {})) {
        SCOPED_TRACE(item.id.toStdString());
        // section(..., 1) keeps everything after the first hyphen, so "1.5.0-dorlan" gives
        // "dorlan".
        const QString code = item.id.section(QLatin1Char('-'), 1);
        EXPECT_TRUE(anchors.contains(code));
    }
}

// The build folder holds the changelog beside its README, as an install does, so
// the program found there links to it without any file given to it.
TEST(Notifications, BuiltTreeShipsTheChangelogBesideTheReadme) {
    qtTestApp();
    // canonical resolves links on both sides, so the same real file compares equal however it is
    // reached. canonical throws if either file is missing.
    const std::filesystem::path docs = std::filesystem::path(OSTRAVAL_BUILD_DIR) / "share" / "doc" / "ostraval";
    const QString shipped = NotificationViewModel::shippedChangelogFile();
    ASSERT_FALSE(shipped.isEmpty()) << "no CHANGELOG.md beside the README the program finds";
    EXPECT_EQ(std::filesystem::canonical(shipped.toStdString()), std::filesystem::canonical(docs / "CHANGELOG.md"));

    SettingsFile file;
    // An empty stored host sends the link to the local changelog, as the empty-host case above
    // shows, so the link does not depend on the default host.
    file.store("changelogHost", QString());
    // No changelog file is given here, so the link must come from the shipped file the model finds
    // itself.
    NotificationViewModel model({"1.5", file.name()});
    ASSERT_EQ(model.currentNotifications().size(), 1u);
    const QUrl link = model.currentNotifications()[0].url;
    ASSERT_TRUE(link.isLocalFile()) << link.toString().toStdString();
    EXPECT_EQ(std::filesystem::canonical(link.toLocalFile().toStdString()),
              std::filesystem::canonical(docs / "CHANGELOG.md"));
    EXPECT_EQ(link.fragment(), "dorlan");
}

TEST(Notifications, BuiltInVersionReachesItsEntry) {
    qtTestApp();
    EXPECT_EQ(appShortVersion(), "1.5");
    bool ok = false;
    // toInt sets ok to false for a non-numeric build number, so both checks together require a
    // positive integer.
    EXPECT_GT(appBuildNumber().toInt(&ok), 0);
    EXPECT_TRUE(ok);
    SettingsFile file;
    // An empty version in the options makes the model use the built-in one, which reaches the 1.5
    // entry.
    NotificationViewModel model({{}, file.name()});
    EXPECT_EQ(ids(model.currentNotifications()), QStringList{"1.5.0-dorlan"});
}
