/*
 * Assembles the library screen: a header, a stacked area that switches between an empty-state page
 * and a scrolling grid page, and a floating selection bar. View-model signals drive the screen. A
 * recordings change swaps the page and resizes the grid. Each change to the item to delete or
 * rename, the error or the batch flag opens or dismisses one window-modal alert, and that alert's
 * buttons report back to the model. While shown, the view filters application-wide key presses
 * into model commands, and it filters the viewport's resizes to size the grid.
 */
#include "app/library/home_view.h"

#include <cmath>

#include <QAbstractSpinBox>
#include <QApplication>
#include <QDialogButtonBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QStyleOptionMenuItem>
#include <QTextEdit>
#include <QVBoxLayout>

#include "app/core/app_view_model.h"
#include "app/core/notification_bell_view.h"
#include "app/library/home_grid_view.h"
#include "app/library/home_selection_bar.h"
#include "app/library/home_view_model.h"
#include "app/library/library_text.h"
#include "app/library/thumbnail_loader.h"
#include "ui/bottom_fade.h"
#include "ui/fonts.h"
#include "ui/icon.h"
#include "ui/label.h"
#include "ui/plain_button.h"
#include "ui/theme.h"
#include "ui/top_bar.h"

namespace {

// One symbol of the icon table, drawn centred.
class SymbolView : public QWidget {
public:
    SymbolView(QString name, double size, QColor colour, QWidget* parent)
        : QWidget(parent), name_(std::move(name)), size_(size), colour_(std::move(colour)) {
        // Rounded up so a fractional symbol size still fits inside the widget.
        setFixedSize(int(std::ceil(size)), int(std::ceil(size)));
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        Icon::paint(painter, QRectF(0, 0, size_, size_), name_, colour_);
    }

private:
    QString name_;
    double size_;
    QColor colour_;
};

PlainButton* makeNewRecordingButton(QWidget* parent) {
    auto* button = new PlainButton(QStringLiteral("New Recording"), parent);
    button->setSymbol(QStringLiteral("record.circle"), 11);
    button->setSpacing(5);
    button->setFont(Fonts::system(12, Fonts::Weight::Semibold));
    button->setCornerRadius(6);
    return button;
}

// Read-only text widgets do not count, so library keys keep working while they have focus; any
// spin box counts.
bool editsText(const QWidget* widget) {
    if (!widget) return false;
    if (auto* line = qobject_cast<const QLineEdit*>(widget)) return !line->isReadOnly();
    if (auto* text = qobject_cast<const QTextEdit*>(widget)) return !text->isReadOnly();
    if (auto* plain = qobject_cast<const QPlainTextEdit*>(widget)) return !plain->isReadOnly();
    return qobject_cast<const QAbstractSpinBox*>(widget) != nullptr;
}

// Forgets an alert the model no longer asks for and closes it without reporting back.
template <typename Dialog>
void dismiss(QPointer<Dialog>& dialog, QObject* receiver) {
    if (!dialog) return;
    // The pointer is cleared before the hide, so finished handlers that compare against it find no
    // match. Disconnecting from receiver removes this view's handlers, so closing the dialog does
    // not write back into the model.
    Dialog* open = dialog;
    dialog = nullptr;
    open->disconnect(receiver);
    open->hide();
    // deleteLater instead of delete, leaving the object alive until control returns to the event
    // loop.
    open->deleteLater();
}

// The title is both the window title and the main text. Heading and body fonts are set through
// QMessageBox's internal label names; if those labels are not found, the default fonts stay.
QMessageBox* makeAlert(QWidget* parent, const QString& title, const QString& message, const char* objectName) {
    auto* box = new QMessageBox(parent);
    box->setObjectName(QLatin1String(objectName));
    box->setWindowTitle(title);
    box->setText(title);
    box->setInformativeText(message);
    box->setIcon(QMessageBox::NoIcon);
    // Plain text, so characters in file names are never read as markup; window-modal blocks only
    // this window.
    box->setTextFormat(Qt::PlainText);
    box->setWindowModality(Qt::WindowModal);
    // The title reads as the alert's heading, the message under it.
    if (auto* heading = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"))) {
        heading->setFont(Fonts::system(13, Fonts::Weight::Semibold));
    }
    if (auto* body = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel"))) {
        body->setFont(Fonts::system(12));
    }
    return box;
}

// "Cancel" then the red "Delete". Both take the same role, so every desktop's
// button order keeps them as added; Cancel is the default and the escape button,
// so neither Return nor Escape deletes anything.
QPushButton* addCancelAndDeleteButtons(QMessageBox* box) {
    QPushButton* cancel = box->addButton(QStringLiteral("Cancel"), QMessageBox::ActionRole);
    QPushButton* remove = box->addButton(QStringLiteral("Delete"), QMessageBox::ActionRole);
    // Only the Delete label turns destructive red, through its palette; the button's role stays
    // the same as Cancel's.
    QPalette palette = remove->palette();
    palette.setColor(QPalette::ButtonText, Theme::destructive());
    remove->setPalette(palette);
    box->setDefaultButton(cancel);
    box->setEscapeButton(cancel);
    return remove;
}

// The error alert's message column: wide enough for the usual messages ("Could not
// delete: "Recording_…" could not be deleted: Permission denied") in two lines.
constexpr int kErrorTextWidth = 380;

// Gives elideQuotedNames half the column, 190 pixels, measured in the body's 12-point font.
QString errorText(const QString& message) { return elideQuotedNames(message, Fonts::system(12), kErrorTextWidth / 2); }

}  // namespace

