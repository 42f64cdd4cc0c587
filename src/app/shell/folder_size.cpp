#include "app/shell/folder_size.h"

#include <sys/stat.h>

#include <QDirIterator>
#include <QLocale>

std::int64_t folderSize(const std::filesystem::path& folder, const std::atomic<bool>* stop) {
    std::int64_t total = 0;
    // Without FollowSymlinks the walk never enters a linked folder; hidden and system
    // entries are included.
    QDirIterator it(QString::fromStdString(folder.string()),
                    QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        if (stop && stop->load(std::memory_order_relaxed)) break;
        const QByteArray path = QFile::encodeName(it.next());
        struct stat info {};
        // The entry itself, not what a link points to; an unreadable entry adds nothing.
        if (::lstat(path.constData(), &info) != 0) continue;
        total += static_cast<std::int64_t>(info.st_size);
    }
    return total;
}

QString formatStorageSize(std::int64_t bytes) {
    return QLocale().formattedDataSize(bytes, 1, QLocale::DataSizeSIFormat);
}
