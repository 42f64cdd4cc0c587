// UpdaterController: the application's answer to "Check for Updates...". On Linux the
// package manager updates applications, so it uses no network and never replaces the
// program: a check only tells the user so. Made once at launch by main().
#pragma once

#include <QMessageBox>
#include <QObject>
#include <QPointer>
#include <QString>

class QWidget;

class UpdaterController : public QObject {
    Q_OBJECT

public:
    explicit UpdaterController(QObject* parent = nullptr);

    static QString updateNoteText() { return QStringLiteral("Ostraval is updated by your system's package manager."); }

    // Shows the note, window-modal over parent; a second check while it is open only
    // raises it.
    void checkForUpdates(QWidget* parent);
    // The note while it is open, else null.
    QMessageBox* note() const { return note_; }

private:
    QPointer<QMessageBox> note_;
};
