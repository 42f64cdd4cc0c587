// SaveFileChooser: asks the user where an export goes. The export view model owns
// one; production uses a window-modal file dialog (FileDialogSaveChooser), tests a
// fake that answers at once. The answer comes later, on the main thread.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>

#include <QDateTime>
#include <QString>

class SaveFileChooser {
public:
    using Answer = std::function<void(std::optional<std::filesystem::path>)>;
    virtual ~SaveFileChooser() = default;
    // Offers a save dialog proposing `proposedName`; calls `done` once with the chosen
    // file, or with none when the user cancels. Destroying the chooser while it asks
    // closes the dialog without calling `done`.
    virtual void chooseSaveFile(const QString& proposedName, Answer done) = 0;
};

// "Ostraval_yyyy-MM-dd_HH-mm-ss.mp4" for the local time `now`.
QString defaultExportFileName(const QDateTime& now);

// The chosen file with ".mp4" appended unless it already ends in ".mp4" (any case).
std::filesystem::path withMp4Extension(const std::filesystem::path& file);
