/*
 * Defines the recording screen's widgets in one unit: the marked button, the loading state, the
 * keystroke banner, the rolling countdown headline, the countdown state and the in-progress state.
 * Two local helpers are used: centredLabel makes a label and centres its text, and systemGreen
 * reads the theme's success colour for the banner. The state widgets follow the view model through
 * signals. The countdown follows the current overlay service's ticks, and the recording state
 * follows the elapsed time and the stopping flag. The banner fades between prompt and confirmation
 * on an eased value.
 */
#include "recording_ui/recording_contents.h"

#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <cmath>

#include "recording/countdown_overlay_service.h"
#include "recording/input_monitoring_service.h"
#include "recording/recording_view_model.h"
#include "recording_ui/recording_view_geometry.h"
#include "ui/animation.h"
#include "ui/fonts.h"
#include "ui/icon.h"
#include "ui/label.h"
#include "ui/spinner.h"
#include "ui/theme.h"

namespace {

// Centres the text inside the label's own box, in addition to whatever alignment the layout gives
// the label.
QLabel* centredLabel(const QString& text, const QFont& font, const QColor& colour, QWidget* parent) {
    QLabel* label = makeLabel(text, font, colour, parent);
    label->setAlignment(Qt::AlignCenter);
    return label;
}

// The system green of the banner's confirmation.
QColor systemGreen() { return Theme::success(); }

}  // namespace

// ---- MarkedButton ----

MarkedButton::MarkedButton(const QString& text, Mark mark, const QColor& markColour, QWidget* parent)
    : PlainButton(text, parent), mark_(mark), markColour_(markColour) {
    // The same font, padding and corner radius as the Cancel button below, so the buttons of the
    // different states look alike.
    setFont(Fonts::system(13, Fonts::Weight::Semibold));
    setPadding(QMarginsF(20, 10, 20, 10));
    setCornerRadius(8);
}

QSize MarkedButton::sizeHint() const {
    const QFontMetricsF metrics(font());
    const double spacing = mark_ == Mark::circle ? 8 : 6;
    // With a rounded square and 120 px of text the width is 20 + 10 + 6 + 120 + 20 = 176 px.
    return {static_cast<int>(std::ceil(20 + 10 + spacing + metrics.horizontalAdvance(text()) + 20)),
            static_cast<int>(std::ceil(10 + std::max(10.0, metrics.height()) + 10))};
}

void MarkedButton::paintLabel(QPainter& painter, const QRectF& rect, const QColor& colour) {
    const QFontMetricsF metrics(font());
    // The square gets a 6 px gap and the circle 8; this value must match sizeHint, or the painted
    // text would outgrow the size asked for.
    const double spacing = mark_ == Mark::circle ? 8 : 6;
    const double width = 10 + spacing + metrics.horizontalAdvance(text());
    const double left = rect.center().x() - width / 2;
    // The mark is 10×10 and vertically centred, its top 5 px above the rect's middle.
    const QRectF markRect(left, rect.center().y() - 5, 10, 10);
    // save and restore hand the painter back to PlainButton as it came, since antialiasing, pen,
    // brush and font all change here.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(isEnabled() ? markColour_ : Theme::withOpacity(markColour_, 0.4));
    if (mark_ == Mark::circle) painter.drawEllipse(markRect);
    else painter.drawRoundedRect(markRect, 2, 2);
    painter.setFont(font());
    painter.setPen(colour);
    painter.drawText(QRectF(markRect.right() + spacing, rect.top(), width, rect.height()),
                     Qt::AlignLeft | Qt::AlignVCenter, text());
    painter.restore();
}

// ---- LoadingContent ----

LoadingContent::LoadingContent(QWidget* parent) : QWidget(parent) {
    // Equal stretches on both sides keep the spinner and caption centred as a pair.
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    layout->addStretch(1);
    auto* spinner = new Spinner(Spinner::Look::spokes, 20, this);
    layout->addWidget(spinner, 0, Qt::AlignHCenter);
    layout->addWidget(centredLabel(tr("Loading sources..."), Fonts::system(12), Theme::textSecondary(), this), 0,
                      Qt::AlignHCenter);
    layout->addStretch(1);
}

// ---- KeystrokeBanner ----

