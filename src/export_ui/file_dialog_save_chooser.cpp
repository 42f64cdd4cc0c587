#include "export_ui/file_dialog_save_chooser.h"

#include <QDir>
#include <QFileDialog>
#include <QStandardPaths>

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
    QString folder = QStandardPaths::writableLocation(QStandardPaths::MoviesLocation);
    if (folder.isEmpty() || !QDir(folder).exists()) {
        folder = QDir::homePath();
    }
    auto* dialog = new QFileDialog(window_, QObject::tr("Export"), folder);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    dialog->setNameFilter(QObject::tr("MPEG-4 Movie (*.mp4)"));
    dialog->setWindowModality(Qt::WindowModal);
    dialog->selectFile(proposedName);
    dialog_ = dialog;
    auto answered = std::make_shared<bool>(false);
    QObject::connect(dialog, &QFileDialog::fileSelected, dialog, [done, answered](const QString& file) {
        if (*answered) return;
        *answered = true;
        if (file.isEmpty()) {
            done(std::nullopt);
        } else {
            done(withMp4Extension(std::filesystem::path(file.toStdString())));
        }
    });
    QObject::connect(dialog, &QFileDialog::rejected, dialog, [done, answered] {
        if (*answered) return;
        *answered = true;
        done(std::nullopt);
    });
    dialog->open();
}
