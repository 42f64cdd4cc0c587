// NotificationBellView: the bell in the library's header. A red dot pulses on it
// while an entry of this version is unread; a press opens the "what's new" popover
// centred under it (marking everything read) or closes it again. The library screen
// makes one and owns it; the NotificationViewModel outlives it.
#pragma once

#include <QPointer>
#include <QPolygonF>
#include <QWidget>

class NotificationViewModel;
class PulseAnimation;
class QLabel;

// The popover: one row per entry, or "No notifications", on a 260-px panel with an
// arrow on its top edge that points at the bell.
class NotificationPopover : public QWidget {
    Q_OBJECT

public:
    static constexpr int kWidth = 260;
    static constexpr int kArrowHeight = 7;
    static constexpr int kArrowWidth = 14;

    explicit NotificationPopover(const NotificationViewModel& model, QWidget* parent = nullptr);

    // The x of the arrow's tip, kept clear of the panel's corners.
    int arrowX() const { return arrowX_; }
    void setArrowX(int x);
    // The panel under the arrow.
    QRect panelRect() const { return rect().adjusted(0, kArrowHeight, 0, 0); }

signals:
    void hidden();

protected:
    void paintEvent(QPaintEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QPolygonF arrow() const;
    void updateMask();

    int arrowX_ = kWidth / 2;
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
    bool pressClosedPopover_ = false;  // the press that closed the popover opens nothing
};
