// The user's home folder and the usual folders in it, one answer for the whole
// program: HOME as it is, or, with HOME unset or empty, the home the password
// database names (Qt would take the root of the file system for it then).
#pragma once

#include <filesystem>

// HOME's bytes when it is set and not empty; otherwise the home folder the
// password database names for this user; empty when neither names one. Safe to
// call from any thread.
std::filesystem::path homeFolder();

// The user's folders the program uses by default.
enum class UserFolder { documents, videos };

// The folder as Qt names it (the desktop's user folders may name another one),
// found inside the home folder on HOME's own bytes; with HOME unset or empty, the
// usual one ("Documents", "Videos") in the password database's home. Creates
// nothing; safe to call from any thread.
std::filesystem::path userFolder(UserFolder folder);

// Sets HOME to the password database's home when HOME is unset or empty, so that
// what Qt keeps in the home folder (QDir::homePath, QStandardPaths, the files of
// QSettings such as the file dialog's QtProject.conf) goes to the user's home and
// not under the root of the file system. For the start of main, before any other
// thread runs: setenv may not run beside getenv.
void setHomeWhenUnset();
