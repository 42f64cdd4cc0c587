/*
 * Paints the library cards as one widget and turns pointer input into view-model calls. indexOf_
 * maps each listed id to its position and is rebuilt on every recordings change. looks_ holds, per
 * id, a hover spring and a selection spring; each is created on first use and deleted when its id
 * leaves the list. Mouse moves set the model's hovered id, whose signal comes back to followHover,
 * starts the spring, and repaints just that card. A press and a release on the same card report a
 * tap to the model; a right click emits contextMenuRequested for HomeView.
 */
#include "app/library/home_grid_view.h"

#include <algorithm>
#include <cmath>

#include <QContextMenuEvent>
#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include "app/library/home_view_model.h"
#include "app/library/thumbnail_loader.h"
#include "ui/animation.h"
#include "ui/cursor_modifier.h"
#include "ui/drop_shadow.h"
#include "ui/fonts.h"
#include "ui/icon.h"
#include "ui/theme.h"

namespace {

// Caption and badge spacing in device-independent pixels. cardHeight and paintCard both use the
// caption padding and spacing, so changing them moves the row pitch as well as the drawing.
constexpr double kCaptionPaddingX = 10;
constexpr double kCaptionPaddingY = 8;
constexpr double kCaptionSpacing = 3;
constexpr double kBadgeInset = 8;
constexpr double kMarkSize = 22;
// The card spring: hover and selection looks.
constexpr double kCardResponse = 0.25;
constexpr double kCardDamping = 0.8;

// cardHeight measures these same fonts and paintCard draws with them, which keeps the measured
// card height and the drawn caption in step.
QFont nameFont() { return Fonts::system(13, Fonts::Weight::Semibold); }
QFont dateFont() { return Fonts::system(11); }
QFont badgeFont() { return Fonts::monospaced(11, Fonts::Weight::Semibold); }

}  // namespace

// Mouse tracking makes mouseMoveEvent arrive with no button held, which hover needs.
// WA_OpaquePaintEvent is backed by paintEvent filling the whole exposed rectangle with the
// background.
HomeGridView::HomeGridView(HomeViewModel* viewModel, QWidget* parent) : QWidget(parent), viewModel_(viewModel) {
    setObjectName(QStringLiteral("recordingsGrid"));
    setMouseTracking(true);
    setAttribute(Qt::WA_OpaquePaintEvent);
    connect(viewModel_, &HomeViewModel::recordingsChanged, this, &HomeGridView::onRecordingsChanged);
    connect(viewModel_, &HomeViewModel::hoveredItemIDChanged, this, &HomeGridView::followHover);
    connect(viewModel_, &HomeViewModel::selectionChanged, this, &HomeGridView::followSelection);
    connect(viewModel_->thumbnails(), &ThumbnailLoader::thumbnailChanged, this, [this] { update(); });
    // Builds the index for recordings the model already holds, since no recordingsChanged signal
    // arrives for them.
    onRecordingsChanged();
}

HomeGridView::~HomeGridView() = default;

// The picture height, the caption padding above and below, both line heights and the gap between
// the lines. For example, with line heights of 16 and 14 it is 180 + 16 + 16 + 3 + 14 = 229.
double HomeGridView::cardHeight() {
    return HomeLayout::kThumbnailHeight + 2 * kCaptionPaddingY + QFontMetricsF(nameFont()).height() + kCaptionSpacing +
           QFontMetricsF(dateFont()).height();
}

// Recomputed from the current width and item count on every call and never cached, so painting and
// hit-testing always use the latest size.
HomeLayout::Grid HomeGridView::grid() const {
    return HomeLayout::gridFor(width(), int(viewModel_->recordings().size()), cardHeight());
}

// Takes the width as an argument so HomeView can size the grid to its viewport before the widget
// itself has that width. Rounds up so a fractional last row is not cut off.
int HomeGridView::contentHeightFor(int width) const {
    const auto g = HomeLayout::gridFor(width, int(viewModel_->recordings().size()), cardHeight());
    return int(std::ceil(g.contentHeight()));
}

// An id with no look, or a look with no spring yet, reads as 0, so painting needs no entry in
// looks_.
double HomeGridView::hoverProgress(const Uuid& id) const {
    auto found = looks_.find(id);
    return found == looks_.end() || !found->second.hover ? 0.0 : found->second.hover->value();
}

double HomeGridView::selectionProgress(const Uuid& id) const {
    auto found = looks_.find(id);
    return found == looks_.end() || !found->second.selected ? 0.0 : found->second.selected->value();
}