KeystrokeBanner::KeystrokeBanner(InputMonitoringService& inputMonitoring, QWidget* parent)
    : QWidget(parent), inputMonitoring_(inputMonitoring) {
    openSettings_ = new PlainButton(tr("Open Settings"), this);
    openSettings_->setFont(Fonts::system(11, Fonts::Weight::Medium));
    openSettings_->setForeground(Theme::accent());
    // applyLook casts the button's graphics effect back to this type without checking.
    openSettings_->setGraphicsEffect(new QGraphicsOpacityEffect(openSettings_));
    connect(openSettings_, &QAbstractButton::clicked, this, [this] { inputMonitoring_.openInputMonitoringSettings(); });
    look_ = new EaseAnimation(Ease::Curve::EaseInOut, 0.3, 0, this);
    // Each animation step reruns applyLook, which both fades the button and repaints the banner.
    connect(look_, &ValueAnimation::valueChanged, this, &KeystrokeBanner::applyLook);
    setMaximumWidth(400);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    applyLook();
}

QSize KeystrokeBanner::sizeHint() const {
    const QFontMetricsF metrics(Fonts::system(11, Fonts::Weight::Medium));
    // Always asks for the 400 px maximum, with 8 px of padding around a row at least 16 px high.
    return {400, static_cast<int>(std::ceil(8 + std::max(metrics.height(), 16.0) + 8))};
}

double KeystrokeBanner::confirmationOpacity() const { return look_->value(); }

void KeystrokeBanner::setConfirmation(bool showPermissionGranted) {
    confirmation_ = showPermissionGranted;
    look_->animateTo(confirmation_ ? 1.0 : 0.0);
    // Runs at once too, so the button's visibility is right before the first animation step.
    applyLook();
}

void KeystrokeBanner::applyLook() {
    // "Open Settings" belongs to the prompt and fades with it.
    const double prompt = 1 - look_->value();
    // Example: while turning to the confirmation, a value of 0.4 gives prompt 0.6 and the button
    // shows at 60 %; at 1 it hides. Turning back shows it at once.
    openSettings_->setVisible(!confirmation_ || prompt > 0);
    auto* fade = static_cast<QGraphicsOpacityEffect*>(openSettings_->graphicsEffect());
    fade->setOpacity(prompt);
    // At a full prompt the effect is off and the button paints directly.
    fade->setEnabled(prompt < 1);
    update();
}

void KeystrokeBanner::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    const QSize hint = openSettings_->sizeHint();
    openSettings_->setGeometry(width() - 12 - hint.width(), (height() - hint.height()) / 2, hint.width(),
                               hint.height());
}

