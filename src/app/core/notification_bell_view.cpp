#include "app/core/notification_bell_view.h"

#include <algorithm>

#include <QDesktopServices>
#include <QGuiApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QRegion>
#include <QScreen>
#include <QTimer>
#include <QCursor>
#include <QVBoxLayout>

#include "app/core/notification_view_model.h"
#include "app/core/url_opener.h"
#include "ui/animation.h"
#include "ui/cursor_modifier.h"
#include "ui/fonts.h"
#include "ui/icon.h"
#include "ui/label.h"
#include "ui/plain_button.h"
#include "ui/theme.h"

namespace {

QLabel* textLabel(const QString& text, const QFont& font, const QColor& colour, QWidget* parent) {
    QLabel* label = makeLabel(text, font, colour, parent);
    label->setTextFormat(Qt::PlainText);  // entry texts are shown verbatim
    label->setWordWrap(true);
    return label;
}

// At most three lines of `text` at `width`, the last one ending in an ellipsis when cut.
QString firstLines(const QString& text, const QFont& font, int width, int maxLines) {
    const QFontMetrics metrics(font);
    QStringList lines;
    QString rest = text;
    while (!rest.isEmpty() && lines.size() < maxLines) {
        if (lines.size() == maxLines - 1) {
            lines << metrics.elidedText(rest, Qt::ElideRight, width);
            break;
        }
        int cut = rest.size();
        while (cut > 0 && metrics.horizontalAdvance(rest.left(cut)) > width) {
            const int space = rest.lastIndexOf(QLatin1Char(' '), cut - 1);
            cut = space > 0 ? space : cut - 1;
        }
        if (cut <= 0) cut = 1;
        lines << rest.left(cut);
        rest = rest.mid(cut).trimmed();
    }
    return lines.join(QLatin1Char('\n'));
}

}  // namespace

// --- NotificationPopover

NotificationPopover::NotificationPopover(const NotificationViewModel& model, QWidget* parent)
    : QWidget(parent, Qt::Popup | Qt::FramelessWindowHint) {
    setObjectName(QStringLiteral("notificationPopover"));
    setAttribute(Qt::WA_DeleteOnClose);
    setFixedWidth(kWidth);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, kArrowHeight, 0, 0);
    column->setSpacing(0);
    if (model.currentNotifications().empty()) {
        auto* none = textLabel(QStringLiteral("No notifications"), Fonts::system(12), Theme::textSecondary(), this);
        none->setObjectName(QStringLiteral("noNotifications"));
        none->setWordWrap(false);
        auto* padded = new QVBoxLayout;
        padded->setContentsMargins(16, 16, 16, 16);
        padded->addWidget(none);
        column->addLayout(padded);
    }
    for (const NotificationItem& item : model.currentNotifications()) {
        auto* row = new QWidget(this);
        row->setObjectName(item.id);
        auto* lines = new QVBoxLayout(row);
        lines->setContentsMargins(12, 12, 12, 12);
        lines->setSpacing(6);
        lines->addWidget(textLabel(item.title, Fonts::system(12, Fonts::Weight::Semibold), Theme::textPrimary(), row));
        const QFont bodyFont = Fonts::system(11);
        auto* body = textLabel(firstLines(item.body, bodyFont, kWidth - 24, 3), bodyFont, Theme::textSecondary(), row);
        body->setToolTip(item.body);
        lines->addWidget(body);
        if (item.url.isValid() && !item.url.isEmpty()) {
            auto* link = new PlainButton(QStringLiteral("Read more →"), row);
            link->setObjectName(QStringLiteral("readMore"));
            link->setFont(Fonts::system(11, Fonts::Weight::Medium));
            link->setForeground(Theme::accent());
            const QUrl url = item.url;
            connect(link, &PlainButton::clicked, link, [url] { openExternalUrl(url); });
            lines->addWidget(link, 0, Qt::AlignLeft);
        }
        column->addWidget(row);
    }
    adjustSize();
}

void NotificationPopover::setArrowX(int x) {
    const int margin = kArrowWidth / 2 + 6;
    arrowX_ = std::clamp(x, margin, std::max(margin, width() - margin));
    updateMask();
    update();
}

QPolygonF NotificationPopover::arrow() const {
    const double half = kArrowWidth / 2.0;
    // Its base reaches into the panel, so that the outline runs round both as one.
    return QPolygonF({QPointF(arrowX_ - half, kArrowHeight + 2), QPointF(arrowX_ + 0.5, 0.5),
                      QPointF(arrowX_ + 1 + half, kArrowHeight + 2)});
}

