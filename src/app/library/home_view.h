// HomeView: the library screen, shown while the window's mode is home. A header
// ("Library", the what's-new bell, settings, "New Recording"), the grid of cards in
// a scroll area or the empty state, the selection bar, the context menu of a card,
// and the four alerts (window-modal, opened with open()). It owns its
// HomeViewModel; both go with the screen. While shown it watches the application's
// key presses for Ctrl+A, Backspace/Delete and Escape.
#pragma once

#include <QDialog>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QWidget>

#include "app/core/app_environment.h"
#include "app/core/recording_item.h"
#include "ui/destructive_menu.h"

class HomeGridView;
class HomeSelectionBar;
class HomeViewModel;
class NotificationBellView;
class PlainButton;
class QScrollArea;
class QStackedWidget;

class HomeView : public QWidget {
    Q_OBJECT

public:
    explicit HomeView(const AppEnvironment& env, QWidget* parent = nullptr);
    // `viewModel` is made by the caller (tests give a picture maker of their own).
    HomeView(const AppEnvironment& env, HomeViewModel* viewModel, QWidget* parent = nullptr);
    ~HomeView() override;

    HomeViewModel* viewModel() const { return viewModel_; }
    HomeGridView* grid() const { return grid_; }
    QScrollArea* scrollArea() const { return scrollArea_; }
    HomeSelectionBar* selectionBar() const { return selectionBar_; }
    PlainButton* settingsButton() const { return settingsButton_; }
    PlainButton* newRecordingButton() const { return newRecordingButton_; }
    PlainButton* emptyStateButton() const { return emptyButton_; }
    bool isEmptyStateShown() const;

    // The open alerts and menu, or null.
    QMessageBox* deleteAlert() const { return deleteAlert_; }
    QDialog* renameAlert() const { return renameAlert_; }
    QLineEdit* renameField() const { return renameField_; }
    QMessageBox* errorAlert() const { return errorAlert_; }
    QMessageBox* batchDeleteAlert() const { return batchAlert_; }
    QMenu* contextMenu() const { return contextMenu_; }

    // Opens a card's context menu at a global position.
    void showContextMenu(const RecordingItem& item, const QPoint& globalPosition);

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* makeHeader();
    QWidget* makeEmptyState();
    QWidget* makeGridPage();
    void relayoutGrid();
    void showContent();
    bool handleKey(QObject* receiver, QKeyEvent* event);
    void installKeyMonitor();
    void removeKeyMonitor();

    void followDeleteAlert();
    void followRenameAlert();
    void followErrorAlert();
    void followBatchAlert();

    AppEnvironment env_;
    HomeViewModel* viewModel_;
    NotificationBellView* bell_ = nullptr;
    PlainButton* settingsButton_ = nullptr;
    PlainButton* newRecordingButton_ = nullptr;
    PlainButton* emptyButton_ = nullptr;
    QStackedWidget* content_ = nullptr;
    QWidget* emptyState_ = nullptr;
    QWidget* gridPage_ = nullptr;
    QScrollArea* scrollArea_ = nullptr;
    HomeGridView* grid_ = nullptr;
    QWidget* fade_ = nullptr;
    HomeSelectionBar* selectionBar_ = nullptr;
    bool keyMonitor_ = false;

    QPointer<QMessageBox> deleteAlert_;
    QPointer<QDialog> renameAlert_;
    QPointer<QLineEdit> renameField_;
    QPointer<QMessageBox> errorAlert_;
    QPointer<QMessageBox> batchAlert_;
    QPointer<QMenu> contextMenu_;
};
