// The recording screen's state contents that are not the source picker or the
// control bar: the loading indicator, the keystroke banner, the countdown
// content and the in-progress content, with the small painted piece they share
// (a button with a painted mark before its text). Each reads the
// recording controller or the screen's flags and forwards what the user does.
#pragma once

#include <QPointer>
#include <QWidget>

#include "ui/plain_button.h"

class CountdownOverlayService;
class EaseAnimation;
class InputMonitoringService;
class PulseAnimation;
class QLabel;
class RecordingViewModel;

// A plain button with a small painted mark (a circle or a rounded square)
// before its text: Record and Stop Recording.
class MarkedButton : public PlainButton {
    Q_OBJECT
public:
    enum class Mark { circle, roundedSquare };
    MarkedButton(const QString& text, Mark mark, const QColor& markColour, QWidget* parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintLabel(QPainter& painter, const QRectF& rect, const QColor& colour) override;

private:
    Mark mark_;
    QColor markColour_;
};

// "Loading sources..." under a spinner, centred.
class LoadingContent : public QWidget {
    Q_OBJECT
public:
    explicit LoadingContent(QWidget* parent = nullptr);
};

// The one-line banner about key capture: the prompt with "Open Settings", or the
// green confirmation, inside its rounded container (at most 400 px wide). A
// change between the two fades one out and the other in while the outline turns
// (ease-in-out, 0.3 s).
class KeystrokeBanner : public QWidget {
    Q_OBJECT
public:
    explicit KeystrokeBanner(InputMonitoringService& inputMonitoring, QWidget* parent = nullptr);
    void setConfirmation(bool showPermissionGranted);
    bool isConfirmation() const { return confirmation_; }
    // 0 while the prompt shows alone … 1 while the confirmation does.
    double confirmationOpacity() const;
    PlainButton* openSettingsButton() const { return openSettings_; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void applyLook();

    InputMonitoringService& inputMonitoring_;
    PlainButton* openSettings_;
    bool confirmation_ = false;
    EaseAnimation* look_;  // 0: prompt, border outline; 1: confirmation, green outline
};

// "Starting in N...": a change of N rolls the old number up and out and the new
// one up and in, fading (ease-in-out, 0.3 s); the words stand still.
class CountdownHeadline : public QWidget {
    Q_OBJECT
public:
    explicit CountdownHeadline(QWidget* parent = nullptr);
    // Shows `number`, rolling from the one before when `animated`.
    void setNumber(int number, bool animated = true);
    int number() const { return number_; }
    QString text() const;
    // 0 when the number has just changed … 1 once the new one stands alone.
    double numberTransition() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int number_ = 0;
    int previous_ = 0;
    EaseAnimation* roll_;
};

// "Starting in N..." with the overlay's seconds left, "Get ready" and Cancel.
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

// The elapsed time, the pulsing dot with "Recording", and Stop Recording.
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