// --- HomeView

HomeView::HomeView(const AppEnvironment& env, QWidget* parent)
    : HomeView(env, new HomeViewModel(env.appViewModel), parent) {}

// Order matters: makeHeader and makeEmptyState connect buttons to viewModel_, which is set in the
// initialiser list, and makeGridPage creates grid_ before its contextMenuRequested connection
// below.
HomeView::HomeView(const AppEnvironment& env, HomeViewModel* viewModel, QWidget* parent)
    : QWidget(parent), env_(env), viewModel_(viewModel) {
    setObjectName(QStringLiteral("homeView"));

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(makeHeader());
    content_ = new QStackedWidget(this);
    emptyState_ = makeEmptyState();
    gridPage_ = makeGridPage();
    content_->addWidget(emptyState_);
    content_->addWidget(gridPage_);
    column->addWidget(content_, 1);

    // The bar is not in the column layout; resizeEvent and showEvent place it over the content.
    selectionBar_ = new HomeSelectionBar(viewModel_, this);

    // Picks the page first, then resizes the grid for the new count.
    connect(viewModel_, &HomeViewModel::recordingsChanged, this, [this] {
        showContent();
        relayoutGrid();
    });
    connect(viewModel_, &HomeViewModel::itemToDeleteChanged, this, &HomeView::followDeleteAlert);
    connect(viewModel_, &HomeViewModel::itemToRenameChanged, this, &HomeView::followRenameAlert);
    connect(viewModel_, &HomeViewModel::errorMessageChanged, this, &HomeView::followErrorAlert);
    connect(viewModel_, &HomeViewModel::showBatchDeleteAlertChanged, this, &HomeView::followBatchAlert);
    connect(viewModel_, &HomeViewModel::renameTextChanged, this, [this] {
        // Written only when the text differs, so the model echoing the user's own edit does not
        // reset the field's cursor.
        if (renameField_ && renameField_->text() != viewModel_->renameText()) {
            renameField_->setText(viewModel_->renameText());
        }
    });
    connect(grid_, &HomeGridView::contextMenuRequested, this, &HomeView::showContextMenu);
    showContent();
    // The last child, so the widgets that read it go before it.
    viewModel_->setParent(this);
}

HomeView::~HomeView() {
    // The application-wide filter goes first, so no key event reaches a view that is being
    // destroyed.
    removeKeyMonitor();
    // The alerts report to the model: let them go quietly first.
    dismiss(deleteAlert_, this);
    dismiss(renameAlert_, this);
    dismiss(errorAlert_, this);
    dismiss(batchAlert_, this);
}

