/*
 * Builds the countdown state of the recording screen: a rolling CountdownHeadline, a "Get ready"
 * caption and a Cancel button, stacked in a column. Cancel goes straight to the view model's
 * cancelCountdown. The headline's number comes from whichever CountdownOverlayService the view
 * model currently exposes. followOverlay subscribes again each time that service changes, so only
 * the current service's ticks reach the headline.
 */
#include "recording_ui/countdown_content.h"

#include <QLabel>
#include <QVBoxLayout>

#include "recording/countdown_overlay_service.h"
#include "recording/recording_view_model.h"
#include "recording_ui/countdown_headline.h"
#include "ui/fonts.h"
#include "ui/label.h"
#include "ui/plain_button.h"
#include "ui/theme.h"

CountdownContent::CountdownContent(RecordingViewModel& viewModel, QWidget* parent)
    : QWidget(parent), viewModel_(viewModel) {
    // A stretch above and a fixed 40 px below push the whole group to the bottom of the available
    // height instead of centring it.
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(20);
    layout->addStretch(1);
    headline_ = new CountdownHeadline(this);
    layout->addWidget(headline_, 0, Qt::AlignHCenter);
    layout->addWidget(
        makeCentredLabel(tr("Get ready"), Fonts::system(12, Fonts::Weight::Medium), Theme::textSecondary(), this), 0,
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
    connect(&viewModel_, &RecordingViewModel::countdownOverlayServiceChanged, this, &CountdownContent::followOverlay);
    followOverlay();
}

QString CountdownContent::headline() const { return headline_->text(); }

void CountdownContent::followOverlay() {
    // Drops every connection from the old service to this widget, so a replaced countdown can no
    // longer move the headline; the QPointer makes this skip a service that is already destroyed.
    if (overlay_) disconnect(overlay_, nullptr, this, nullptr);
    overlay_ = viewModel_.countdownOverlayService();
    // A new countdown (or none) shows its number at once; its ticks roll.
    auto show = [this](bool animated) { headline_->setNumber(overlay_ ? overlay_->countdownValue() : 0, animated); };
    // Only ticks of the new service roll; the immediate call below sets its starting number
    // without animation.
    if (overlay_) connect(overlay_, &CountdownOverlayService::countdownValueChanged, this, [show] { show(true); });
    show(false);
}
