/*
 * Builds the editor's bar of two hand-placed groups, a transport group (frame steps, play, current
 * and total timecode) and an action group (cut, cancel cut, reset, keyframe, export), with no
 * layout on the bar itself. setState stores a TransportState, and apply pushes it into the
 * controls and then calls placeGroups. placeGroups measures the labelled buttons, asks
 * placeTransportBarGroups where the transport goes and whether the actions must drop their text,
 * switches the buttons to that mode and sets both groups' geometry. Layout requests, font, style
 * and screen changes, and resizes all run placeGroups again.
 */
#include "editor/transport_bar.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <utility>

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>

#include "editor/cut_marking_button.h"
#include "editor/format_timecode.h"
#include "ui/fonts.h"
#include "ui/label.h"
#include "ui/plain_button.h"
#include "ui/theme.h"

// A step before the start lands on 0. A NaN target fails the `< 0` test but is caught by the
// isfinite check, so it also gives 0.
double stepBackwardTarget(double currentTime) {
    const double target = currentTime - TransportBar::kFrameStep;
    return target < 0 || !std::isfinite(target) ? 0 : target;
}

// A step past the end, or a non-finite one, lands on the duration, and never below 0 even when the
// duration is negative.
double stepForwardTarget(double currentTime, double duration) {
    const double target = currentTime + TransportBar::kFrameStep;
    if (!std::isfinite(target)) return std::max(duration, 0.0);
    return target > duration ? std::max(duration, 0.0) : target;
}

// Centres the transport in the bar unless that would bring it within kGroupGap of the
// right-aligned actions. For a 1000 bar, a 300 transport and 400 of actions, centring gives 350
// and beside gives 300 − edge − gap, and the smaller one wins. Full actions are tried first, then
// compact ones.
TransportBarPlacement placeTransportBarGroups(int barWidth, int transportWidth, int actionsWidth,
                                              int compactActionsWidth) {
    constexpr int edge = TransportBarPlacement::kEdgeMargin;
    const auto transportXBeside = [&](int actions) {
        const int actionsX = barWidth - edge - actions;
        return std::min((barWidth - transportWidth) / 2, actionsX - TransportBarPlacement::kGroupGap - transportWidth);
    };
    if (const int x = transportXBeside(actionsWidth); x >= edge) return {x, false};
    if (const int x = transportXBeside(compactActionsWidth); x >= edge) return {x, true};
    return {edge, true};  // narrower than the editor lets the bar get
}

namespace {

// These spacings must match the ones setCompactActions gives the action layout, because
// actionsWidth predicts the group's width with them.
constexpr int kActionSpacing = 10;
constexpr int kCompactActionSpacing = 6;

// The emphasised button (play) gets full-strength text on a raised background; the others get 70 %
// opacity on transparent.
PlainButton* transportButton(const QString& symbol, double size, bool emphasised, QWidget* parent) {
    auto* button = new PlainButton(parent);
    button->setSymbol(symbol, size);
    button->setFixedFrame(QSizeF(30, 26));
    button->setCornerRadius(5);
    button->setForeground(emphasised ? Theme::textPrimary() : Theme::withOpacity(Theme::textPrimary(), 0.7));
    button->setBackground(emphasised ? Theme::surfaceRaised() : QColor(Qt::transparent));
    return button;
}

QLabel* timeLabel(QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setFont(Fonts::monospacedDigits(13, Fonts::Weight::Medium));
    return label;
}

// A symbol-and-text button. Its text is later cleared and restored by setCompactActions, and its
// widths are measured by measureLabelledActions.
PlainButton* actionButton(const QString& symbol, double symbolSize, const QString& text, const QColor& foreground,
                          const QColor& background, QWidget* parent) {
    auto* button = new PlainButton(text, parent);
    button->setSymbol(symbol, symbolSize);
    button->setSpacing(5);
    button->setFont(Fonts::system(12, Fonts::Weight::Semibold));
    button->setPadding(QMarginsF(10, 5, 10, 5));
    button->setCornerRadius(6);
    button->setForeground(foreground);
    button->setBackground(background);
    return button;
}

}  // namespace