QWidget* HomeView::makeHeader() {
    auto* bar = new TopBar(this);
    bar->setObjectName(QStringLiteral("libraryHeader"));
    bar->setTitle(QStringLiteral("Library"));
    bar->setTrailingSpacing(8);
    // The bell is added only when a notification model exists; trailing items appear in the order
    // they are added.
    if (env_.notificationViewModel) {
        bell_ = new NotificationBellView(env_.notificationViewModel, bar);
        bar->addTrailing(bell_);
    }
    settingsButton_ = new PlainButton(bar);
    settingsButton_->setObjectName(QStringLiteral("settingsButton"));
    settingsButton_->setSymbol(QStringLiteral("gearshape"), 13);
    settingsButton_->setForeground(Theme::textSecondary());
    settingsButton_->setFixedFrame(QSizeF(28, 28));
    bar->addTrailing(settingsButton_);
    newRecordingButton_ = makeNewRecordingButton(bar);
    newRecordingButton_->setObjectName(QStringLiteral("newRecording"));
    newRecordingButton_->setPadding(QMarginsF(10, 5, 10, 5));
    newRecordingButton_->setBackground(Theme::withOpacity(Theme::accent(), 0.15));
    newRecordingButton_->setForeground(Theme::accent());
    bar->addTrailing(newRecordingButton_);

    connect(settingsButton_, &PlainButton::clicked, viewModel_, &HomeViewModel::openSettings);
    connect(newRecordingButton_, &PlainButton::clicked, viewModel_, &HomeViewModel::newRecording);
    return bar;
}

QWidget* HomeView::makeEmptyState() {
    auto* page = new QWidget(this);
    page->setObjectName(QStringLiteral("emptyState"));
    auto* column = new QVBoxLayout(page);
    column->setSpacing(16);
    column->addStretch(1);
    column->addWidget(
        new SymbolView(QStringLiteral("film.stack"), 36, Theme::withOpacity(Theme::textSecondary(), 0.5), page), 0,
        Qt::AlignHCenter);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(6);
    texts->addWidget(makeLabel(QStringLiteral("No Recordings"), Fonts::system(15, Fonts::Weight::Medium),
                               Theme::textPrimary(), page),
                     0, Qt::AlignHCenter);
    texts->addWidget(makeLabel(QStringLiteral("Start a new recording to get going."), Fonts::system(12),
                               Theme::textSecondary(), page),
                     0, Qt::AlignHCenter);
    column->addLayout(texts);
    emptyButton_ = makeNewRecordingButton(page);
    emptyButton_->setObjectName(QStringLiteral("emptyNewRecording"));
    emptyButton_->setPadding(QMarginsF(12, 6, 12, 6));
    emptyButton_->setBackground(Theme::accent());
    emptyButton_->setForeground(Theme::background());
    column->addWidget(emptyButton_, 0, Qt::AlignHCenter);
    column->addStretch(1);
    connect(emptyButton_, &PlainButton::clicked, viewModel_, &HomeViewModel::newRecording);
    return page;
}

QWidget* HomeView::makeGridPage() {
    auto* page = new QWidget(this);
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    scrollArea_ = new QScrollArea(page);
    scrollArea_->setObjectName(QStringLiteral("recordingsScroll"));
    scrollArea_->setFrameShape(QFrame::NoFrame);
    scrollArea_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scrollArea_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // Not resizable: relayoutGrid sets the grid's size itself, from its content height.
    scrollArea_->setWidgetResizable(false);
    QPalette palette = scrollArea_->palette();
    palette.setColor(QPalette::Window, Theme::background());
    scrollArea_->setPalette(palette);
    scrollArea_->viewport()->setAutoFillBackground(true);
    scrollArea_->viewport()->setPalette(palette);
    // Created without a parent; setWidget makes the scroll area its parent.
    grid_ = new HomeGridView(viewModel_);
    scrollArea_->setWidget(grid_);
    // Viewport resizes arrive in eventFilter, which re-lays out the grid for the new width.
    scrollArea_->viewport()->installEventFilter(this);
    layout->addWidget(scrollArea_);
    // The fade is a child of the page, not of the scroll area, and is raised so it draws over the
    // scrolling cards.
    fade_ = new BottomFade(page);
    fade_->setObjectName(QStringLiteral("gridFade"));
    fade_->raise();
    return page;
}