// operator[] inserts an empty CardLook for a new id. Both springs are then created at 0 with this
// widget as parent, and the callers pass only listed ids.
HomeGridView::CardLook& HomeGridView::lookFor(const Uuid& id) {
    CardLook& look = looks_[id];
    if (!look.hover) {
        look.hover = new SpringAnimation(kCardResponse, kCardDamping, 0, this);
        look.selected = new SpringAnimation(kCardResponse, kCardDamping, 0, this);
        for (SpringAnimation* spring : {look.hover, look.selected}) {
            // The id is captured by value, and repaintCard looks it up again, so a spring still
            // moving after its card left the list repaints nothing.
            connect(spring, &ValueAnimation::valueChanged, this, [this, id] { repaintCard(id); });
        }
    }
    return look;
}

void HomeGridView::repaintCard(const Uuid& id) {
    // An id that is no longer listed has no rectangle, so its spring's late frames are ignored.
    auto found = indexOf_.find(id);
    if (found == indexOf_.end()) return;
    // The hovered card grows by 2 %: repaint a little around it.
    update(cardRect(found->second).adjusted(-8, -8, 8, 8).toAlignedRect());
}

// Rebuilds id → index from the model's current list before looks are pruned, because pruning and
// every later lookup go through indexOf_.
void HomeGridView::onRecordingsChanged() {
    indexOf_.clear();
    const auto& items = viewModel_->recordings();
    for (int i = 0; i < int(items.size()); ++i) indexOf_[items[std::size_t(i)].id] = i;
    // Looks of entries no longer listed go; the reload gave every entry a new id.
    for (auto it = looks_.begin(); it != looks_.end();) {
        if (indexOf_.count(it->first)) {
            ++it;
            continue;
        }
        // The springs are children of this widget but are deleted here, so that a series of
        // reloads does not keep springs for ids that can never return.
        delete it->second.hover;
        delete it->second.selected;
        it = looks_.erase(it);
    }
    // Forgets a hovered id that is no longer listed, so the next followHover compares against
    // nothing and does not look for a deleted spring.
    if (animatedHover_ && !indexOf_.count(*animatedHover_)) animatedHover_.reset();
    // Re-applies the selection to the new ids. updateGeometry then tells the scroll area that the
    // content height may have changed.
    followSelection();
    updateGeometry();
    update();
}

// Drives at most one hover spring toward 1: the spring of the previously hovered card is sent back
// to 0 before the new one starts. The early return keeps a repeated signal for the same id from
// calling animateTo again.
void HomeGridView::followHover() {
    const auto& hovered = viewModel_->hoveredItemID();
    if (animatedHover_ == hovered) return;
    if (animatedHover_) {
        auto found = looks_.find(*animatedHover_);
        if (found != looks_.end()) found->second.hover->animateTo(0);
    }
    animatedHover_ = hovered;
    if (hovered && indexOf_.count(*hovered)) lookFor(*hovered).hover->animateTo(1);
}

// Two passes. Selected, listed ids animate to 1, and their looks are created as needed. Then every
// look whose id is not selected animates to 0. Looks created in the first pass are selected, so
// the second pass leaves them at 1.
void HomeGridView::followSelection() {
    for (const Uuid& id : viewModel_->selectedItems()) {
        if (indexOf_.count(id)) lookFor(id).selected->animateTo(1);
    }
    for (auto& [id, look] : looks_) {
        if (!viewModel_->isSelected(id)) look.selected->animateTo(0);
    }
}

// --- painting

void HomeGridView::paintEvent(QPaintEvent* event) {
    // Only the exposed rectangle is filled, which covers what WA_OpaquePaintEvent leaves
    // unpainted.
    QPainter painter(this);
    painter.fillRect(event->rect(), Theme::background());
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const auto g = grid();
    // A hovered card reaches a little beyond its rectangle.
    const auto [first, last] = g.cardsIn(QRectF(event->rect()).adjusted(-8, -8, 8, 8));
    const auto& items = viewModel_->recordings();
    lastPaintedCards_ = 0;
    for (int i = first; i < last; ++i) {
        paintCard(painter, items[std::size_t(i)], g.cardRect(i));
        ++lastPaintedCards_;
    }
}

