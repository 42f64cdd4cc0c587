#include "export_ui/save_file_chooser.h"

QString defaultExportFileName(const QDateTime& now) {
    return QStringLiteral("Ostraval_") + now.toString(QStringLiteral("yyyy-MM-dd_HH-mm-ss")) + QStringLiteral(".mp4");
}

std::filesystem::path withMp4Extension(const std::filesystem::path& file) {
    if (QString::fromStdString(file.extension().string()).compare(QStringLiteral(".mp4"), Qt::CaseInsensitive) == 0) {
        return file;
    }
    std::filesystem::path result = file;
    result += ".mp4";
    return result;
}
