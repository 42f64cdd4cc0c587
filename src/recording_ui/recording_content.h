// The elapsed time, the pulsing dot with "Recording", and Stop Recording.
// One of the recording screen's states; owned by RecordingView, main thread.
#pragma once

#include <QWidget>

#include <optional>

#include "ui/plain_button.h"

class PulseAnimation;
class QLabel;
class RecordingViewModel;

class RecordingContent : public QWidget {
    Q_OBJECT
public:
    explicit RecordingContent(RecordingViewModel& viewModel, QWidget* parent = nullptr);
    QString elapsedText() const;
    PlainButton* stopButton() const { return stop_; }
    double pulseOpacity() const;

signals:
    // Stop Recording was clicked. `pressTime`: the X server time of the pointer
    // press that made the click, when the window system delivered it; none for a
    // click from the keyboard or a synthetic one.
    void stopRequested(std::optional<unsigned long> pressTime);

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    RecordingViewModel& viewModel_;
    QLabel* elapsed_;
    QWidget* dot_;
    PulseAnimation* pulse_;
    PlainButton* stop_;
    std::optional<unsigned long> stopPressTime_;  // of the press a click of Stop would end
};