void HomeGridView::paintCard(QPainter& painter, const RecordingItem& item, const QRectF& rect) {
    // h and s are the raw spring values. They may pass 0 or 1 while a spring overshoots.
    const double h = hoverProgress(item.id);
    const double s = selectionProgress(item.id);
    // The springs overshoot their ends a little; sizes follow them, but colours
    // take them clamped, since a colour mixed beyond its ends has no valid alpha
    // and paints black.
    const double hColour = std::clamp(h, 0.0, 1.0);
    const double sColour = std::clamp(s, 0.0, 1.0);
    using Animations::mix;

    painter.save();
    // Hovered and not selected: 1.02 about the centre.
    const double scale = 1.0 + 0.02 * h * (1.0 - s);
    if (scale != 1.0) {
        // Scales about the card's centre by moving the centre to the origin, scaling, and moving
        // it back; a bare scale would shift the card toward the bottom right.
        painter.translate(rect.center());
        painter.scale(scale, scale);
        painter.translate(-rect.center());
    }

    QPainterPath cardShape;
    cardShape.addRoundedRect(rect, HomeLayout::kCardRadius, HomeLayout::kCardRadius);
    // Hover blends surface toward raised surface, and selection then blends that toward a faint
    // accent, so full selection hides the hover tint.
    const QColor background =
        mix(mix(Theme::surface(), Theme::surfaceRaised(), hColour), Theme::withOpacity(Theme::accent(), 0.08), sColour);
    painter.fillPath(cardShape, background);

    // The card's rounded shape clips the picture, badge, mark and caption. The inner save adds the
    // picture area's own rounded clip and is restored before the caption is drawn.
    painter.save();
    painter.setClipPath(cardShape);

    // The picture area.
    const QRectF area(rect.left(), rect.top(), rect.width(), HomeLayout::kThumbnailHeight);
    QPainterPath areaShape;
    areaShape.addRoundedRect(area, HomeLayout::kThumbnailRadius, HomeLayout::kThumbnailRadius);
    painter.save();
    painter.setClipPath(areaShape, Qt::IntersectClip);
    painter.fillRect(area, Theme::surface());
    // thumbnail() is null until the picture has loaded. Until then the film symbol is drawn, and
    // the connection to thumbnailChanged repaints once it arrives.
    if (const QImage* picture = viewModel_->thumbnails()->thumbnail(item.url)) {
        // Dividing by the device pixel ratio turns the image's pixel size into device-independent
        // units before fitting. fitted keeps the aspect, and the surface fill shows in the
        // leftover bars.
        const QRectF target = HomeLayout::fitted(QSizeF(picture->size()) / picture->devicePixelRatio(), area);
        painter.drawImage(target, *picture);
    } else {
        Icon::paint(painter, QRectF(area.center() - QPointF(14, 14), QSizeF(28, 28)), QStringLiteral("film"),
                    Theme::withOpacity(Theme::textSecondary(), 0.4));
    }

    // The length badge, bottom right.
    const QString length = HomeViewModel::formatDuration(item.duration);
    const QFontMetricsF badgeMetrics(badgeFont());
    // 12 pixels of horizontal and 6 of vertical padding around the text. The badge sits
    // kBadgeInset in from the picture area's bottom right corner.
    const QSizeF badgeSize(badgeMetrics.horizontalAdvance(length) + 12, badgeMetrics.height() + 6);
    const QRectF badge(area.right() - kBadgeInset - badgeSize.width(), area.bottom() - kBadgeInset - badgeSize.height(),
                       badgeSize.width(), badgeSize.height());
    painter.setPen(Qt::NoPen);
    // 0.7 × 255 = 178.5, which lround makes 179.
    painter.setBrush(QColor(0, 0, 0, int(std::lround(0.7 * 255))));
    painter.drawRoundedRect(badge, 4, 4);
    painter.setFont(badgeFont());
    painter.setPen(Qt::white);
    painter.drawText(badge, Qt::AlignCenter, length);

    // The selection mark, top left, fading with the selection.
    if (sColour > 0.001) {
        painter.setOpacity(sColour);
        const QRectF mark(area.left() + kBadgeInset, area.top() + kBadgeInset, kMarkSize, kMarkSize);
        // The shadow colour's alpha: 0.3 × 255 = 76.5, rounded to 77.
        DropShadow::paint(painter, mark, kMarkSize / 2, {QColor(0, 0, 0, int(std::lround(0.3 * 255))), 3, {0, 1}});
        painter.setPen(Qt::NoPen);
        painter.setBrush(Theme::accent());
        painter.drawEllipse(mark);
        Icon::paint(painter, QRectF(mark.center() - QPointF(5.5, 5.5), QSizeF(11, 11)), QStringLiteral("checkmark"),
                    Theme::background());
        painter.setOpacity(1);
    }
    painter.restore();

    // The caption: the folder name on one line, the date under it.
    const QFontMetricsF nameMetrics(nameFont());
    const QFontMetricsF dateMetrics(dateFont());
    // Clamped at 0 so a very narrow card never passes a negative width to elidedText.
    const double textWidth = std::max(0.0, rect.width() - 2 * kCaptionPaddingX);
    // The name starts kCaptionPaddingY below the picture area and the date kCaptionSpacing below
    // the name, the same stack that cardHeight adds up.
    const QRectF nameRect(rect.left() + kCaptionPaddingX, area.bottom() + kCaptionPaddingY, textWidth,
                          nameMetrics.height());
    painter.setFont(nameFont());
    painter.setPen(Theme::textPrimary());
    painter.drawText(nameRect, Qt::AlignLeft | Qt::AlignVCenter,
                     nameMetrics.elidedText(HomeViewModel::folderName(item), Qt::ElideRight, textWidth));
    const QRectF dateRect(nameRect.left(), nameRect.bottom() + kCaptionSpacing, textWidth, dateMetrics.height());
    painter.setFont(dateFont());
    painter.setPen(Theme::textSecondary());
    painter.drawText(dateRect, Qt::AlignLeft | Qt::AlignVCenter,
                     dateMetrics.elidedText(HomeViewModel::formatDate(item.date), Qt::ElideRight, textWidth));
    painter.restore();

    // The outline.
    const QColor stroke = mix(mix(Theme::border(), Theme::withOpacity(Theme::accent(), 0.3), hColour),
                              Theme::withOpacity(Theme::accent(), 0.5), sColour);
    // Width uses the unclamped h and s, so it follows spring overshoot: 1 at rest, 1.5 when fully
    // hovered or selected.
    const double strokeWidth = mix(mix(1.0, 1.5, h), 1.5, s);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(stroke, strokeWidth));
    // Insets by half the stroke so the whole line lies inside the card, and reduces the radius by
    // the same amount to keep the corners concentric. For example, width 1.5 gives an inset of
    // 0.75 and a radius of 7.25.
    const double inset = strokeWidth / 2;
    painter.drawRoundedRect(rect.adjusted(inset, inset, -inset, -inset), HomeLayout::kCardRadius - inset,
                            HomeLayout::kCardRadius - inset);
    painter.restore();
}

