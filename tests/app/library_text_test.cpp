/*
 * Table tests for the library's text helpers: how a duration in seconds is shown, which blanks are
 * trimmed from a name, and which message validateRecordingName gives, checked against a temporary
 * folder holding two recordings and a settings file.
 */
#include <cmath>
#include <limits>
#include <optional>

#include <QString>
#include <gtest/gtest.h>

#include "app/library/library_text.h"
#include "library_fixture.h"

using namespace library_test;

// Durations truncate to whole seconds and show minutes without an hours field: 3725 s gives
// "62:05" and 61.5 s gives "1:01". NaN, both infinities and 1e300 give "0:00", while 9.2e18 s
// still formats as 153333333333333333 minutes with 20 s left over.
TEST(LibraryText, DurationTable) {
    struct Case {
        double seconds;
        const char* text;
    };
    const Case cases[] = {
        {0, "0:00"},
        {0.99, "0:00"},
        {59.9, "0:59"},
        {60, "1:00"},
        {61.5, "1:01"},
        {3725, "62:05"},
        {36000, "600:00"},
        {std::nan(""), "0:00"},
        {std::numeric_limits<double>::infinity(), "0:00"},
        {-std::numeric_limits<double>::infinity(), "0:00"},
        {1e300, "0:00"},
        {9.2e18, "153333333333333333:20"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(formatRecordingDuration(c.seconds).toStdString(), c.text) << c.seconds;
    }
}

// Only blanks at the ends go, including ideographic and no-break spaces. Line breaks and inner
// runs of spaces stay, so " \n " keeps "\n" and an all-blank name becomes empty.
TEST(LibraryText, TrimsSpacesAndTabsButNotLineBreaks) {
    struct Case {
        QString in;
        QString out;
    };
    const Case cases[] = {
        {QStringLiteral("  name\t"), QStringLiteral("name")},
        {QString(QChar(0x3000)) + "name" + QChar(0x00A0), QStringLiteral("name")},  // ideographic, no-break space
        {QStringLiteral("\nname\n"), QStringLiteral("\nname\n")},
        {QStringLiteral(" \n "), QStringLiteral("\n")},
        {QStringLiteral("a  b"), QStringLiteral("a  b")},
        {QStringLiteral(" \t "), QString()},
    };
    for (const Case& c : cases) EXPECT_EQ(trimSpacesAndTabs(c.in), c.out) << c.in.toStdString();
}

// The rules apply in order: empty, "/" or ":", leading dot, length, then clash. Length counts
// characters, not UTF-16 units. Any existing entry clashes, including the settings file and the
// recording's own current name.
TEST(LibraryText, NameRulesInOrder) {
    TempFolder temp;
    const auto mine = makeRecording(temp.root(), "Mine", 1.0, 1.0);
    makeRecording(temp.root(), "Other", 2.0, 1.0);
    writeText(temp.root() / "settings.json", "{}");

    QString accented;  // e + U+0301: one character, two UTF-16 units
    for (int i = 0; i < 200; ++i) accented += QStringLiteral("e\u0301");
    const QString exists = QStringLiteral("A recording with this name already exists.");
    struct Case {
        QString name;
        std::optional<QString> message;
    };
    const Case cases[] = {
        {QString(), QStringLiteral("Name cannot be empty.")},
        {QStringLiteral("a/b"), QStringLiteral("Name cannot contain \"/\" or \":\" characters.")},
        {QStringLiteral("a:b"), QStringLiteral("Name cannot contain \"/\" or \":\" characters.")},
        {QStringLiteral(".a:b"), QStringLiteral("Name cannot contain \"/\" or \":\" characters.")},  // rule 2 first
        {QStringLiteral(".hidden"), QStringLiteral("Name cannot start with a dot.")},
        {accented, std::nullopt},
        {accented + "e", QStringLiteral("Name is too long (max 200 characters).")},
        {QString(201, QChar('x')), QStringLiteral("Name is too long (max 200 characters).")},
        {QStringLiteral("Mine"), exists},
        {QStringLiteral("Other"), exists},
        {QStringLiteral("settings.json"), exists},
        {QStringLiteral("Fresh name"), std::nullopt},
        {QStringLiteral("line\nbreak"), std::nullopt},
    };
    for (const Case& c : cases) {
        // Only the first 20 units of the name are printed, keeping failure output short for the
        // 400-unit case.
        EXPECT_EQ(validateRecordingName(c.name, mine), c.message) << c.name.left(20).toStdString();
    }
}
