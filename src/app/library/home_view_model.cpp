/*
 * Keeps the library screen's state on top of the AppViewModel's list of recordings: the hovered
 * id, the set of selected ids, the item waiting to be deleted or renamed, the rename text, the
 * error message and the batch-delete flag. Each setter emits its change signal only when the value
 * differs. Card taps, keys and alert buttons call in here, and deletes and renames are passed on
 * to the AppViewModel. Its recordingsChanged signal runs onRecordingsChanged, which carries the
 * selection across a reload and trims or reloads the pictures held by the ThumbnailLoader. A
 * rejected rename shows its error and reopens the rename prompt only after both the timer delay
 * has passed and the error has been cleared, in either order.
 */
#include "app/library/home_view_model.h"

#include <algorithm>

#include <QDateTime>
#include <QFile>
#include <QLocale>
#include <QRegularExpression>
#include <QUrl>

#include "app/core/app_view_model.h"
#include "app/library/library_text.h"
#include "app/library/thumbnail_loader.h"
#include "export_ui/file_revealer.h"

namespace fs = std::filesystem;

namespace {
// Turns the items into their folder paths, in list order, which is the form the ThumbnailLoader
// takes.
std::vector<fs::path> foldersOf(const std::vector<RecordingItem>& items) {
    std::vector<fs::path> folders;
    folders.reserve(items.size());
    for (const RecordingItem& item : items) folders.push_back(item.url);
    return folders;
}
}  // namespace

HomeViewModel::HomeViewModel(AppViewModel* appViewModel, QObject* parent) : HomeViewModel(appViewModel, {}, parent) {}

// An empty generator gives a ThumbnailLoader that makes its own pictures. lastCount_ and listed_
// start from the current list, so the first onRecordingsChanged compares against what was listed
// at construction.
HomeViewModel::HomeViewModel(AppViewModel* appViewModel, std::function<QImage(const fs::path&)> generator,
                             QObject* parent)
    : QObject(parent), appViewModel_(appViewModel),
      thumbnails_(generator ? new ThumbnailLoader(std::move(generator), this) : new ThumbnailLoader(this)),
      lastCount_(appViewModel->recordings().size()), listed_(appViewModel->recordings()) {
    rePromptTimer_.setSingleShot(true);
    rePromptTimer_.setTimerType(Qt::PreciseTimer);  // never earlier than the delay
    rePromptTimer_.setInterval(kRePromptDelayMs);
    connect(&rePromptTimer_, &QTimer::timeout, this, &HomeViewModel::rePromptDue);
    connect(appViewModel_, &AppViewModel::recordingsChanged, this, &HomeViewModel::onRecordingsChanged);
}

HomeViewModel::~HomeViewModel() = default;

const std::vector<RecordingItem>& HomeViewModel::recordings() const { return appViewModel_->recordings(); }

// --- hover and selection

void HomeViewModel::setHoveredItemID(const std::optional<Uuid>& id) {
    if (hoveredItemID_ == id) return;
    hoveredItemID_ = id;
    emit hoveredItemIDChanged();
}

// The check compares counts only. An empty library with nothing selected counts as all selected (0
// == 0), and toggleSelectAll depends on that.
bool HomeViewModel::allSelected() const { return selectedItems_.size() == recordings().size(); }

// Outside home mode taps do nothing. With Ctrl held, or with any card already selected, a tap
// toggles that card; otherwise it opens the recording in the editor.
void HomeViewModel::handleCardTap(const RecordingItem& item, bool selected, bool commandHeld) {
    if (!appViewModel_->currentMode().is(AppMode::Kind::home)) return;
    if (commandHeld || !selectedItems_.empty()) {
        setSelected(selected, item);
        return;
    }
    appViewModel_->setCurrentMode(AppMode::editing(item.url));
}

// `selected` is the card's state before the tap, so true removes the id and false adds it.
void HomeViewModel::setSelected(bool selected, const RecordingItem& item) {
    if (selected) {
        selectedItems_.erase(item.id);
    } else {
        selectedItems_.insert(item.id);
    }
    emit selectionChanged();
}

void HomeViewModel::toggleSelectAll() {
    if (allSelected()) {
        // The only way allSelected holds with an empty set is a library with no recordings.
        if (selectedItems_.empty()) return;  // an empty library: nothing to change
        selectedItems_.clear();
    } else {
        selectedItems_.clear();
        for (const RecordingItem& item : recordings()) selectedItems_.insert(item.id);
    }
    emit selectionChanged();
}

void HomeViewModel::clearSelection() {
    if (selectedItems_.empty()) return;
    selectedItems_.clear();
    emit selectionChanged();
}