// --- pointer

void HomeGridView::updateHover(const QPointF& position) {
    // cardAt returns -1 over gaps and padding, which clears the hover. The model's signal then
    // reaches followHover, so this method never touches springs itself.
    const int index = cardAt(position);
    const auto& items = viewModel_->recordings();
    std::optional<Uuid> hovered;
    if (index >= 0) hovered = items[std::size_t(index)].id;
    viewModel_->setHoveredItemID(hovered);
    const Qt::CursorShape shape = index >= 0 ? CursorModifier::pointingHand : CursorModifier::arrow;
    // The cursor is only set when its shape changes, so a move within one card does not reset it
    // each time.
    if (cursor().shape() != shape) setCursor(shape);
}

void HomeGridView::mouseMoveEvent(QMouseEvent* event) { updateHover(event->position()); }

void HomeGridView::leaveEvent(QEvent*) {
    // Leaving the widget clears the hover, since no further move events arrive to do so.
    viewModel_->setHoveredItemID(std::nullopt);
    setCursor(CursorModifier::arrow);
}

void HomeGridView::mousePressEvent(QMouseEvent* event) {
    // Only a left press over a card records an index; accepting the event keeps it from reaching
    // parent widgets.
    pressedIndex_ = event->button() == Qt::LeftButton ? cardAt(event->position()) : -1;
    event->accept();
}

void HomeGridView::mouseReleaseEvent(QMouseEvent* event) {
    // exchange resets pressedIndex_ on every release. A tap counts only if the release lands over
    // the card that was pressed, so dragging off a card cancels it.
    const int pressed = std::exchange(pressedIndex_, -1);
    if (event->button() != Qt::LeftButton || pressed < 0 || cardAt(event->position()) != pressed) return;
    const auto& items = viewModel_->recordings();
    // Guards against the list having shrunk between the press and the release.
    if (pressed >= int(items.size())) return;
    // A copy, so the item handed over does not depend on the list staying unchanged during the
    // call.
    const RecordingItem item = items[std::size_t(pressed)];
    // Passes whether the card was already selected and whether Control is held, so the model can
    // decide between opening and toggling.
    viewModel_->handleCardTap(item, viewModel_->isSelected(item.id), event->modifiers() & Qt::ControlModifier);
}

void HomeGridView::contextMenuEvent(QContextMenuEvent* event) {
    // A right click over a gap or the padding opens no menu. The global position lets HomeView pop
    // the menu at the pointer.
    const int index = cardAt(event->pos());
    const auto& items = viewModel_->recordings();
    if (index < 0 || index >= int(items.size())) return;
    emit contextMenuRequested(items[std::size_t(index)], event->globalPos());
}