void KeystrokeBanner::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The half-pixel inset makes the 1 px pen land on pixel centres.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Theme::surface());
    painter.drawRoundedRect(box, 7, 7);
    const double confirmation = look_->value();
    // The outline blends from the border colour at 0 to 30 % green at 1; halfway gives an even mix
    // of the two.
    const QColor outline = Animations::mix(Theme::border(), Theme::withOpacity(systemGreen(), 0.3), confirmation);
    painter.setPen(QPen(outline, 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(box, 7, 7);

    // Symbol and text, 12 px in from the left, 8 px between them; the two
    // contents cross-fade while the banner changes.
    const QRectF symbol(12, (height() - 12) / 2.0, 12, 12);
    // Each half paints only while it has some opacity, so at rest exactly one of them is drawn.
    if (confirmation > 0) {
        painter.setOpacity(confirmation);
        const QRectF textBox(12 + 12 + 8, 0, width() - 32 - 12, height());
        Icon::paint(painter, symbol, QStringLiteral("checkmark.circle.fill"), systemGreen());
        painter.setFont(Fonts::system(11, Fonts::Weight::Medium));
        painter.setPen(Theme::textPrimary());
        painter.drawText(textBox, Qt::AlignLeft | Qt::AlignVCenter, tr("Keystroke capture enabled"));
    }
    if (confirmation < 1) {
        painter.setOpacity(1 - confirmation);
        // The prompt's text is narrowed by the button's width plus an 8 px gap. A 360 px banner
        // with an 80 px button leaves 360 − 44 − 88 = 228 px before eliding.
        const QRectF textBox(12 + 12 + 8, 0, width() - 32 - 12 - (openSettings_->width() + 8), height());
        Icon::paint(painter, symbol, QStringLiteral("keyboard"), Theme::accent());
        painter.setFont(Fonts::system(11));
        painter.setPen(Theme::textSecondary());
        const QString text =
            QFontMetricsF(painter.font())
                .elidedText(tr("Enable Input Monitoring to capture keystrokes"), Qt::ElideRight, textBox.width());
        painter.drawText(textBox, Qt::AlignLeft | Qt::AlignVCenter, text);
    }
}

// ---- CountdownHeadline ----

namespace {

QFont headlineFont() { return Fonts::monospaced(28, Fonts::Weight::UltraLight); }

}  // namespace

CountdownHeadline::CountdownHeadline(QWidget* parent) : QWidget(parent) {
    roll_ = new EaseAnimation(Ease::Curve::EaseInOut, 0.3, 0, this);
    // Starting at rest at 1 lets the first number stand alone.
    roll_->setValue(1);
    connect(roll_, &ValueAnimation::valueChanged, this, qOverload<>(&QWidget::update));
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void CountdownHeadline::setNumber(int number, bool animated) {
    // The same number does nothing, so repeated ticks of one value do not replay the roll.
    if (number == number_) return;
    previous_ = number_;
    number_ = number;
    // An animated change starts at 0 with the previous number fully shown; otherwise it starts at
    // 1 with only the new number.
    roll_->setValue(animated ? 0 : 1);
    roll_->animateTo(1);
    // The text's width changes with the digit count, as from 10 to 9, so the layout is asked to
    // measure again.
    updateGeometry();
    update();
}

QString CountdownHeadline::text() const { return tr("Starting in %1...").arg(number_); }

double CountdownHeadline::numberTransition() const { return roll_->value(); }

QSize CountdownHeadline::sizeHint() const {
    const QFontMetricsF metrics(headlineFont());
    return {static_cast<int>(std::ceil(metrics.horizontalAdvance(text()))) + 2,
            static_cast<int>(std::ceil(metrics.height()))};
}

void CountdownHeadline::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setClipRect(rect());
    painter.setFont(headlineFont());
    painter.setPen(Theme::textPrimary());
    const QFontMetricsF metrics(painter.font());
    // The words around the number, split where "%1" stands in the translated text.
    const QString pattern = tr("Starting in %1...");
    const qsizetype at = pattern.indexOf(QStringLiteral("%1"));
    // Without %1 in a translation, the whole string counts as the words before the number and
    // nothing follows it.
    const QString before = at < 0 ? pattern : pattern.left(at);
    const QString after = at < 0 ? QString() : pattern.mid(at + 2);
    const QString now = QString::number(number_);
    const double left = (width() - metrics.horizontalAdvance(before + now + after)) / 2;
    const double baseline = (height() - metrics.height()) / 2 + metrics.ascent();
    painter.drawText(QPointF(left, baseline), before);
    const double numberLeft = left + metrics.horizontalAdvance(before);
    // The words after are placed at the new number's width and keep still during the roll.
    painter.drawText(QPointF(numberLeft + metrics.horizontalAdvance(now), baseline), after);
    const double t = roll_->value();
    // 0.6 of a line: a 34 px line gives 20.4 px of travel.
    const double travel = 0.6 * metrics.height();
    if (t < 1) {
        painter.setOpacity(1 - t);
        // The old number moves up by t × travel while fading; the new one starts one travel below
        // and rises as it fades in.
        painter.drawText(QPointF(numberLeft, baseline - t * travel), QString::number(previous_));
    }
    painter.setOpacity(t);
    painter.drawText(QPointF(numberLeft, baseline + (1 - t) * travel), now);
}

// ---- CountdownContent ----

CountdownContent::CountdownContent(RecordingViewModel& viewModel, QWidget* parent)
    : QWidget(parent), viewModel_(viewModel) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(20);
    layout->addStretch(1);
    // The headline comes first, so the caption and Cancel sit under it.
    headline_ = new CountdownHeadline(this);
    layout->addWidget(headline_, 0, Qt::AlignHCenter);
    layout->addWidget(
        centredLabel(tr("Get ready"), Fonts::system(12, Fonts::Weight::Medium), Theme::textSecondary(), this), 0,
        Qt::AlignHCenter);
    cancel_ = new PlainButton(tr("Cancel"), this);
    cancel_->setFont(Fonts::system(13, Fonts::Weight::Semibold));
    cancel_->setPadding(QMarginsF(20, 10, 20, 10));
    cancel_->setBackground(Theme::surfaceRaised());
    cancel_->setForeground(Theme::textPrimary());
    cancel_->setCornerRadius(8);
    cancel_->setBorder(Theme::border(), 1);
    layout->addWidget(cancel_, 0, Qt::AlignHCenter);
    layout->addSpacing(40);
    connect(cancel_, &QAbstractButton::clicked, this, [this] { viewModel_.cancelCountdown(); });
    // Follows again whenever the view model swaps its overlay service; the call at the end covers
    // the service present at construction.
    connect(&viewModel_, &RecordingViewModel::countdownOverlayServiceChanged, this, &CountdownContent::followOverlay);
    followOverlay();
}

