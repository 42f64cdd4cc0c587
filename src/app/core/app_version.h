// The application's version strings, compiled in from the build: the short version
// (major.minor) that the About section shows and that selects the "what's new" entries,
// the build number, and the default host of the changelog pages (may be empty).
#pragma once

#include <QString>

QString appShortVersion();
QString appBuildNumber();
QString defaultChangelogHost();
