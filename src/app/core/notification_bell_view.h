// NotificationBellView: the bell in the library's header. A red dot pulses on it while
// an entry of this version is unread; a press opens the "what's new" popover under it
// (marking everything read) or closes it again. The library screen makes one and owns
// it; the NotificationViewModel outlives it.
#pragma once

#include <QPointer>
#include <QWidget>

class NotificationViewModel;
class PulseAnimation;
class QLabel;

// The popover's content: one row per entry, or "No notifications".
class NotificationPopover : public QWidget {
    Q_OBJECT

public:
    static constexpr int kWidth = 260;

    explicit NotificationPopover(const NotificationViewModel& model, QWidget* parent = nullptr);

signals:
    void hidden();

protected:
    void paintEvent(QPaintEvent* event) override;
    void hideEvent(QHideEvent* event) override;
};

class NotificationBellView : public QWidget {
    Q_OBJECT

public:
    static constexpr int kSize = 28;

    explicit NotificationBellView(NotificationViewModel* model, QWidget* parent = nullptr);
    ~NotificationBellView() override;

    bool showPopover() const { return popover_ != nullptr; }
    NotificationPopover* popover() const { return popover_; }
    bool isDotShown() const;
    // 1 or 0.4 while the dot pulses; 1 before.
    double dotOpacity() const;
    bool isPulsing() const;

    // What a press does: opens the popover (marking all read) or closes it.
    void togglePopover();


protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    void openPopover();
    void closePopover();
    void updateDot();

    NotificationViewModel* model_;
    QPointer<NotificationPopover> popover_;
    PulseAnimation* pulse_;
    bool pressClosedPopover_ = false;   // the press that closed the popover opens nothing
};