// --- header and empty state

void HomeViewModel::newRecording() { appViewModel_->setCurrentMode(AppMode::recording()); }

void HomeViewModel::openSettings() { appViewModel_->setShowSettings(true); }

// --- context menu

void HomeViewModel::beginRename(const RecordingItem& item) {
    // The text is set before the item, so whatever reacts to itemToRenameChanged already sees the
    // current folder name.
    setRenameText(folderName(item));
    setItemToRename(item);
}

void HomeViewModel::beginDelete(const RecordingItem& item) { setItemToDelete(item); }

void HomeViewModel::revealInFileManager(const RecordingItem& item) {
    // The folder selected in the file manager, or the recordings folder opened where
    // no file manager answers on the session bus. Nothing is reported: a desktop
    // without a file manager shows nothing.
    ::revealInFileManager(item.url.has_filename() ? item.url : item.url.parent_path());
}

// --- alerts

void HomeViewModel::setItemToDelete(const std::optional<RecordingItem>& item) {
    if (itemToDelete_ == item) return;
    itemToDelete_ = item;
    emit itemToDeleteChanged();
}

void HomeViewModel::setItemToRename(const std::optional<RecordingItem>& item) {
    if (itemToRename_ == item) return;
    itemToRename_ = item;
    emit itemToRenameChanged();
}

void HomeViewModel::setRenameText(const QString& text) {
    if (renameText_ == text) return;
    renameText_ = text;
    emit renameTextChanged();
}

void HomeViewModel::setErrorMessage(const std::optional<QString>& message) {
    if (errorMessage_ != message) {
        errorMessage_ = message;
        emit errorMessageChanged();
    }
    // This runs on every call, even when the message is unchanged. Clearing the error after the
    // re-prompt delay has passed reopens the rename prompt at once.
    if (!errorMessage_ && rePromptItem_ && rePromptDelayOver_) rePrompt();
}

void HomeViewModel::setShowBatchDeleteAlert(bool show) {
    if (showBatchDeleteAlert_ == show) return;
    showBatchDeleteAlert_ = show;
    emit showBatchDeleteAlertChanged();
}

QString HomeViewModel::deleteMessage() const {
    if (!itemToDelete_) return {};
    return QStringLiteral("\"%1\" will be permanently deleted.").arg(folderName(*itemToDelete_));
}

QString HomeViewModel::batchDeleteTitle() const {
    const auto n = qint64(selectedItems_.size());
    // n = 1 gives "Delete 1 Recording?" and n = 3 gives "Delete 3 Recordings?".
    return QStringLiteral("Delete %1 Recording%2?").arg(n).arg(n == 1 ? "" : "s");
}

QString HomeViewModel::batchDeleteMessage() const {
    const auto n = qint64(selectedItems_.size());
    return QStringLiteral("%1 recording%2 will be permanently deleted.").arg(n).arg(n == 1 ? "" : "s");
}

QString HomeViewModel::selectionText() const {
    return QStringLiteral("%1 selected").arg(qint64(selectedItems_.size()));
}

void HomeViewModel::deleteItem() {
    if (itemToDelete_) {
        const RecordingItem item = *itemToDelete_;
        auto result = appViewModel_->deleteRecording(item);
        if (result) {
            thumbnails_->remove(item.url);
        } else {
            setErrorMessage(QStringLiteral("Could not delete: ") + QString::fromStdString(result.error()));
        }
    }
    // The pending item is cleared whether the delete worked or failed, and also when nothing was
    // pending.
    setItemToDelete(std::nullopt);
}

void HomeViewModel::deleteSelectedItems() {
    std::vector<RecordingItem> items;
    // Walks the library rather than the set, so the items reach deleteRecordings in library order
    // and ids no longer listed are skipped.
    for (const RecordingItem& item : recordings()) {
        if (selectedItems_.count(item.id)) items.push_back(item);
    }
    auto result = appViewModel_->deleteRecordings(items);
    if (result) {
        // Pictures are dropped only on success. The selection below is cleared either way.
        for (const RecordingItem& item : items) thumbnails_->remove(item.url);
    } else {
        setErrorMessage(QStringLiteral("Could not delete: ") + QString::fromStdString(result.error()));
    }
    clearSelection();
}

