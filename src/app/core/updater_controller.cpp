/*
 * Shows the package-manager note as a message box that deletes itself when closed; the guarded
 * pointer then reads null, so the next check builds a fresh one.
 */
#include "app/core/updater_controller.h"

#include <QMessageBox>

UpdaterController::UpdaterController(QObject* parent) : QObject(parent) {}

void UpdaterController::checkForUpdates(QWidget* parent) {
    // While the note is still open, a second check only brings it to the front.
    if (note_) {
        note_->raise();
        note_->activateWindow();
        return;
    }
    auto* note = new QMessageBox(QMessageBox::Information, QStringLiteral("Check for Updates"), updateNoteText(),
                                 QMessageBox::Ok, parent);
    note->setObjectName(QStringLiteral("updateNote"));
    note->setAttribute(Qt::WA_DeleteOnClose);
    note->setWindowModality(parent ? Qt::WindowModal : Qt::ApplicationModal);
    note_ = note;
    note->open();
}
