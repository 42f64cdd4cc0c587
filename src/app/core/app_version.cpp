/*
 * Builds the version strings from macros the build defines; compilation fails outright when the
 * major version macro is missing.
 */
#include "app/core/app_version.h"

#ifndef OSTRAVAL_VERSION_MAJOR
#error "the build defines the version"
#endif

QString appShortVersion() { return QStringLiteral("%1.%2").arg(OSTRAVAL_VERSION_MAJOR).arg(OSTRAVAL_VERSION_MINOR); }

QString appBuildNumber() { return QStringLiteral(OSTRAVAL_BUILD_NUMBER); }

QString defaultChangelogHost() { return QStringLiteral(OSTRAVAL_CHANGELOG_HOST); }
