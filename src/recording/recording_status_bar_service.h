// RecordingStatusBarService: the tray item shown while a recording runs. It
// shows a red record symbol and the elapsed time (" mm:ss", in the tooltip and
// painted into the icon, since most trays show icons only), updated every
// second; a click on it calls back its owner, which stops the recording. Owned
// by the application's root view model for one recording; main thread only.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

#include <QIcon>
#include <QObject>
#include <QString>
#include <QSystemTrayIcon>
#include <QTimer>

class RecordingStatusBarService : public QObject {
    Q_OBJECT

public:
    using Clock = std::chrono::system_clock;

    explicit RecordingStatusBarService(QObject* parent = nullptr);
    ~RecordingStatusBarService() override;

    // Shows the item and starts the 1 s title update. Returns whether a tray
    // exists to show it in; without one nothing is shown (the title still
    // updates) and the recording screen's own Stop button is the way to stop.
    bool start(Clock::time_point startDate, std::function<void()> onStop);
    // Sets the title from the start date; run by the timer.
    void updateTitle();
    // Removes the item and forgets the callback and the start date.
    void stop();

    // " mm:ss" of whole elapsed seconds; minutes are not wrapped into hours. A time
    // that clockTime reads as zero shows " 00:00".
    static QString titleForElapsed(double seconds);

    QString title() const { return title_; }
    bool isShown() const { return statusItem_ != nullptr && statusItem_->isVisible(); }
    // The icon as the tray shows it: the record symbol with the title painted in.
    QIcon icon() const { return icon_; }

public slots:
    // The item's action: calls onStop when set.
    void stopRecording();

private:
    void setTitle(const QString& title);

    std::unique_ptr<QSystemTrayIcon> statusItem_;
    std::unique_ptr<QTimer> timer_;
    std::optional<Clock::time_point> startDate_;
    std::function<void()> onStop_;
    QString title_;
    QIcon icon_;
};