bool HomeView::isEmptyStateShown() const { return content_->currentWidget() == emptyState_; }

// With no recordings the empty state shows instead of an empty grid.
void HomeView::showContent() { content_->setCurrentWidget(viewModel_->recordings().empty() ? emptyState_ : gridPage_); }

void HomeView::relayoutGrid() {
    QWidget* viewport = scrollArea_->viewport();
    const int width = viewport->width();
    // As wide as the viewport and at least as tall, so the opaque grid covers the whole viewport
    // even with few cards. For example, a viewport of 800×600 with content 420 high gives a grid
    // of 800×600.
    grid_->resize(width, std::max(grid_->contentHeightFor(width), viewport->height()));
    const QRect port = viewport->geometry();
    // Covers the bottom 32 pixels of the viewport. The +1 is needed because QRect::bottom is one
    // less than top plus height.
    fade_->setGeometry(port.left(), port.bottom() + 1 - int(HomeLayout::kFadeHeight), port.width(),
                       int(HomeLayout::kFadeHeight));
    fade_->raise();
}

void HomeView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // Re-places the bar, because its position depends on this view's size.
    selectionBar_->place(size());
}

void HomeView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), Theme::background());
}

void HomeView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Keys are filtered only while the view is shown.
    installKeyMonitor();
    relayoutGrid();
    selectionBar_->place(size());
    // A card shows at most 180 pixels of height: keep no more than that.
    viewModel_->thumbnails()->setMaxHeight(int(std::ceil(HomeLayout::kThumbnailHeight * devicePixelRatioF())));
    viewModel_->loadThumbnails();
}

void HomeView::hideEvent(QHideEvent* event) {
    // Removed on hide, so key presses on other screens never reach this model.
    removeKeyMonitor();
    QWidget::hideEvent(event);
}

// --- keys

void HomeView::installKeyMonitor() {
    // The flag prevents a second install, and lets removeKeyMonitor and the filter know whether
    // keys are being watched.
    if (keyMonitor_) return;
    qApp->installEventFilter(this);
    keyMonitor_ = true;
}

void HomeView::removeKeyMonitor() {
    if (!keyMonitor_) return;
    qApp->removeEventFilter(this);
    keyMonitor_ = false;
}

// One filter serves both the viewport, for its resizes, and the application, for key presses. A
// key press is swallowed only when the model handled it.
bool HomeView::eventFilter(QObject* watched, QEvent* event) {
    if (watched == scrollArea_->viewport() && event->type() == QEvent::Resize) {
        relayoutGrid();
    } else if (keyMonitor_ && event->type() == QEvent::KeyPress) {
        if (handleKey(watched, static_cast<QKeyEvent*>(event))) return true;
    }
    return QWidget::eventFilter(watched, event);
}

bool HomeView::handleKey(QObject* receiver, QKeyEvent* event) {
    auto* widget = qobject_cast<QWidget*>(receiver);
    // Only keys of this window; an open alert, menu or text field takes its keys.
    if (!widget || widget->window() != window()) return false;
    if (QApplication::activeModalWidget() || QApplication::activePopupWidget()) return false;
    // Both the focus widget and the receiver are checked, so typing into either text field is not
    // taken as a library command.
    if (editsText(QApplication::focusWidget()) || editsText(widget)) return false;
    return viewModel_->handleKeyDown(event->key(), event->modifiers());
}

// --- context menu

