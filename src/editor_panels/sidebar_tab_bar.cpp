#include "editor_panels/sidebar_tab_bar.h"

#include <algorithm>
#include <cmath>

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include "ui/animation.h"
#include "ui/cursor_modifier.h"
#include "ui/fonts.h"
#include "ui/icon.h"
#include "ui/theme.h"

namespace {
constexpr double kOuterPadX = 12;
constexpr double kOuterPadY = 10;
constexpr double kWellPadding = 3;
constexpr double kButtonSpacing = 2;
constexpr double kIconSize = 13;
constexpr double kIconTop = 6;
constexpr double kTitleGap = 2;
constexpr double kBadgeSize = 5;
}  // namespace

SidebarTabBar::SidebarTabBar(SidebarTab selected, QWidget* parent) : QWidget(parent), selected_(selected) {
    setFocusPolicy(Qt::NoFocus);
    setFixedHeight(kHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    highlight_ = new SpringAnimation(0.25, 0.9, 0, this);
    highlight_->setValue(sidebarTabIndex(selected));
    connect(highlight_, &ValueAnimation::valueChanged, this, qOverload<>(&QWidget::update));
    cursorAreas_ = new HoverCursorAreas(this);
    updateCursorAreas();
}

void SidebarTabBar::setSelectedTab(SidebarTab tab) {
    if (tab == selected_) return;
    selected_ = tab;
    highlight_->animateTo(sidebarTabIndex(tab));
    update();
}

void SidebarTabBar::setShowsBadge(bool shown) {
    if (shown == badge_) return;
    badge_ = shown;
    update();
}

QRectF SidebarTabBar::wellRect() const {
    return QRectF(kOuterPadX, kOuterPadY, std::max(0.0, width() - 2 * kOuterPadX), kHeight - 2 * kOuterPadY);
}

QRectF SidebarTabBar::buttonRect(SidebarTab tab) const {
    const QRectF inner = wellRect().adjusted(kWellPadding, kWellPadding, -kWellPadding, -kWellPadding);
    const int n = int(kSidebarTabs.size());
    const double w = std::max(0.0, (inner.width() - kButtonSpacing * (n - 1)) / n);
    return QRectF(inner.left() + sidebarTabIndex(tab) * (w + kButtonSpacing), inner.top(), w, inner.height());
}

QRectF SidebarTabBar::highlightRect() const {
    const QRectF first = buttonRect(kSidebarTabs.front().tab);
    return first.translated(highlight_->value() * (first.width() + kButtonSpacing), 0);
}

QRectF SidebarTabBar::iconRect(SidebarTab tab) const {
    const QRectF b = buttonRect(tab);
    return QRectF(b.center().x() - kIconSize / 2, b.top() + kIconTop, kIconSize, kIconSize);
}

QRectF SidebarTabBar::badgeRect() const {
    const QRectF icon = iconRect(SidebarTab::zoom);
    return QRectF(icon.right() - kBadgeSize + 3, icon.top() - 1, kBadgeSize, kBadgeSize);
}

int SidebarTabBar::buttonAt(const QPointF& position) const {
    for (int i = 0; i < int(kSidebarTabs.size()); ++i)
        if (buttonRect(kSidebarTabs[i].tab).contains(position)) return i;
    return -1;
}

void SidebarTabBar::updateCursorAreas() {
    std::vector<HoverCursorAreas::Area> areas;
    for (const auto& info : kSidebarTabs) areas.emplace_back(buttonRect(info.tab), CursorModifier::pointingHand);
    cursorAreas_->setAreas(std::move(areas));
}

void SidebarTabBar::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    updateCursorAreas();
}

void SidebarTabBar::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);

    const QRectF well = wellRect();
    QPainterPath wellPath;
    wellPath.addRoundedRect(well, 10, 10);
    p.fillPath(wellPath, Theme::background());

    // The highlight slides between buttons; each label takes the selected look in
    // proportion to how much of the highlight covers it.
    QPainterPath highlight;
    highlight.addRoundedRect(highlightRect(), 7, 7);
    p.fillPath(highlight, Theme::withOpacity(Theme::accent(), 0.10));

    for (int i = 0; i < int(kSidebarTabs.size()); ++i) {
        const SidebarTabInfo& info = kSidebarTabs[i];
        const bool selected = info.tab == selected_;
        const double cover = std::clamp(1.0 - std::abs(highlight_->value() - i), 0.0, 1.0);
        const QColor colour = Animations::mix(Theme::textSecondary(), Theme::accent(), cover);
        const QRectF button = buttonRect(info.tab);
        const QRectF icon = iconRect(info.tab);
        Icon::paint(p, icon, QString::fromUtf8(info.symbol.data(), int(info.symbol.size())), colour);
        QFont font = Fonts::system(9, selected ? Fonts::Weight::Bold : Fonts::Weight::Medium);
        p.setFont(font);
        p.setPen(colour);
        const QRectF title(button.left(), icon.bottom() + kTitleGap, button.width(),
                           button.bottom() - 6 - icon.bottom() - kTitleGap);
        p.drawText(title, Qt::AlignHCenter | Qt::AlignVCenter,
                   QString::fromUtf8(info.title.data(), int(info.title.size())));
        if (info.tab == SidebarTab::zoom && badge_) {
            p.setPen(Qt::NoPen);
            p.setBrush(Theme::accent());
            p.drawEllipse(badgeRect());
        }
    }

    QPainterPath outline;
    outline.addRoundedRect(well.adjusted(0.5, 0.5, -0.5, -0.5), 9.5, 9.5);
    p.strokePath(outline, QPen(Theme::border(), 1));
}

void SidebarTabBar::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
    pressed_ = buttonAt(event->position());
}

void SidebarTabBar::mouseReleaseEvent(QMouseEvent* event) {
    const int pressed = pressed_;
    pressed_ = -1;
    if (event->button() != Qt::LeftButton || pressed < 0) return QWidget::mouseReleaseEvent(event);
    if (buttonAt(event->position()) == pressed) emit tabClicked(kSidebarTabs[pressed].tab);
}
