#include "recording/countdown_overlay_service.h"

#include "platform/x11/x_compositor.h"
#include "platform/x11_capture/x_capture_sources.h"

CountdownOverlayService::CountdownOverlayService(std::string displayName, QObject* parent)
    : QObject(parent), displayName_(std::move(displayName)) {
    connect(&countdownTimer_, &QTimer::timeout, this, &CountdownOverlayService::tick);
    trackingTimer_.setInterval(kFollowIntervalMs);
    connect(&trackingTimer_, &QTimer::timeout, this, &CountdownOverlayService::followTrackedWindow);
}

CountdownOverlayService::~CountdownOverlayService() { dismiss(); }

void CountdownOverlayService::startWindowCountdown(unsigned long windowID, std::function<void()> completion,
                                                   const QRect& rect) {
    trackedWindowID_ = windowID;
    showCountdown(std::move(completion), rect);
    trackingTimer_.start();
}

void CountdownOverlayService::showCountdown(std::function<void()> completion, const QRect& rect) {
    countdownValue_ = 5;
    emit countdownValueChanged(countdownValue_);
    completion_ = std::move(completion);
    const bool compositing = compositorProbe_ ? compositorProbe_() : hasCompositingManager(displayName_);
    style_ = compositing ? CountdownOverlayStyle::veil : CountdownOverlayStyle::panel;
    panel_ = windowFactory_ ? windowFactory_(countdownValue_, style_) : nullptr;
    if (panel_) {
        panel_->placeOver(rect);
        panel_->showOverlay();
    }
    countdownTimer_.start(tickIntervalMs_);
}

void CountdownOverlayService::tick() {
    if (countdownValue_ < 2) {
        auto completion = std::move(completion_);
        dismiss();
        if (completion) completion();  // may release this service
        return;
    }
    --countdownValue_;
    if (panel_) panel_->showValue(countdownValue_);
    emit countdownValueChanged(countdownValue_);
}

void CountdownOverlayService::followTrackedWindow() {
    if (!trackedWindowID_ || !panel_) return;
    if (!display_) display_ = XDisplay(displayName_);
    if (!display_) return;
    auto frame = describeXWindow(display_.get(), *trackedWindowID_);
    if (!frame) return;  // gone: the overlay stays where it was
    panel_->placeOver(QRect(frame->x, frame->y, frame->width, frame->height));
}

void CountdownOverlayService::dismiss() {
    countdownTimer_.stop();
    trackingTimer_.stop();
    trackedWindowID_.reset();
    completion_ = nullptr;
    if (panel_) {
        panel_->closeOverlay();
        panel_.reset();
    }
}