void HomeView::showContextMenu(const RecordingItem& item, const QPoint& globalPosition) {
    // Any previous menu closes first, so only one card menu is open at a time. WA_DeleteOnClose
    // frees each menu once it closes.
    if (contextMenu_) contextMenu_->close();
    auto* menu = new DestructiveMenu(this);
    menu->setObjectName(QStringLiteral("cardMenu"));
    menu->setAttribute(Qt::WA_DeleteOnClose);
    QAction* rename =
        menu->addAction(Icon::icon(QStringLiteral("pencil"), Theme::textPrimary()), QStringLiteral("Rename\u2026"));
    QAction* reveal = menu->addAction(Icon::icon(QStringLiteral("folder"), Theme::textPrimary()),
                                      QStringLiteral("Show in File Manager"));
    menu->addSeparator();
    QAction* remove =
        menu->addAction(Icon::icon(QStringLiteral("trash"), Theme::destructive()), QStringLiteral("Delete\u2026"));
    DestructiveMenu::markDestructive(remove);
    // The entries act on this card only, whatever is selected.
    connect(rename, &QAction::triggered, viewModel_, [this, item] { viewModel_->beginRename(item); });
    connect(reveal, &QAction::triggered, viewModel_, [this, item] { viewModel_->revealInFileManager(item); });
    connect(remove, &QAction::triggered, viewModel_, [this, item] { viewModel_->beginDelete(item); });
    contextMenu_ = menu;
    menu->popup(globalPosition);
}

// --- alerts

void HomeView::followDeleteAlert() {
    // Runs on every change of the item to delete. With no item the alert is dismissed, an alert
    // already open is kept, and otherwise a new one is built.
    const auto& item = viewModel_->itemToDelete();
    if (!item) {
        dismiss(deleteAlert_, this);
        return;
    }
    if (deleteAlert_) return;
    QMessageBox* box = makeAlert(this, QStringLiteral("Delete Recording?"), viewModel_->deleteMessage(), "deleteAlert");
    QPushButton* confirm = addCancelAndDeleteButtons(box);
    connect(box, &QMessageBox::buttonClicked, this, [this, confirm](QAbstractButton* button) {
        // Only the Delete button deletes; Cancel, Escape and closing the window do nothing here.
        if (button == confirm) viewModel_->deleteItem();
    });
    connect(box, &QDialog::finished, this, [this, box] {
        // Compared against the box, so a late finished from an older box cannot clear the pointer
        // to a newer one.
        if (deleteAlert_ == box) deleteAlert_ = nullptr;
        box->deleteLater();
        // Clearing the model's item re-enters followDeleteAlert, which finds no item, and dismiss
        // then does nothing because the pointer is already null.
        viewModel_->setItemToDelete(std::nullopt);
    });
    deleteAlert_ = box;
    box->open();
}

void HomeView::followBatchAlert() {
    // Follows the same rules as the delete alert, but for the whole selection and the model's
    // batch flag.
    if (!viewModel_->showBatchDeleteAlert()) {
        dismiss(batchAlert_, this);
        return;
    }
    if (batchAlert_) return;
    QMessageBox* box =
        makeAlert(this, viewModel_->batchDeleteTitle(), viewModel_->batchDeleteMessage(), "batchDeleteAlert");
    QPushButton* confirm = addCancelAndDeleteButtons(box);
    connect(box, &QMessageBox::buttonClicked, this, [this, confirm](QAbstractButton* button) {
        if (button == confirm) viewModel_->deleteSelectedItems();
    });
    connect(box, &QDialog::finished, this, [this, box] {
        if (batchAlert_ == box) batchAlert_ = nullptr;
        box->deleteLater();
        // Resets the flag so the model can ask again, which re-enters followBatchAlert with
        // nothing left to dismiss.
        viewModel_->setShowBatchDeleteAlert(false);
    });
    batchAlert_ = box;
    box->open();
}