void HomeViewModel::commitRename() {
    if (!itemToRename_) return;
    const RecordingItem item = *itemToRename_;
    const QString name = trimSpacesAndTabs(renameText_);
    // A rejected name leaves itemToRename_ and renameText_ as they are and arms the single-shot
    // timer. rePromptDue and setErrorMessage then decide when the prompt comes back.
    if (auto message = validateName(name, item)) {
        setErrorMessage(*message);
        rePromptItem_ = item;
        rePromptDelayOver_ = false;
        rePromptTimer_.start();
        return;
    }
    // The name is turned into the file system's encoding with QFile::encodeName, the reverse of
    // folderName.
    auto result = appViewModel_->renameRecording(item, QFile::encodeName(name).toStdString());
    if (!result) setErrorMessage(QStringLiteral("Could not rename: ") + QString::fromStdString(result.error()));
    setItemToRename(std::nullopt);
}

// Reopens the prompt now if the error is already gone; otherwise setErrorMessage does it when the
// error is cleared.
void HomeViewModel::rePromptDue() {
    rePromptDelayOver_ = true;
    if (!errorMessage_) rePrompt();
}

void HomeViewModel::rePrompt() {
    // Callers reach this only while rePromptItem_ is set.
    const RecordingItem item = *rePromptItem_;
    rePromptItem_.reset();
    rePromptDelayOver_ = false;
    // The text stays as typed, so the prompt shows the rejected name again.
    setItemToRename(item);
}

// --- keys

bool HomeViewModel::handleKeyDown(int key, Qt::KeyboardModifiers modifiers) {
    // Returning false leaves the key to other handlers. For example, Escape or Delete with nothing
    // selected are not taken.
    if (key == Qt::Key_A) {
        if (!(modifiers & Qt::ControlModifier)) return false;
        toggleSelectAll();
        return true;
    }
    if (key == Qt::Key_Backspace || key == Qt::Key_Delete) {
        if (selectedItems_.empty()) return false;
        setShowBatchDeleteAlert(true);
        return true;
    }
    if (key == Qt::Key_Escape) {
        if (selectedItems_.empty()) return false;
        clearSelection();
        return true;
    }
    return false;
}

// --- pictures

void HomeViewModel::loadThumbnails() { thumbnails_->loadThumbnails(foldersOf(recordings())); }

// `listed` holds the new ids, used below to drop a hover on a card that has disappeared.
void HomeViewModel::onRecordingsChanged() {
    const auto& items = recordings();
    std::set<Uuid> listed;
    for (const RecordingItem& item : items) listed.insert(item.id);

    // A reload lists every folder under a new id: the selection follows the
    // selected folders that are still there and drops those that are gone.
    std::set<fs::path> selectedFolders;
    // Example: folder A is selected under id 1, and the reload lists it as id 7. Its path goes
    // into selectedFolders, so 7 is selected. A selected folder that has vanished matches nothing
    // and falls out.
    for (const RecordingItem& item : listed_)
        if (selectedItems_.count(item.id)) selectedFolders.insert(item.url);
    std::set<Uuid> selected;
    for (const RecordingItem& item : items)
        if (selectedItems_.count(item.id) || selectedFolders.count(item.url)) selected.insert(item.id);
    const bool selectionMoved = selected != selectedItems_;
    selectedItems_ = std::move(selected);
    listed_ = items;

    if (hoveredItemID_ && !listed.count(*hoveredItemID_)) setHoveredItemID(std::nullopt);
    // keepOnly is given the full new folder list, so pictures of folders that are gone are
    // dropped.
    thumbnails_->keepOnly(foldersOf(items));
    emit recordingsChanged();
    // recordingsChanged is emitted first, so listeners of selectionChanged see the new list.
    if (selectionMoved) emit selectionChanged();
    // New pictures are requested only when the count changes. A reload with the same number of
    // folders reuses the cached ones.
    if (items.size() != lastCount_) {
        lastCount_ = items.size();
        loadThumbnails();
    }
}

// --- texts

std::optional<QString> HomeViewModel::validateName(const QString& name, const RecordingItem& item) {
    return validateRecordingName(name, item.url);
}

QString HomeViewModel::formatDuration(double seconds) { return formatRecordingDuration(seconds); }

QString HomeViewModel::formatDate(std::chrono::system_clock::time_point date) {
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(date.time_since_epoch()).count();
    const QDate day = QDateTime::fromMSecsSinceEpoch(ms).date();
    const QLocale locale;
    QString format = locale.dateFormat(QLocale::LongFormat);
    // Without the weekday: "15 December 2026", "December 15, 2026".
    static const QRegularExpression weekday(QStringLiteral("d{4}[,.]?\\s*"));
    format.remove(weekday);
    return locale.toString(day, format.trimmed());
}

// The last path component, decoded from the file system's encoding. A path ending in a separator
// has an empty filename here, and so an empty name.
QString HomeViewModel::folderName(const RecordingItem& item) { return QFile::decodeName(item.url.filename().c_str()); }
