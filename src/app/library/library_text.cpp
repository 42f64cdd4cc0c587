/*
 * Keeps no state: the duration goes through durationText, a typed name is checked rule by rule so
 * the first broken rule's message comes back, and an alert's text is rebuilt quote pair by quote
 * pair.
 */
#include "app/library/library_text.h"

#include <cmath>
#include <cstdint>

#include <QFile>
#include <QFontMetrics>
#include <QTextBoundaryFinder>

#include "support/clock_time.h"

namespace fs = std::filesystem;

QString formatRecordingDuration(double seconds) { return QString::fromStdString(durationText(seconds)); }

namespace {
// A tab is a control character, not a space separator, so it is tested on its own; line breaks
// match neither test.
bool isSpaceOrTab(QChar c) { return c == QLatin1Char('\t') || c.category() == QChar::Separator_Space; }
}  // namespace

QString trimSpacesAndTabs(const QString& text) {
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isSpaceOrTab(text.at(begin))) ++begin;
    while (end > begin && isSpaceOrTab(text.at(end - 1))) --end;
    return text.mid(begin, end - begin);
}

int graphemeCount(const QString& text) {
    if (text.isEmpty()) return 0;
    // The finder starts at position 0, so each boundary after it ends one cluster: "ab" has
    // boundaries 1 and 2, giving 2.
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    int count = 0;
    while (finder.toNextBoundary() != -1) ++count;
    return count;
}

std::optional<QString> validateRecordingName(const QString& name, const fs::path& folder) {
    if (name.isEmpty()) return QStringLiteral("Name cannot be empty.");
    if (name.contains(QLatin1Char('/')) || name.contains(QLatin1Char(':'))) {
        return QStringLiteral("Name cannot contain \"/\" or \":\" characters.");
    }
    if (name.startsWith(QLatin1Char('.'))) return QStringLiteral("Name cannot start with a dot.");
    // Counted in graphemes, so an emoji built from several code points counts once toward the
    // limit.
    if (graphemeCount(name) > kMaxRecordingNameLength) {
        return QStringLiteral("Name is too long (max 200 characters).");
    }
    // encodeName gives the file system's own bytes for the name, the path a move to it would use.
    const fs::path sibling = folder.parent_path() / QFile::encodeName(name).toStdString();
    std::error_code error;
    // Anything at all counts, a dangling link too. When the look itself fails (a
    // name too long for the file system, say) the move will report why.
    const auto status = fs::symlink_status(sibling, error);
    if (!error && status.type() != fs::file_type::not_found) {
        return QStringLiteral("A recording with this name already exists.");
    }
    return std::nullopt;
}

QString elideQuotedNames(const QString& text, const QFont& font, int maxNameWidth) {
    const QFontMetrics metrics(font);
    QString out;
    qsizetype from = 0;
    while (from < text.size()) {
        const qsizetype open = text.indexOf(QLatin1Char('"'), from);
        const qsizetype close = open < 0 ? -1 : text.indexOf(QLatin1Char('"'), open + 1);
        // An unpaired quote stops the scan: for `a "x" b "y` only "x" is checked, and ` b "y` is
        // appended unchanged after the loop.
        if (close < 0) break;
        out += text.mid(from, open + 1 - from);
        const QString name = text.mid(open + 1, close - open - 1);
        out += metrics.horizontalAdvance(name) > maxNameWidth ? metrics.elidedText(name, Qt::ElideMiddle, maxNameWidth)
                                                              : name;
        out += QLatin1Char('"');
        from = close + 1;
    }
    out += text.mid(from);
    return out;
}