void HomeView::followErrorAlert() {
    const auto& message = viewModel_->errorMessage();
    if (!message) {
        dismiss(errorAlert_, this);
        return;
    }
    // A new error replaces the text of the open alert instead of stacking a second box.
    if (errorAlert_) {
        errorAlert_->setInformativeText(errorText(*message));  // only the last error is kept
        return;
    }
    QMessageBox* box = makeAlert(this, QStringLiteral("Error"), errorText(*message), "errorAlert");
    if (auto* body = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel")))
        body->setMinimumWidth(kErrorTextWidth);
    box->addButton(QStringLiteral("OK"), QMessageBox::AcceptRole);
    connect(box, &QDialog::finished, this, [this, box] {
        if (errorAlert_ == box) errorAlert_ = nullptr;
        box->deleteLater();
        // Clearing the message lets the next error open a fresh alert.
        viewModel_->setErrorMessage(std::nullopt);
    });
    errorAlert_ = box;
    box->open();
}

void HomeView::followRenameAlert() {
    if (!viewModel_->itemToRename()) {
        dismiss(renameAlert_, this);
        // The field belongs to the dismissed dialog, so its pointer is cleared together with the
        // alert's.
        renameField_ = nullptr;
        return;
    }
    if (renameAlert_) return;
    auto* dialog = new QDialog(this);
    dialog->setObjectName(QStringLiteral("renameAlert"));
    dialog->setWindowTitle(QStringLiteral("Rename Recording"));
    dialog->setWindowModality(Qt::WindowModal);
    auto* column = new QVBoxLayout(dialog);
    column->setContentsMargins(20, 18, 20, 16);
    column->setSpacing(8);
    column->addWidget(makeLabel(QStringLiteral("Rename Recording"), Fonts::system(13, Fonts::Weight::Semibold),
                                Theme::textPrimary(), dialog));
    column->addWidget(makeLabel(QStringLiteral("Enter a new name for this recording."), Fonts::system(12),
                                Theme::textSecondary(), dialog));
    // Starts from the model's rename text; the renameTextChanged connection keeps it in step
    // afterwards.
    auto* field = new QLineEdit(viewModel_->renameText(), dialog);
    field->setObjectName(QStringLiteral("renameField"));
    field->setPlaceholderText(QStringLiteral("Name"));
    field->setAccessibleName(QStringLiteral("Name"));
    field->setMinimumWidth(280);
    column->addWidget(field);
    // "Cancel" then "Rename": one role for both, so every desktop's button order
    // keeps them as added. Return renames (the default button), Escape cancels.
    auto* buttons = new QDialogButtonBox(dialog);
    QPushButton* cancel = buttons->addButton(QStringLiteral("Cancel"), QDialogButtonBox::ActionRole);
    QPushButton* rename = buttons->addButton(QStringLiteral("Rename"), QDialogButtonBox::ActionRole);
    // Without this, focusing Cancel would make it the default, and Return would cancel instead of
    // renaming.
    cancel->setAutoDefault(false);
    rename->setDefault(true);
    rename->setObjectName(QStringLiteral("renameButton"));
    column->addWidget(buttons);

    // textEdited fires only for user edits and not for setText, so model updates written into the
    // field do not loop back.
    connect(field, &QLineEdit::textEdited, viewModel_, &HomeViewModel::setRenameText);
    connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    connect(rename, &QPushButton::clicked, this, [this, dialog] {
        viewModel_->commitRename();
        // If the commit led to this dialog being dismissed, the pointer no longer matches and
        // accept is skipped.
        if (renameAlert_ == dialog) dialog->accept();
    });
    connect(dialog, &QDialog::finished, this, [this, dialog] {
        if (renameAlert_ == dialog) {
            renameAlert_ = nullptr;
            renameField_ = nullptr;
        }
        dialog->deleteLater();
        // Clearing the model's item re-enters followRenameAlert, which then has only null pointers
        // left to clear.
        viewModel_->setItemToRename(std::nullopt);
    });
    renameAlert_ = dialog;
    renameField_ = field;
    dialog->open();
    // The current name starts selected, so typing replaces it.
    field->selectAll();
    field->setFocus();
}
