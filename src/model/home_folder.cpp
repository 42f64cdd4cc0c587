#include "model/home_folder.h"

#include <cerrno>
#include <cstdlib>
#include <pwd.h>
#include <unistd.h>

#include <string>
#include <vector>

#include <QDir>
#include <QFile>
#include <QStandardPaths>

namespace fs = std::filesystem;

namespace {

// The home folder the password database gives this user; empty when it names none.
std::string passwordDatabaseHome() {
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(size > 0 ? static_cast<size_t>(size) : 16384);
    passwd entry{};
    passwd* found = nullptr;
    // getpwuid_r, not getpwuid: the home is asked for from several threads.
    while (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == ERANGE &&
           buffer.size() < (1u << 20)) {
        buffer.resize(buffer.size() * 2);
    }
    return found && found->pw_dir ? std::string(found->pw_dir) : std::string();
}

const char* homeVariable() {
    const char* home = std::getenv("HOME");
    return home && *home ? home : nullptr;
}

}  // namespace

fs::path homeFolder() {
    if (const char* home = homeVariable()) return fs::path(home);
    return fs::path(passwordDatabaseHome());
}

fs::path userFolder(UserFolder folder) {
    const bool documents = folder == UserFolder::documents;
    const char* nativeHome = homeVariable();
    if (!nativeHome) {
        const fs::path home = homeFolder();
        if (!home.empty()) return home / (documents ? "Documents" : "Videos");
    }
    const QString home = QDir::homePath();
    QString path = QStandardPaths::writableLocation(documents ? QStandardPaths::DocumentsLocation
                                                              : QStandardPaths::MoviesLocation);
    // Qt always reports these folders on Linux; should it not, the usual place serves.
    if (path.isEmpty()) path = home + (documents ? QStringLiteral("/Documents") : QStringLiteral("/Videos"));
    // Qt holds paths as text: a HOME whose bytes are not text in the locale's
    // encoding comes back from it changed, naming another folder. A folder inside
    // the home folder is found on HOME's own bytes.
    if (nativeHome && home != QStringLiteral("/") && path.startsWith(home + QLatin1Char('/'))) {
        const QByteArray inside = QFile::encodeName(path.mid(home.size() + 1));
        return fs::path(nativeHome) / fs::path(inside.toStdString());
    }
    return fs::path(QFile::encodeName(path).toStdString());
}

void setHomeWhenUnset() {
    if (homeVariable()) return;
    const std::string home = passwordDatabaseHome();
    if (!home.empty()) ::setenv("HOME", home.c_str(), 1);
}