// Each group is a child widget with its own horizontal layout. The bar positions the two groups
// itself in placeGroups, so setMinimumWidth(0) lets the bar shrink below their size.
TransportBar::TransportBar(QWidget* parent) : QWidget(parent) {
    setFixedHeight(kHeight);
    setMinimumWidth(0);

    transport_ = new QWidget(this);
    auto* transport = new QHBoxLayout(transport_);
    transport->setContentsMargins(0, 0, 0, 0);
    transport->setSpacing(14);
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(2);
    stepBack_ = transportButton(QStringLiteral("backward.frame.fill"), 11, false, transport_);
    play_ = transportButton(QStringLiteral("play.fill"), 14, true, transport_);
    stepForward_ = transportButton(QStringLiteral("forward.frame.fill"), 11, false, transport_);
    buttons->addWidget(stepBack_);
    buttons->addWidget(play_);
    buttons->addWidget(stepForward_);
    transport->addLayout(buttons);
    auto* time = new QHBoxLayout;
    time->setSpacing(0);
    current_ = timeLabel(transport_);
    separator_ = timeLabel(transport_);
    separator_->setText(QStringLiteral(" / "));
    total_ = timeLabel(transport_);
    setTextColour(current_, Theme::textPrimary());
    setTextColour(separator_, Theme::textSecondary());
    time->addWidget(current_);
    time->addWidget(separator_);
    time->addWidget(total_);
    transport->addLayout(time);

    actions_ = new QWidget(this);
    auto* actions = new QHBoxLayout(actions_);
    actions->setContentsMargins(0, 0, 0, 0);
    actions->setSpacing(kActionSpacing);
    cut_ = new CutMarkingButton(actions_);
    cancelCut_ = new PlainButton(actions_);
    cancelCut_->setSymbol(QStringLiteral("xmark"), 10);
    cancelCut_->setFixedFrame(QSizeF(24, 24));
    cancelCut_->setForeground(Theme::textSecondary());
    cancelCut_->setToolTip(tr("Cancel cut (Esc)"));
    reset_ = new PlainButton(actions_);
    reset_->setSymbol(QStringLiteral("arrow.uturn.backward"), 11);
    reset_->setFixedFrame(QSizeF(28, 28));
    reset_->setForeground(Theme::textSecondary());
    reset_->setToolTip(tr("Reset all trims & cuts"));
    // Each label is kept apart from the button so that compact mode can clear the text and later
    // restore it, and so that both widths can be measured.
    keyframeAction_.text = tr("Keyframe");
    exportAction_.text = tr("Export");
    keyframe_ = actionButton(QStringLiteral("plus"), 11, keyframeAction_.text, Theme::accent(),
                             Theme::withOpacity(Theme::accent(), 0.15), actions_);
    export_ = actionButton(QStringLiteral("square.and.arrow.up"), 11, exportAction_.text, Theme::background(),
                           Theme::textPrimary(), actions_);
    actions->addWidget(cut_);
    actions->addWidget(cancelCut_);
    actions->addWidget(reset_);
    actions->addWidget(keyframe_);
    actions->addWidget(export_);

    // The step buttons do not move the playhead themselves. They emit a seek to a target computed
    // from the last state set.
    connect(stepBack_, &QAbstractButton::clicked, this,
            [this] { emit seekRequested(stepBackwardTarget(state_.currentTime)); });
    connect(stepForward_, &QAbstractButton::clicked, this,
            [this] { emit seekRequested(stepForwardTarget(state_.currentTime, state_.duration)); });
    connect(play_, &QAbstractButton::clicked, this, &TransportBar::togglePlaybackRequested);
    connect(cut_, &QAbstractButton::clicked, this, &TransportBar::toggleCutMarkingRequested);
    // The cut button's width changes while its marking look animates, so its group is resized and
    // both groups are placed again.
    connect(cut_, &CutMarkingButton::lookChanged, this, [this] {
        actions_->adjustSize();
        placeGroups();
    });
    connect(cancelCut_, &QAbstractButton::clicked, this, &TransportBar::cancelCutMarkingRequested);
    connect(reset_, &QAbstractButton::clicked, this, &TransportBar::resetTrimRequested);
    connect(keyframe_, &QAbstractButton::clicked, this, &TransportBar::addKeyframeRequested);
    connect(export_, &QAbstractButton::clicked, this, &TransportBar::exportRequested);
    // Gives the controls their initial texts and places the groups before the first state arrives.
    apply();
}