void NotificationPopover::updateMask() {
    // A popup is a window of its own: the corners beside the arrow are cut away
    // rather than painted, which needs no compositor.
    QRegion shape(panelRect());
    shape += QRegion(arrow().toPolygon());
    setMask(shape);
}

void NotificationPopover::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    updateMask();
}

void NotificationPopover::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath outline;
    outline.addRect(QRectF(panelRect()).adjusted(0.5, 0.5, -0.5, -0.5));
    QPainterPath tip;
    tip.addPolygon(arrow());
    tip.closeSubpath();
    outline = outline.united(tip);
    painter.fillPath(outline, Theme::surface());
    painter.strokePath(outline, QPen(Theme::border(), 1));
}

void NotificationPopover::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    emit hidden();
}

// --- NotificationBellView

NotificationBellView::NotificationBellView(NotificationViewModel* model, QWidget* parent)
    : QWidget(parent), model_(model) {
    setObjectName(QStringLiteral("notificationBell"));
    // The 28 px frame, with room for the dot that sticks out 2 px right and 1 px up.
    setFixedSize(kSize + 2, kSize + 1);
    setFocusPolicy(Qt::NoFocus);
    CursorModifier::apply(this, CursorModifier::pointingHand);
    pulse_ = new PulseAnimation(1.0, 0.4, 1.0, Ease::Curve::EaseInOut, this);
    connect(pulse_, &PulseAnimation::valueChanged, this, qOverload<>(&QWidget::update));
    connect(model_, &NotificationViewModel::hasUnreadChanged, this, &NotificationBellView::updateDot);
    updateDot();
}

NotificationBellView::~NotificationBellView() {
    if (popover_) delete popover_.data();
}

bool NotificationBellView::isDotShown() const { return model_->hasUnread(); }
double NotificationBellView::dotOpacity() const { return pulse_->isRunning() ? pulse_->value() : 1.0; }
bool NotificationBellView::isPulsing() const { return pulse_->isRunning(); }

void NotificationBellView::updateDot() {
    // The dot starts pulsing when it first shows and pulses while it stays.
    if (model_->hasUnread() && !pulse_->isRunning()) pulse_->start();
    if (!model_->hasUnread()) pulse_->stop();
    update();
}

void NotificationBellView::togglePopover() {
    if (popover_) closePopover();
    else openPopover();
}

void NotificationBellView::openPopover() {
    popover_ = new NotificationPopover(*model_, this);
    connect(popover_, &NotificationPopover::hidden, this, [this] {
        // Closed by the system (a click elsewhere) or by the bell: nothing is marked. A
        // press on the bell that closed it (Qt may pass that press on to the bell) must
        // not open it again.
        if ((QGuiApplication::mouseButtons() & Qt::LeftButton) && rect().contains(mapFromGlobal(QCursor::pos()))) {
            pressClosedPopover_ = true;
            QTimer::singleShot(0, this, [this] { pressClosedPopover_ = false; });
        }
        if (popover_) popover_->deleteLater();
        popover_ = nullptr;
        update();
    });
    // Centred under the bell with its arrow's tip just below it, kept on the screen;
    // the arrow keeps pointing at the bell.
    const QPoint tip = mapToGlobal(QPoint(kSize / 2, height() + 2));
    QPoint topLeft(tip.x() - NotificationPopover::kWidth / 2, tip.y());
    if (const QScreen* screen = this->screen()) {
        const QRect area = screen->availableGeometry();
        topLeft.setX(
            std::clamp(topLeft.x(), area.left(), std::max(area.left(), area.right() - NotificationPopover::kWidth)));
    }
    popover_->move(topLeft);
    popover_->setArrowX(tip.x() - topLeft.x());
    popover_->show();
    model_->markAllAsRead();
    update();
}

void NotificationBellView::closePopover() {
    if (popover_) popover_->close();
}

void NotificationBellView::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    if (pressClosedPopover_) {
        pressClosedPopover_ = false;
        return;
    }
    togglePopover();
}

void NotificationBellView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF frame(0, 1, kSize, kSize);
    Icon::paint(painter, QRectF(frame.center().x() - 6.5, frame.center().y() - 6.5, 13, 13),
                QStringLiteral("bell.fill"), Theme::textSecondary());
    if (model_->hasUnread()) {
        // 7 px at the top-trailing corner, moved 2 px right and 1 px up.
        const QRectF dot(frame.right() - 7 + 2, frame.top() - 1, 7, 7);
        painter.setOpacity(dotOpacity());
        painter.setPen(Qt::NoPen);
        painter.setBrush(Theme::destructive());
        painter.drawEllipse(dot);
    }
}
