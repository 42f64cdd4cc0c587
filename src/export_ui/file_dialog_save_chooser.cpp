#include "export_ui/file_dialog_save_chooser.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>

#include "model/home_folder.h"

namespace {

QString mp4Name(const QString& file) {
    return QString::fromStdString(::withMp4Extension(std::filesystem::path(file.toStdString())).string());
}

// A save dialog that asks its "already exists" question about the name that will
// be written: ".mp4" is added to the chosen name before the dialog checks it.
class Mp4SaveDialog : public QFileDialog {
public:
    using QFileDialog::QFileDialog;

    void accept() override {
        const QStringList files = selectedFiles();
        if (files.size() == 1 && !QFileInfo(files.first()).isDir()) {
            const QString written = mp4Name(files.first());
            if (written != files.first()) selectFile(written);
        }
        QFileDialog::accept();
    }
};

// Whether `file` may be written: it does not exist, or the user says to replace it.
// Serves a dialog of the desktop's own, which checked the name without ".mp4".
bool mayReplace(QWidget* parent, const QString& file) {
    if (!QFileInfo::exists(file)) return true;
    const auto answer = QMessageBox::warning(
        parent, QObject::tr("Export"),
        QObject::tr("%1 already exists.\nDo you want to replace it?").arg(QFileInfo(file).fileName()),
        QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
    return answer == QMessageBox::Yes;
}

// The user's Videos folder, else the home folder (the root of the file system
// only when nothing names a home).
QString startFolder() {
    const QString videos = QFile::decodeName(userFolder(UserFolder::videos).c_str());
    if (QDir(videos).exists()) return videos;
    const std::filesystem::path home = homeFolder();
    return home.empty() ? QDir::rootPath() : QFile::decodeName(home.c_str());
}

}  // namespace

FileDialogSaveChooser::FileDialogSaveChooser(QWidget* window) : window_(window) {}

FileDialogSaveChooser::~FileDialogSaveChooser() {
    if (dialog_) {
        // Closing it here must not answer: whoever asked is going away.
        dialog_->disconnect();
        delete dialog_.data();
    }
}

void FileDialogSaveChooser::chooseSaveFile(const QString& proposedName, Answer done) {
    if (dialog_) {
        return;  // one question at a time; the export view model never asks twice
    }
    auto* dialog = new Mp4SaveDialog(window_, QObject::tr("Export"), startFolder());
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    dialog->setNameFilter(QObject::tr("MPEG-4 Movie (*.mp4)"));
    dialog->setDefaultSuffix(QStringLiteral("mp4"));
    dialog->setWindowModality(Qt::WindowModal);
    dialog->selectFile(proposedName);
    dialog_ = dialog;
    auto answered = std::make_shared<bool>(false);
    QObject::connect(dialog, &QFileDialog::fileSelected, dialog,
                     [done, answered, window = window_](const QString& file) {
                         if (*answered) return;
                         *answered = true;
                         if (file.isEmpty()) {
                             done(std::nullopt);
                             return;
                         }
                         // The dialog confirmed `file`; a different name is confirmed here.
                         const QString written = mp4Name(file);
                         if (written != file && !mayReplace(window, written)) {
                             done(std::nullopt);
                             return;
                         }
                         done(std::filesystem::path(written.toStdString()));
                     });
    QObject::connect(dialog, &QFileDialog::rejected, dialog, [done, answered] {
        if (*answered) return;
        *answered = true;
        done(std::nullopt);
    });
    dialog->open();
}