// An unchanged state returns early, so repeated updates cost no relayout.
void TransportBar::setState(const TransportState& state) {
    if (state == state_) return;
    state_ = state;
    apply();
}

QString TransportBar::currentText() const { return current_->text(); }
QString TransportBar::totalText() const { return total_->text(); }
bool TransportBar::isTotalAccented() const { return isTrimmed(state_.trimState); }

// The total shows the effective (trimmed) duration in the accent colour when trimmed. Cancel is
// shown only while marking a cut, and reset only when trimmed and not marking. The groups are
// resized before placing so their size hints are current.
void TransportBar::apply() {
    const bool trimmed = isTrimmed(state_.trimState);
    play_->setSymbol(state_.isPlaying ? QStringLiteral("pause.fill") : QStringLiteral("play.fill"), 14);
    current_->setText(formatTimecode(state_.currentTime));
    total_->setText(formatTimecode(trimmed ? state_.effectiveDuration : state_.duration));
    setTextColour(total_, trimmed ? Theme::withOpacity(Theme::accent(), 0.7) : Theme::textSecondary());

    const bool marking = state_.isMarkingCut;
    cut_->setMarking(marking);
    showCutToolTip();
    cancelCut_->setVisible(marking);
    reset_->setVisible(trimmed && !marking);
    actions_->adjustSize();
    transport_->adjustSize();
    placeGroups();
    update();
}

void TransportBar::placeGroups() {
    measureLabelledActions();
    const QSize t = transport_->sizeHint();
    // The compact actions are as narrow as they get: the cut button too drops its
    // text. It keeps the text where the compact actions have room for it once the
    // marking look has eased in (so that it does not show for the ease's start only).
    const double look = cut_->markingLook();
    // The first pass decides whether Keyframe and Export drop their text. It compares the widths
    // with everything labelled against the widths with everything compact.
    TransportBarPlacement placement =
        placeTransportBarGroups(width(), t.width(), actionsWidth(false, false, look), actionsWidth(true, true, look));
    bool isCutCompact = placement.isCompact;
    // Only in compact mode does a second pass decide the cut button's text. With Keyframe and
    // Export already compact, it compares the cut labelled against the cut bare. The transport
    // position is then recomputed for the width actually used.
    if (placement.isCompact) {
        // While marking, the check uses the finished look (1) rather than the current step of the
        // ease, so the decision holds for the whole animation.
        const double eased = cut_->isMarking() ? 1 : look;
        isCutCompact = placeTransportBarGroups(width(), t.width(), actionsWidth(true, false, eased),
                                               actionsWidth(true, true, eased))
                           .isCompact;
        const int compact = actionsWidth(true, isCutCompact, look);
        placement.transportX = placeTransportBarGroups(width(), t.width(), compact, compact).transportX;
    }
    setCompactActions(placement.isCompact, isCutCompact);
    transport_->setGeometry(placement.transportX, (height() - t.height()) / 2, t.width(), t.height());
    const int a = actionsWidth(placement.isCompact, isCutCompact, look);
    const int aHeight = actions_->sizeHint().height();
    // The actions are right-aligned, kEdgeMargin from the edge, and both groups are centred
    // vertically.
    actions_->setGeometry(width() - TransportBarPlacement::kEdgeMargin - a, (height() - aHeight) / 2, a, aHeight);
}

