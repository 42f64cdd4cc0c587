// The library's texts that follow rules: a recording's length on its card, the
// trimming and checking of a new folder name typed into the rename prompt, and
// names shortened for the alerts.
#pragma once

#include <filesystem>
#include <optional>

#include <QFont>
#include <QString>

// "%d:%02d" of whole minutes and seconds (62:05 for 3725 s; minutes unbounded).
// A length that clockTime reads as zero (not finite, negative, or not fitting
// whole seconds in 64 bits) shows 0:00.
QString formatRecordingDuration(double seconds);

// Removes spaces and tabs (Unicode space separators and U+0009) at both ends;
// line breaks stay.
QString trimSpacesAndTabs(const QString& text);

// User-perceived characters (extended grapheme clusters).
int graphemeCount(const QString& text);

inline constexpr int kMaxRecordingNameLength = 200;

// The message of the first rule `name` breaks as the new name of the recording
// folder `folder`, or none: not empty; no "/" or ":"; no leading "."; at most
// 200 characters; nothing existing at the sibling path of that name (the
// unchanged name included).
std::optional<QString> validateRecordingName(const QString& name, const std::filesystem::path& folder);

// `text` with every name between straight double quotes that is wider than
// `maxNameWidth` in `font` shortened in its middle with an ellipsis, so that a
// long rejected name leaves the rest of an alert's message readable.
QString elideQuotedNames(const QString& text, const QFont& font, int maxNameWidth);
