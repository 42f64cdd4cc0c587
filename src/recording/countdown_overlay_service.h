// CountdownOverlayService: the five-second countdown shown over the display or
// window about to be recorded. It owns the overlay window and its timers: one
// tick a second counts 5, 4, 3, 2, 1 and then calls the completion; for a window
// a second timer keeps the overlay on the window while it moves. The recording
// controller makes one per countdown and drops it when the countdown ends or is
// cancelled. Rectangles are X root-window pixels, origin top-left. The overlay
// veils the whole area while a compositing manager runs; without one it is a
// small panel centred on the area. The window comes from the factory the screens
// give (see CountdownOverlayWindow); without one the countdown runs unseen. Main
// thread only.
#pragma once

#include <QObject>
#include <QRect>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/x11/x_display.h"
#include "recording/countdown_overlay_window.h"

class CountdownOverlayService : public QObject {
    Q_OBJECT
    Q_PROPERTY(int countdownValue READ countdownValue NOTIFY countdownValueChanged)
public:
    static constexpr int kTickIntervalMs = 1000;
    static constexpr int kFollowIntervalMs = 33;

    // `displayName`: the X display whose windows a window countdown follows
    // ($DISPLAY when empty).
    explicit CountdownOverlayService(std::string displayName = {}, QObject* parent = nullptr);
    ~CountdownOverlayService() override;

    // As showCountdown, and the overlay follows window `windowID`.
    void startWindowCountdown(unsigned long windowID, std::function<void()> completion, const QRect& rect);
    // Shows the overlay over `rect` and starts the ticks; `completion` runs once,
    // after the overlay has closed, one tick after 1 was shown.
    void showCountdown(std::function<void()> completion, const QRect& rect);
    // Moves the overlay onto the tracked window's current frame; nothing when
    // the window is gone.
    void followTrackedWindow();
    // Stops both timers, forgets the window and closes the overlay; the
    // completion is not called.
    void dismiss();

    int countdownValue() const { return countdownValue_; }
    // The window shown now; null before a show, after the end and without a factory.
    CountdownOverlayWindow* panel() const { return panel_.get(); }
    std::optional<unsigned long> trackedWindowID() const { return trackedWindowID_; }

    // The tick interval (tests shorten it); set before showing.
    void setTickInterval(int ms) { tickIntervalMs_ = ms; }
    // What makes the window of each show; set before showing.
    void setWindowFactory(CountdownOverlayWindowFactory factory) { windowFactory_ = std::move(factory); }
    // Answers whether a compositing manager runs, asked once per show; by
    // default the display's _NET_WM_CM_S<screen> owner. Tests replace it.
    void setCompositorProbe(std::function<bool()> probe) { compositorProbe_ = std::move(probe); }

signals:
    void countdownValueChanged(int value);

private:
    void tick();

    std::string displayName_;
    XDisplay display_;  // opened on the first follow
    CountdownOverlayWindowFactory windowFactory_;
    std::unique_ptr<CountdownOverlayWindow> panel_;
    QTimer countdownTimer_;
    QTimer trackingTimer_;
    std::optional<unsigned long> trackedWindowID_;
    std::function<void()> completion_;
    std::function<bool()> compositorProbe_;
    CountdownOverlayStyle style_ = CountdownOverlayStyle::veil;
    int countdownValue_ = 5;
    int tickIntervalMs_ = kTickIntervalMs;
};
