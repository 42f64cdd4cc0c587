// The recording screen's state contents that are not the source picker or the
// control bar: the loading indicator, the keystroke banner, the countdown
// content and the in-progress content, with the small painted pieces they share
// (a spinner, a button with a painted mark before its text). Each reads the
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

// A spinning progress indicator of `diameter` px in one colour (still while
// animations are off).
class Spinner : public QWidget {
    Q_OBJECT
public:
    explicit Spinner(double diameter, QWidget* parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void timerEvent(QTimerEvent* event) override;

private:
    double diameter_;
    int phase_ = 0;
    int timer_ = 0;
};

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
// green confirmation, inside its rounded container (at most 400 px wide).
class KeystrokeBanner : public QWidget {
    Q_OBJECT
public:
    explicit KeystrokeBanner(InputMonitoringService& inputMonitoring, QWidget* parent = nullptr);
    void setConfirmation(bool showPermissionGranted);
    bool isConfirmation() const { return confirmation_; }
    PlainButton* openSettingsButton() const { return openSettings_; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    InputMonitoringService& inputMonitoring_;
    PlainButton* openSettings_;
    bool confirmation_ = false;
    EaseAnimation* outline_;  // 0: border, 1: green
};

// "Starting in N..." with the overlay's seconds left, "Get ready" and Cancel.
class CountdownContent : public QWidget {
    Q_OBJECT
public:
    explicit CountdownContent(RecordingViewModel& viewModel, QWidget* parent = nullptr);
    QString headline() const;
    PlainButton* cancelButton() const { return cancel_; }

private:
    void followOverlay();

    RecordingViewModel& viewModel_;
    QPointer<CountdownOverlayService> overlay_;
    QLabel* headline_;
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
