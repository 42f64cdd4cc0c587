/*
 * Lays out and paints the tab bar from a few constants: a rounded well inset by the outer padding,
 * split into equal buttons in kSidebarTabs order, each with an icon over a title. Each button has
 * a spring whose value, from 0 to 1, blends its wash and colours. Painting therefore reads the
 * spring values as well as selected_, and each spring step asks for a repaint. Hit-testing and the
 * hover cursor areas use the same buttonRect as painting, and the cursor areas are rebuilt on
 * every resize. A tap is a left press and release on the same button; it only emits tabClicked and
 * leaves the selection to the owner.
 */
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
    // selection_ has one slot per kSidebarTabs entry, so slot i is the spring of tab i. The
    // selected tab starts at 1 without animating.
    for (size_t i = 0; i < selection_.size(); ++i) {
        selection_[i] = new SpringAnimation(0.25, 0.9, 0, this);
        selection_[i]->setValue(kSidebarTabs[i].tab == selected ? 1 : 0);
        // qOverload picks the parameterless update(), so every spring step schedules a repaint.
        connect(selection_[i], &ValueAnimation::valueChanged, this, qOverload<>(&QWidget::update));
    }
    cursorAreas_ = new HoverCursorAreas(this);
    updateCursorAreas();
}

void SidebarTabBar::setSelectedTab(SidebarTab tab) {
    if (tab == selected_) return;
    selected_ = tab;
    // Every spring gets a new target, so the old tab falls toward 0 while the new one rises toward
    // 1 at the same time.
    for (size_t i = 0; i < selection_.size(); ++i) selection_[i]->animateTo(kSidebarTabs[i].tab == tab ? 1 : 0);
    update();
}

void SidebarTabBar::setShowsBadge(bool shown) {
    if (shown == badge_) return;
    badge_ = shown;
    update();
}

QRectF SidebarTabBar::wellRect() const {
    // The width is clamped at zero, so a bar narrower than the two paddings gives an empty well
    // rather than a negative one. With kHeight 65 and 10-px vertical padding, the well is 45 px
    // high.
    return QRectF(kOuterPadX, kOuterPadY, std::max(0.0, width() - 2 * kOuterPadX), kHeight - 2 * kOuterPadY);
}

QRectF SidebarTabBar::buttonRect(SidebarTab tab) const {
    const QRectF inner = wellRect().adjusted(kWellPadding, kWellPadding, -kWellPadding, -kWellPadding);
    const int n = int(kSidebarTabs.size());
    // The three buttons share the inner width after two 2-px gaps. Example: a 300-px bar gives a
    // 276-px well, 270 px inside the 3-px well padding, so each button is (270 − 4) / 3 ≈ 88.7 px
    // wide.
    const double w = std::max(0.0, (inner.width() - kButtonSpacing * (n - 1)) / n);
    return QRectF(inner.left() + sidebarTabIndex(tab) * (w + kButtonSpacing), inner.top(), w, inner.height());
}

double SidebarTabBar::selection(SidebarTab tab) const {
    // The value is clamped in case the spring lies outside 0…1, so opacities and colour mixes stay
    // within their range.
    return std::clamp(selection_[size_t(sidebarTabIndex(tab))]->value(), 0.0, 1.0);
}

QRectF SidebarTabBar::iconRect(SidebarTab tab) const {
    const QRectF b = buttonRect(tab);
    return QRectF(b.center().x() - kIconSize / 2, b.top() + kIconTop, kIconSize, kIconSize);
}

QRectF SidebarTabBar::badgeRect() const {
    const QRectF icon = iconRect(SidebarTab::zoom);
    // The dot sits at the Zoom icon's top-right corner, 3 px further right and 1 px above the
    // icon.
    return QRectF(icon.right() - kBadgeSize + 3, icon.top() - 1, kBadgeSize, kBadgeSize);
}

int SidebarTabBar::buttonAt(const QPointF& position) const {
    for (int i = 0; i < int(kSidebarTabs.size()); ++i)
        if (buttonRect(kSidebarTabs[i].tab).contains(position)) return i;
    // Returns -1 when the point misses every button, including in the gaps and the well padding.
    return -1;
}

void SidebarTabBar::updateCursorAreas() {
    std::vector<HoverCursorAreas::Area> areas;
    for (const auto& info : kSidebarTabs) areas.emplace_back(buttonRect(info.tab), CursorModifier::pointingHand);
    cursorAreas_->setAreas(std::move(areas));
}

void SidebarTabBar::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // Button rectangles depend on the width, so the cursor areas are rebuilt after every resize.
    updateCursorAreas();
}

void SidebarTabBar::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);

    const QRectF well = wellRect();
    QPainterPath wellPath;
    wellPath.addRoundedRect(well, 10, 10);
    p.fillPath(wellPath, Theme::background());

    for (const SidebarTabInfo& info : kSidebarTabs) {
        const bool selected = info.tab == selected_;
        const double look = selection(info.tab);
        const QRectF button = buttonRect(info.tab);
        // The wash is skipped at 0 and fades in with the spring, reaching 0.10 opacity at full
        // selection.
        if (look > 0) {
            QPainterPath wash;
            wash.addRoundedRect(button, 7, 7);
            p.fillPath(wash, Theme::withOpacity(Theme::accent(), 0.10 * look));
        }
        const QColor colour = Animations::mix(Theme::textSecondary(), Theme::accent(), look);
        const QRectF icon = iconRect(info.tab);
        // The icon weight and title font follow selected_ at once, while the colour follows the
        // spring.
        Icon::paint(p, icon, QString::fromUtf8(info.symbol.data(), int(info.symbol.size())), colour,
                    selected ? Icon::Weight::semibold : Icon::Weight::regular);
        QFont font = Fonts::system(9, selected ? Fonts::Weight::Bold : Fonts::Weight::Medium);
        p.setFont(font);
        p.setPen(colour);
        // The title spans the button's width from kTitleGap below the icon to 6 px above the
        // button's bottom, centred both ways.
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

    // The outline is stroked after the buttons so the border lies over any wash. It is inset by
    // half a pixel so the 1-px line covers whole pixels.
    QPainterPath outline;
    outline.addRoundedRect(well.adjusted(0.5, 0.5, -0.5, -0.5), 9.5, 9.5);
    p.strokePath(outline, QPen(Theme::border(), 1));
}

void SidebarTabBar::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
    pressed_ = buttonAt(event->position());
}

void SidebarTabBar::mouseReleaseEvent(QMouseEvent* event) {
    // pressed_ is cleared before any return, so every release ends the press. A tap counts only
    // when the release lands on the button that was pressed, so dragging off a button cancels it.
    const int pressed = pressed_;
    pressed_ = -1;
    if (event->button() != Qt::LeftButton || pressed < 0) return QWidget::mouseReleaseEvent(event);
    if (buttonAt(event->position()) == pressed) emit tabClicked(kSidebarTabs[pressed].tab);
}
