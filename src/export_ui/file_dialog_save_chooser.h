// FileDialogSaveChooser: the production SaveFileChooser, a window-modal QFileDialog
// over the editor's window that offers MPEG-4 files and may create folders.
#pragma once

#include <QPointer>

#include "export_ui/save_file_chooser.h"

class QFileDialog;
class QWidget;

class FileDialogSaveChooser : public SaveFileChooser {
public:
    // `window` is the dialog's parent; it may be null (then the dialog is a window
    // of its own).
    explicit FileDialogSaveChooser(QWidget* window);
    ~FileDialogSaveChooser() override;

    void chooseSaveFile(const QString& proposedName, Answer done) override;

private:
    QPointer<QWidget> window_;
    QPointer<QFileDialog> dialog_;
};
