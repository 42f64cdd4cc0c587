// The elapsed time, the pulsing dot with "Recording", and Stop Recording.
// One of the recording screen's states; owned by RecordingView, main thread.
#pragma once

#include <QWidget>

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
    void stopRequested();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    RecordingViewModel& viewModel_;
    QLabel* elapsed_;
    QWidget* dot_;
    PulseAnimation* pulse_;
    PlainButton* stop_;
};
