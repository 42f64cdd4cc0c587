#include "model/recordings_folder.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include "model/date_time.h"

namespace fs = std::filesystem;

fs::path recordingsDirectory() {
    const QString home = QDir::homePath();
    QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    // Qt always reports a Documents folder on Linux; should it not, the usual place serves.
    if (documents.isEmpty()) documents = home + QStringLiteral("/Documents");
    // Qt holds paths as text: a HOME whose bytes are not text in the locale's
    // encoding comes back from it changed, naming another folder. A Documents
    // folder inside the home folder is found on HOME's own bytes.
    const char* nativeHome = std::getenv("HOME");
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
            if (::chmod(folder.c_str(), 0700) != 0)
                return fail("Could not set the permissions of " + folder.string() + ": " + std::strerror(errno));
            return folder;
        }
        if (errno != EEXIST) return fail("Could not create " + folder.string() + ": " + std::strerror(errno));
    }
    return fail("Could not create a recording folder in " + parent.string() + ": too many folders named " + base);
}
