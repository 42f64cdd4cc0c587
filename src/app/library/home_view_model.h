// HomeViewModel: the state of the library screen and what its controls do: the
// hovered card, the selection, the four alerts (delete one, rename, error, delete
// the selection), the rename text and the card pictures. Made by HomeView and
// dies with it; reads the list from AppViewModel, which outlives it, and calls its
// library operations. Main thread only.
//
// Every reload of the list drops selected ids and pictures that no longer match a
// listed recording, so the selection bar never counts cards that are not there and
// a folder renamed to a freed name never shows another recording's picture.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <vector>

#include <QImage>
#include <QObject>
#include <QString>
#include <QTimer>

#include "app/core/recording_item.h"
#include "model/uuid.h"

class AppViewModel;
class ThumbnailLoader;

class HomeViewModel : public QObject {
    Q_OBJECT

public:
    static constexpr int kRePromptDelayMs = 300;

    // `generator` makes the card pictures (generateThumbnail when empty).
    explicit HomeViewModel(AppViewModel* appViewModel, QObject* parent = nullptr);
    HomeViewModel(AppViewModel* appViewModel, std::function<QImage(const std::filesystem::path&)> generator,
                  QObject* parent = nullptr);
    ~HomeViewModel() override;

    AppViewModel* appViewModel() const { return appViewModel_; }
    const std::vector<RecordingItem>& recordings() const;

    // --- hover and selection
    const std::optional<Uuid>& hoveredItemID() const { return hoveredItemID_; }
    void setHoveredItemID(const std::optional<Uuid>& id);
    const std::set<Uuid>& selectedItems() const { return selectedItems_; }
    bool isSelected(const Uuid& id) const { return selectedItems_.count(id) > 0; }
    // The selection counts as many ids as the list has entries.
    bool allSelected() const;
    // A click on a card: with Ctrl, or while something is selected, toggles the card;
    // otherwise opens it in the editor. Does nothing once the library has been left
    // (the second click of a double click).
    void handleCardTap(const RecordingItem& item, bool selected, bool commandHeld);
    // Toggles membership: removes the id when `selected`, inserts it otherwise.
    void setSelected(bool selected, const RecordingItem& item);
    // Everything, or nothing when all is selected already.
    void toggleSelectAll();
    void clearSelection();

    // --- header and empty state
    void newRecording();
    void openSettings();

    // --- context menu
    void beginRename(const RecordingItem& item);
    void beginDelete(const RecordingItem& item);
    // Shows the recording's folder selected in the file manager.
    void revealInFileManager(const RecordingItem& item);

    // --- alerts
    const std::optional<RecordingItem>& itemToDelete() const { return itemToDelete_; }
    void setItemToDelete(const std::optional<RecordingItem>& item);
    const std::optional<RecordingItem>& itemToRename() const { return itemToRename_; }
    void setItemToRename(const std::optional<RecordingItem>& item);
    const QString& renameText() const { return renameText_; }
    void setRenameText(const QString& text);
    const std::optional<QString>& errorMessage() const { return errorMessage_; }
    // Clearing it (the Error alert closed) lets a waiting rename prompt re-open.
    void setErrorMessage(const std::optional<QString>& message);
    bool showBatchDeleteAlert() const { return showBatchDeleteAlert_; }
    void setShowBatchDeleteAlert(bool show);

    // The alerts' texts.
    QString deleteMessage() const;       // "\"<name>\" will be permanently deleted."
    QString batchDeleteTitle() const;    // "Delete 3 Recordings?"
    QString batchDeleteMessage() const;  // "3 recordings will be permanently deleted."
    QString selectionText() const;       // "3 selected"

    // The alerts' actions.
    void deleteItem();
    void deleteSelectedItems();
    void commitRename();
    // Whether a rejected name's prompt is waiting to re-open.
    bool isRePromptPending() const { return rePromptItem_.has_value(); }

    // --- keys: whether the key press was consumed (Ctrl+A; Backspace or Delete and
    // Escape while something is selected).
    bool handleKeyDown(int key, Qt::KeyboardModifiers modifiers);

    // --- pictures
    ThumbnailLoader* thumbnails() const { return thumbnails_; }
    // Starts a run over the listed folders (the screen shown, or the count changed).
    void loadThumbnails();

    static std::optional<QString> validateName(const QString& name, const RecordingItem& item);
    static QString formatDuration(double seconds);
    // The date without the time of day, in the locale's long form without the weekday.
    static QString formatDate(std::chrono::system_clock::time_point date);
    static QString folderName(const RecordingItem& item);

signals:
    void recordingsChanged();
    void hoveredItemIDChanged();
    void selectionChanged();
    void itemToDeleteChanged();
    void itemToRenameChanged();
    void renameTextChanged();
    void errorMessageChanged();
    void showBatchDeleteAlertChanged();

private:
    void onRecordingsChanged();
    void rePromptDue();
    void rePrompt();

    AppViewModel* appViewModel_;
    std::optional<Uuid> hoveredItemID_;
    std::set<Uuid> selectedItems_;
    std::optional<RecordingItem> itemToDelete_;
    std::optional<RecordingItem> itemToRename_;
    QString renameText_;
    std::optional<QString> errorMessage_;
    bool showBatchDeleteAlert_ = false;
    ThumbnailLoader* thumbnails_;
    std::size_t lastCount_;
    std::vector<RecordingItem> listed_;  // the list the selection's ids belong to
    // A rejected rename: its prompt re-opens once the delay has passed and the Error
    // alert has closed. The timer belongs to this model and dies with the screen.
    std::optional<RecordingItem> rePromptItem_;
    bool rePromptDelayOver_ = false;
    QTimer rePromptTimer_;
};
