/*
 * Builds the in-progress recording state: the elapsed time in large monospaced digits, a pulsing
 * red dot beside "Recording", and a Stop Recording button. The view model drives the time label
 * and disables Stop while a stop is under way. An event filter on the button remembers the
 * window-system time of the pointer press behind a click, and stopRequested hands it out, so each
 * press time is reported at most once. The pulse runs only while the widget is shown.
 */
#include "recording_ui/recording_content.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

#include <utility>

#include "recording/recording_view_model.h"
#include "recording_ui/marked_button.h"
#include "recording_ui/recording_view_geometry.h"
#include "ui/animation.h"
#include "ui/fonts.h"
#include "ui/label.h"
#include "ui/theme.h"

namespace {

class PulsingDot : public QWidget {
public:
    // The dot shares the content's pulse instead of owning one, and repaints at each step with the
    // pulse's value as the red's opacity.
    PulsingDot(PulseAnimation* pulse, QWidget* parent) : QWidget(parent), pulse_(pulse) {
        setFixedSize(8, 8);
        connect(pulse_, &PulseAnimation::valueChanged, this, qOverload<>(&QWidget::update));
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(Theme::withOpacity(Theme::destructive(), pulse_->value()));
        painter.drawEllipse(QRectF(0, 0, 8, 8));
    }

private:
    PulseAnimation* pulse_;
};

}  // namespace

RecordingContent::RecordingContent(RecordingViewModel& viewModel, QWidget* parent)
    : QWidget(parent), viewModel_(viewModel) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(20);
    layout->addStretch(1);
    elapsed_ = makeCentredLabel(RecordingGeometry::formatElapsed(0), Fonts::monospaced(52, Fonts::Weight::UltraLight),
                                Theme::textPrimary(), this);
    layout->addWidget(elapsed_, 0, Qt::AlignHCenter);

    auto* status = new QWidget(this);
    auto* statusRow = new QHBoxLayout(status);
    statusRow->setContentsMargins(0, 0, 0, 0);
    statusRow->setSpacing(6);
    // Owned by the content; showEvent starts it and hideEvent stops it, so it does not tick while
    // the state is hidden.
    pulse_ = new PulseAnimation(1.0, 0.3, 0.8, Ease::Curve::EaseInOut, this);
    dot_ = new PulsingDot(pulse_, status);
    statusRow->addWidget(dot_, 0, Qt::AlignVCenter);
    statusRow->addWidget(
        makeCentredLabel(tr("Recording"), Fonts::system(12, Fonts::Weight::Medium), Theme::textSecondary(), status));
    layout->addWidget(status, 0, Qt::AlignHCenter);

    stop_ = new MarkedButton(tr("Stop Recording"), MarkedButton::Mark::roundedSquare, Theme::destructive(), this);
    stop_->setBackground(Theme::withOpacity(Theme::destructive(), 0.12));
    stop_->setForeground(Theme::destructive());
    stop_->setBorder(Theme::withOpacity(Theme::destructive(), 0.25), 1);
    layout->addWidget(stop_, 0, Qt::AlignHCenter);
    layout->addSpacing(40);

    // The filter sees events before the button handles them, so the press time is stored before
    // any click it leads to is emitted.
    stop_->installEventFilter(this);
    // std::exchange hands out the stored time and clears it in one step, so a later click without
    // a new press reports none.
    connect(stop_, &QAbstractButton::clicked, this,
            [this] { emit stopRequested(std::exchange(stopPressTime_, std::nullopt)); });
    connect(&viewModel_, &RecordingViewModel::elapsedTimeChanged, this,
            [this](double seconds) { elapsed_->setText(RecordingGeometry::formatElapsed(seconds)); });
    connect(&viewModel_, &RecordingViewModel::isStoppingChanged, this,
            [this](bool stopping) { stop_->setEnabled(!stopping); });
    // The label starts at the view model's current time rather than 0, in case time has already
    // been counted.
    elapsed_->setText(RecordingGeometry::formatElapsed(viewModel_.elapsedTime()));
}

bool RecordingContent::eventFilter(QObject* watched, QEvent* event) {
    if (watched != stop_) return QWidget::eventFilter(watched, event);
    // Seen before the button acts on them: a click is emitted on the release.
    if (event->type() == QEvent::MouseButtonPress) {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        // Only the window system's own events carry the server's time.
        if (mouse->button() == Qt::LeftButton) {
            // A press of any other button leaves the stored time as it was.
            stopPressTime_ = event->spontaneous() ? std::optional<unsigned long>(mouse->timestamp()) : std::nullopt;
        }
    } else if (event->type() == QEvent::MouseButtonRelease) {
        // Released off the button: no click follows, and a later one is not this press's.
        if (!stop_->rect().contains(static_cast<QMouseEvent*>(event)->position().toPoint())) stopPressTime_.reset();
    } else if (event->type() == QEvent::KeyPress) {
        stopPressTime_.reset();  // a click from the keyboard has no press of the pointer
    }
    // Returning false lets every event through to the button, so watching never changes how the
    // button behaves.
    return false;
}

QString RecordingContent::elapsedText() const { return elapsed_->text(); }
double RecordingContent::pulseOpacity() const { return pulse_->value(); }

void RecordingContent::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    pulse_->start();
}

void RecordingContent::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    pulse_->stop();
}
