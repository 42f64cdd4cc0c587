/*
 * Turns an AppMode into its short name for logs and tests; only the editing mode adds its folder
 * path.
 */
#include "app/core/app_mode.h"

QString AppMode::describe() const {
    switch (kind_) {
    case Kind::splash: return QStringLiteral("splash");
    case Kind::permission: return QStringLiteral("permission");
    case Kind::home: return QStringLiteral("home");
    case Kind::recording: return QStringLiteral("recording");
    case Kind::editing: return QStringLiteral("editing(%1)").arg(QString::fromStdString(folder_.string()));
    }
    // Reached only for a kind outside the enum, giving an empty string.
    return {};
}
