// The one-line banner about key capture: the prompt with "Open Settings", or the
// green confirmation, inside its rounded container (at most 400 px wide). A
// change between the two fades one out and the other in while the outline turns
// (ease-in-out, 0.3 s).
// Owned by RecordingView, which decides when it shows; main thread.
#pragma once

#include <QWidget>

#include "ui/plain_button.h"

class EaseAnimation;
class InputMonitoringService;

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
