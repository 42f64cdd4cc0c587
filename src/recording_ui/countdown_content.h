// "Starting in N..." with the overlay's seconds left, "Get ready" and Cancel.
// One of the recording screen's states; owned by RecordingView, main thread.
#pragma once

#include <QPointer>
#include <QWidget>

#include "ui/plain_button.h"

class CountdownHeadline;
class CountdownOverlayService;
class RecordingViewModel;

class CountdownContent : public QWidget {
    Q_OBJECT
public:
    explicit CountdownContent(RecordingViewModel& viewModel, QWidget* parent = nullptr);
    QString headline() const;
    CountdownHeadline* headlineView() const { return headline_; }
    PlainButton* cancelButton() const { return cancel_; }

private:
    void followOverlay();

    RecordingViewModel& viewModel_;
    QPointer<CountdownOverlayService> overlay_;
    CountdownHeadline* headline_;
    PlainButton* cancel_;
};