// Widths are cached per font and DPI. A button is measured again only if it was never measured
// (full still 0) or its font or DPI changed.
void TransportBar::measureLabelledActions() {
    for (auto [button, action] : {std::pair(keyframe_, &keyframeAction_), std::pair(export_, &exportAction_)}) {
        const QFont font = button->font();
        const int dpi = button->logicalDpiX();
        if (action->full > 0 && action->font == font && action->dpi == dpi) continue;
        // The button measures itself with the text and without, then shows what it
        // showed before. (The changes post the bar a layout request, which finds
        // this font measured.)
        const QString shown = button->text();
        button->setText(action->text);
        action->full = button->sizeHint().width();
        button->setText(QString());
        action->compact = button->sizeHint().width();
        button->setText(shown);
        action->font = font;
        action->dpi = dpi;
    }
}

// Computes the group's width for any mode without changing the buttons, using cached widths for
// Keyframe and Export and the cut's hint at the given look. Hidden controls count for nothing.
// Three visible controls of 80, 70 and 60 in compact mode give 210 + 2 × 6 = 222.
int TransportBar::actionsWidth(bool compact, bool isCutCompact, double cutLook) const {
    int total = 0;
    int count = 0;
    for (const QWidget* control : std::initializer_list<const QWidget*>{cut_, cancelCut_, reset_, keyframe_, export_}) {
        if (control->isHidden()) continue;
        if (control == keyframe_) total += compact ? keyframeAction_.compact : keyframeAction_.full;
        else if (control == export_) total += compact ? exportAction_.compact : exportAction_.full;
        else if (control == cut_) total += cut_->sizeHintAt(cutLook, isCutCompact).width();
        else total += control->sizeHint().width();
        ++count;
    }
    return total + std::max(0, count - 1) * (compact ? kCompactActionSpacing : kActionSpacing);
}

void TransportBar::setCompactActions(bool compact, bool isCutCompact) {
    // The texts set below post layout requests that call placeGroups again. The early return makes
    // that second call change nothing.
    if (compact == isCompact_ && isCutCompact == isCutCompact_) return;
    isCompact_ = compact;
    isCutCompact_ = isCutCompact;
    // Bare symbols keep their names as tooltips.
    keyframe_->setText(compact ? QString() : keyframeAction_.text);
    keyframe_->setToolTip(compact ? keyframeAction_.text : QString());
    export_->setText(compact ? QString() : exportAction_.text);
    export_->setToolTip(compact ? exportAction_.text : QString());
    cut_->setCompact(isCutCompact);
    showCutToolTip();
    actions_->layout()->setSpacing(compact ? kCompactActionSpacing : kActionSpacing);
}

// The tooltip depends on both the marking state and the cut's compact mode, so it is refreshed by
// apply and by setCompactActions.
void TransportBar::showCutToolTip() {
    if (!state_.isMarkingCut) cut_->setToolTip(tr("Start cut at playhead (Ctrl+B)"));
    // The bare marking symbol keeps its name as its tooltip, as Keyframe and Export do.
    else if (isCutCompact_) cut_->setToolTip(CutMarkingButton::markingText());
    else cut_->setToolTip(tr("Finish cut at playhead (Ctrl+B)"));
}

// The base class handles the event first, and its result is returned unchanged. Placing the groups
// is an extra step after it.
bool TransportBar::event(QEvent* event) {
    const bool handled = QWidget::event(event);
    // The groups' sizes follow their controls' (a control's new size posts the bar
    // a layout request: the bar has no layout, it places its groups itself), the
    // fonts the controls take from the bar and the application, the style and the
    // screen.
    switch (event->type()) {
    case QEvent::LayoutRequest:
    case QEvent::FontChange:
    case QEvent::StyleChange:
    case QEvent::ScreenChangeInternal: placeGroups(); break;
    default: break;
    }
    return handled;
}

// A new bar width can change both the transport's position and the compact mode.
void TransportBar::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    placeGroups();
}

// Fills the bar with the surface colour and draws a 1 px border line along its top edge.
void TransportBar::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), Theme::surface());
    painter.fillRect(QRect(0, 0, width(), 1), Theme::border());
}
