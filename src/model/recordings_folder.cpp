#include "model/recordings_folder.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include "model/date_time.h"

namespace fs = std::filesystem;

namespace {

// The home folder the password database gives this user; empty when it names none.
std::string passwordDatabaseHome() {
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(size > 0 ? static_cast<size_t>(size) : 16384);
    passwd entry{};
    passwd* found = nullptr;
    // getpwuid_r, not getpwuid: the folder is asked for from several threads.
    while (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == ERANGE &&
           buffer.size() < (1u << 20)) {
        buffer.resize(buffer.size() * 2);
    }
    return found && found->pw_dir ? std::string(found->pw_dir) : std::string();
}

}  // namespace

fs::path recordingsDirectory() {
    const char* nativeHome = std::getenv("HOME");
    if (!nativeHome || !*nativeHome) {
        // Without HOME, Qt takes the root of the file system for the home folder and
        // would put the recordings in /Documents. The user's home is the one the
        // password database names; its Documents folder is the usual one there.
        const std::string home = passwordDatabaseHome();
        if (!home.empty()) return fs::path(home) / "Documents" / "Ostraval";
    }
    const QString home = QDir::homePath();
    QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    // Qt always reports a Documents folder on Linux; should it not, the usual place serves.
    if (documents.isEmpty()) documents = home + QStringLiteral("/Documents");
    // Qt holds paths as text: a HOME whose bytes are not text in the locale's
    // encoding comes back from it changed, naming another folder. A Documents
    // folder inside the home folder is found on HOME's own bytes.
    if (nativeHome && *nativeHome && home != QStringLiteral("/") && documents.startsWith(home + QLatin1Char('/'))) {
        const QByteArray inside = QFile::encodeName(documents.mid(home.size() + 1));
        return fs::path(nativeHome) / fs::path(inside.toStdString()) / "Ostraval";
    }
    return fs::path(QFile::encodeName(documents).toStdString()) / "Ostraval";
}

Result<fs::path, std::string> createRecordingDirectory() {
    return createRecordingDirectory(recordingsDirectory(), std::chrono::system_clock::now());
}

Result<fs::path, std::string> createRecordingDirectory(const fs::path& parent,
                                                       std::chrono::system_clock::time_point now) {
    std::error_code error;
    fs::create_directories(parent, error);
    if (error) return fail("Could not create " + parent.string() + ": " + error.message());

    const std::string base = "Recording_" + fileNameTimestamp(now);
    constexpr int kMaxAttempts = 1000;
    for (int attempt = 1; attempt <= kMaxAttempts; ++attempt) {
        fs::path folder = parent / (attempt == 1 ? base : base + "_" + std::to_string(attempt));
        if (::mkdir(folder.c_str(), 0700) == 0) {
            // The process's umask may have taken bits away; the folder is ours alone either way.
            if (::chmod(folder.c_str(), 0700) != 0) {
                const std::string reason = std::strerror(errno);
                (void)::rmdir(folder.c_str());  // made just now and still empty; a failure leaves it as it is
                return fail("Could not set the permissions of " + folder.string() + ": " + reason);
            }
            return folder;
        }
        if (errno != EEXIST) return fail("Could not create " + folder.string() + ": " + std::strerror(errno));
    }
    return fail("Could not create a recording folder in " + parent.string() + ": too many folders named " + base);
}
