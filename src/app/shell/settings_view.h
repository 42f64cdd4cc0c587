// SettingsView: the settings panel (420 × 380) laid over the current screen. STORAGE
// shows the recordings folder (a button reveals it in the file manager) and its total
// size, computed on Qt's pool each time the panel is made; ABOUT shows the version and
// build. The walk stops when the panel goes and reports only to a panel still there.
#pragma once

#include <atomic>
#include <memory>

#include <QWidget>

#include "ui/plain_button.h"

class AppViewModel;
class QLabel;
class QScrollArea;

// The folder button: the folder symbol and the path on one line, shortened in the middle
// when it does not fit.
class PathButton : public PlainButton {
    Q_OBJECT

public:
    explicit PathButton(const QString& path, QWidget* parent = nullptr);
    // The text as drawn at the current width.
    QString displayedText() const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintLabel(QPainter& painter, const QRectF& rect, const QColor& colour) override;

private:
    QString elidedFor(double width) const;
};

class SettingsView : public QWidget {
    Q_OBJECT

public:
    static constexpr int kWidth = 420;
    static constexpr int kHeight = 380;

    explicit SettingsView(AppViewModel* appViewModel, QWidget* parent = nullptr);
    ~SettingsView() override;

    QString storageSizeText() const { return storageSizeText_; }
    // The compiled-in short version and build number ("1.0" and "1" when missing).
    static QString appVersion();
    static QString buildNumber();

    PlainButton* closeButton() const { return closeButton_; }
    PathButton* revealButton() const { return revealButton_; }
    QScrollArea* body() const { return body_; }

    // Opens the recordings folder in the file manager; a missing folder does nothing.
    void revealRecordingsFolder();

signals:
    void storageSizeTextChanged(const QString& text);

protected:
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void startSizeComputation();

    AppViewModel* appViewModel_;
    QString storageSizeText_ = QStringLiteral("Calculating...");
    QLabel* sizeValue_ = nullptr;
    PlainButton* closeButton_ = nullptr;
    PathButton* revealButton_ = nullptr;
    QScrollArea* body_ = nullptr;
    bool sizeStarted_ = false;
    std::shared_ptr<std::atomic<bool>> stopWalk_ = std::make_shared<std::atomic<bool>>(false);
};