QString CountdownContent::headline() const { return headline_->text(); }

void CountdownContent::followOverlay() {
    // Removes every connection from the old service to this widget, so its ticks stop reaching the
    // headline.
    if (overlay_) disconnect(overlay_, nullptr, this, nullptr);
    overlay_ = viewModel_.countdownOverlayService();
    // A new countdown (or none) shows its number at once; its ticks roll.
    auto show = [this](bool animated) { headline_->setNumber(overlay_ ? overlay_->countdownValue() : 0, animated); };
    // The connection is tied to this widget as its context, so Qt drops it when either the widget
    // or the service is destroyed.
    if (overlay_) connect(overlay_, &CountdownOverlayService::countdownValueChanged, this, [show] { show(true); });
    // With no service the headline shows 0.
    show(false);
}

// ---- RecordingContent ----

namespace {

class PulsingDot : public QWidget {
public:
    PulsingDot(PulseAnimation* pulse, QWidget* parent) : QWidget(parent), pulse_(pulse) {
        setFixedSize(8, 8);
        // Repaints at each pulse step; the dot has no timer of its own.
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
    // Starts at 0 seconds and is set from the view model at the end of the constructor.
    elapsed_ = centredLabel(RecordingGeometry::formatElapsed(0), Fonts::monospaced(52, Fonts::Weight::UltraLight),
                            Theme::textPrimary(), this);
    layout->addWidget(elapsed_, 0, Qt::AlignHCenter);

    auto* status = new QWidget(this);
    auto* statusRow = new QHBoxLayout(status);
    statusRow->setContentsMargins(0, 0, 0, 0);
    statusRow->setSpacing(6);
    // Owned by this widget and shared with the dot; starting and stopping follow showEvent and
    // hideEvent.
    pulse_ = new PulseAnimation(1.0, 0.3, 0.8, Ease::Curve::EaseInOut, this);
    dot_ = new PulsingDot(pulse_, status);
    statusRow->addWidget(dot_, 0, Qt::AlignVCenter);
    statusRow->addWidget(
        centredLabel(tr("Recording"), Fonts::system(12, Fonts::Weight::Medium), Theme::textSecondary(), status));
    layout->addWidget(status, 0, Qt::AlignHCenter);

    // A rounded-square mark in the destructive colour, on a 12 % tint with a 25 % border.
    stop_ = new MarkedButton(tr("Stop Recording"), MarkedButton::Mark::roundedSquare, Theme::destructive(), this);
    stop_->setBackground(Theme::withOpacity(Theme::destructive(), 0.12));
    stop_->setForeground(Theme::destructive());
    stop_->setBorder(Theme::withOpacity(Theme::destructive(), 0.25), 1);
    layout->addWidget(stop_, 0, Qt::AlignHCenter);
    layout->addSpacing(40);

    connect(stop_, &QAbstractButton::clicked, this, &RecordingContent::stopRequested);
    // Each elapsed update replaces the label's text through formatElapsed.
    connect(&viewModel_, &RecordingViewModel::elapsedTimeChanged, this,
            [this](double seconds) { elapsed_->setText(RecordingGeometry::formatElapsed(seconds)); });
    // While the view model is stopping, the button is disabled, so further clicks are ignored and
    // its mark dims to 40 %.
    connect(&viewModel_, &RecordingViewModel::isStoppingChanged, this,
            [this](bool stopping) { stop_->setEnabled(!stopping); });
    elapsed_->setText(RecordingGeometry::formatElapsed(viewModel_.elapsedTime()));
}

QString RecordingContent::elapsedText() const { return elapsed_->text(); }
double RecordingContent::pulseOpacity() const { return pulse_->value(); }

void RecordingContent::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // The pulse runs only while this state is visible.
    pulse_->start();
}

void RecordingContent::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    pulse_->stop();
}
