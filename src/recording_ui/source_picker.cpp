/*
 * Shows the capture sources held by RecordingViewModel as clickable cards and writes the user's
 * choices back to it. SourcePicker listens to the view model's signals: a changed source list
 * deletes and rebuilds that kind's SourceCards, while new thumbnails or selection indices are
 * pushed into the existing cards. Each card's click sets the selected index, and CaptureModeTabs
 * sets the capture mode. Cards are placed by hand with setGeometry in layoutDisplays and
 * layoutWindows. Those run again whenever the picker, the display row, the window area or the
 * scroll viewport is resized.
 */
#include "recording_ui/source_picker.h"

#include <QEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "recording/recording_view_model.h"
#include "recording_ui/recording_view_geometry.h"
#include "ui/bottom_fade.h"
#include "ui/cursor_modifier.h"
#include "ui/fonts.h"
#include "ui/icon.h"
#include "ui/spinner.h"
#include "ui/theme.h"

using namespace RecordingGeometry;

// ---- SourceCard ----

SourceCard::SourceCard(Kind kind, int index, QWidget* parent)
    : QAbstractButton(parent), kind_(kind), index_(index), spinner_(new Spinner(Spinner::Look::spokes, 10, this)) {
    setFocusPolicy(Qt::NoFocus);
    CursorModifier::apply(this, CursorModifier::pointingHand);
    // Height follows width through heightForWidth rather than being stretched by a layout.
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void SourceCard::setSelected(bool selected) {
    // Unchanged selection returns early, so updateSelection's loops repaint only the cards that
    // flip.
    if (selected_ == selected) return;
    selected_ = selected;
    update();
}

void SourceCard::setThumbnail(const QImage& image) {
    // The picker gives every card its picture again as each one arrives.
    if (image.cacheKey() == thumbnail_.cacheKey()) return;
    thumbnail_ = image;
    // The spinner shows only while there is no picture, so a null image brings it back.
    spinner_->setVisible(thumbnail_.isNull());
    update();
}

void SourceCard::setTexts(const QString& primary, const QString& secondary) {
    primary_ = primary;
    secondary_ = secondary;
    // The window card's info height depends on whether secondary_ is empty, so layouts must ask
    // heightForWidth again.
    updateGeometry();
    update();
}

double SourceCard::infoHeight() const {
    // A display card's info is one 12 pt line with 8 px above and below, matching the insets
    // paintEvent uses.
    if (kind_ == Kind::display) return 8 + QFontMetricsF(Fonts::system(12, Fonts::Weight::Medium)).height() + 8;
    double height = 8 + QFontMetricsF(Fonts::system(13, Fonts::Weight::Semibold)).height() + 8;
    // A window card adds a 2 px gap and an 11 pt title line only when it has a title.
    if (!secondary_.isEmpty()) height += 2 + QFontMetricsF(Fonts::system(11)).height();
    return height;
}

double SourceCard::thumbnailHeight(double width) const {
    // Window thumbnails have a fixed height, so every window card's height is independent of its
    // picture.
    if (kind_ == Kind::window) return kWindowThumbnailHeight;
    // As high as the thumbnail's picture would be at this width, kept to 140…200.
    const double aspect = thumbnail_.isNull() ? 9.0 / 16.0 : double(thumbnail_.height()) / thumbnail_.width();
    // With no picture at width 300, the aspect is 9/16 and the height is 168.75. A 1080×1920
    // picture at width 200 gives 355.6, clamped to 200.
    return std::clamp(width * aspect, 140.0, 200.0);
}

int SourceCard::heightForWidth(int width) const {
    // Rounded up so a fractional thumbnail or font height is never cut off, e.g. 168.75 + 31.2
    // gives 200.
    return static_cast<int>(std::ceil(thumbnailHeight(width) + infoHeight()));
}

QSize SourceCard::sizeHint() const {
    const int width =
        kind_ == Kind::display ? static_cast<int>(kDisplayCardMaxWidth) : static_cast<int>(kWindowColumnMinWidth);
    return {width, heightForWidth(width)};
}

void SourceCard::resizeEvent(QResizeEvent* event) {
    QAbstractButton::resizeEvent(event);
    const double box = thumbnailHeight(width());
    // Centred in the thumbnail box, not the whole card, so it sits over where the picture will
    // appear.
    spinner_->move((width() - spinner_->width()) / 2, static_cast<int>((box - spinner_->height()) / 2));
}

void SourceCard::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // Inset by half the 1.5 px selected border so the stroke at the end stays inside the widget.
    // The rounded clip keeps the fill and picture inside the card's corners.
    const QRectF card = QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75);
    QPainterPath shape;
    shape.addRoundedRect(card, 8, 8);
    painter.setClipPath(shape);
    painter.fillRect(card, selected_ ? Theme::withOpacity(Theme::accent(), 0.08) : Theme::surface());

    // The thumbnail box: the background with the picture fitted in it.
    const QRectF box(0, 0, width(), thumbnailHeight(width()));
    {
        // save/restore confines the box clip, which is intersected with the card shape, to the
        // thumbnail. The info text drawn later is not clipped by it.
        painter.save();
        if (kind_ == Kind::window) {
            QPainterPath rounded;
            rounded.addRoundedRect(box, 6, 6);
            painter.setClipPath(rounded, Qt::IntersectClip);
        } else {
            painter.setClipRect(box, Qt::IntersectClip);
        }
        painter.fillRect(box, Theme::background());
        // The picture keeps its aspect ratio, and the background fill shows in the margins left by
        // fittedRect.
        if (!thumbnail_.isNull()) painter.drawImage(fittedRect(thumbnail_.size(), box), thumbnail_);
        painter.restore();
    }

    // Inset 10 px at the sides and 8 px below the box and above the bottom, the same 8 + 8 that
    // infoHeight reserves.
    const QRectF info(10, box.bottom() + 8, width() - 20, height() - box.bottom() - 16);
    if (kind_ == Kind::display) {
        const QRectF symbol(info.left(), info.center().y() - 5.5, 11, 11);
        Icon::paint(painter, symbol, QStringLiteral("display"), selected_ ? Theme::accent() : Theme::textSecondary());
        painter.setFont(Fonts::system(12, Fonts::Weight::Medium));
        painter.setPen(Theme::textPrimary());
        // The name starts 6 px right of the 11 px icon. The resolution is right-aligned across the
        // whole info width in monospaced digits.
        painter.drawText(QRectF(symbol.right() + 6, info.top(), info.width(), info.height()),
                         Qt::AlignLeft | Qt::AlignVCenter, primary_);
        painter.setFont(Fonts::monospacedDigits(10, Fonts::Weight::Medium));
        painter.setPen(Theme::textSecondary());
        painter.drawText(info, Qt::AlignRight | Qt::AlignVCenter, secondary_);
    } else {
        const QFont nameFont = Fonts::system(13, Fonts::Weight::Semibold);
        const QFontMetricsF nameMetrics(nameFont);
        painter.setFont(nameFont);
        painter.setPen(Theme::textPrimary());
        // The name is limited to one line and elided with an ellipsis at the info width.
        painter.drawText(QRectF(info.left(), info.top(), info.width(), nameMetrics.height()),
                         Qt::AlignLeft | Qt::AlignVCenter,
                         nameMetrics.elidedText(primary_, Qt::ElideRight, info.width()));
        if (!secondary_.isEmpty()) {
            const QFont titleFont = Fonts::system(11);
            const QFontMetricsF titleMetrics(titleFont);
            painter.setFont(titleFont);
            painter.setPen(Theme::textSecondary());
            painter.drawText(
                QRectF(info.left(), info.top() + nameMetrics.height() + 2, info.width(), titleMetrics.height()),
                Qt::AlignLeft | Qt::AlignVCenter, titleMetrics.elidedText(secondary_, Qt::ElideRight, info.width()));
        }
    }

    // Clipping is turned off so the border stroke, centred on the card path, is drawn in full over
    // the content.
    painter.setClipping(false);
    painter.setBrush(Qt::NoBrush);
    if (selected_) {
        painter.setPen(QPen(Theme::withOpacity(Theme::accent(), 0.4), 1.5));
    } else {
        painter.setPen(QPen(Theme::border(), 1));
    }
    painter.drawRoundedRect(card, 8, 8);
}

// ---- CaptureModeTabs ----

namespace {

// Icon name for a mode; every mode other than display gets the window icon.
QString symbolFor(CaptureMode mode) {
    return mode == CaptureMode::display ? QStringLiteral("display") : QStringLiteral("macwindow");
}

QSizeF tabSize(CaptureMode mode) {
    const QFontMetricsF metrics(Fonts::system(12, Fonts::Weight::Medium));
    const double text = metrics.horizontalAdvance(QString::fromUtf8(captureModeString(mode)));
    // The width is 14 px padding + 11 px icon + 5 px gap + text + 14 px padding. The height is 6 +
    // the taller of icon and text line + 6. paintEvent draws with the same 14 and 5 offsets.
    return {14 + 11 + 5 + text + 14, 6 + std::max(11.0, metrics.height()) + 6};
}

}  // namespace

CaptureModeTabs::CaptureModeTabs(RecordingViewModel& viewModel, QWidget* parent)
    : QWidget(parent), viewModel_(viewModel) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // Repaint so the raised highlight moves to the new mode's tab.
    connect(&viewModel_, &RecordingViewModel::captureModeChanged, this, qOverload<>(&QWidget::update));
    auto* areas = new HoverCursorAreas(this);
    std::vector<HoverCursorAreas::Area> list;
    // One pointing-hand area per tab, at the rectangle tabRect gives when the tabs are built.
    for (int i = 0; i < static_cast<int>(allCaptureModes().size()); ++i)
        list.emplace_back(tabRect(i), CursorModifier::pointingHand);
    areas->setAreas(std::move(list));
}

QRectF CaptureModeTabs::tabRect(int index) const {
    double x = 3;
    const auto& modes = allCaptureModes();
    // Tabs run left to right from x = 3 with 2 px between them, so tab 1 starts at 3 + width of
    // tab 0 + 2.
    for (int i = 0; i < index; ++i) x += tabSize(modes[static_cast<size_t>(i)]).width() + 2;
    return {QPointF(x, 3), tabSize(modes[static_cast<size_t>(index)])};
}

QSize CaptureModeTabs::sizeHint() const {
    const QRectF last = tabRect(static_cast<int>(allCaptureModes().size()) - 1);
    // 3 px of frame are added after the last tab's right and bottom edges, matching the 3 px
    // offset before the first.
    return {static_cast<int>(std::ceil(last.right() + 3)), static_cast<int>(std::ceil(last.bottom() + 3))};
}

void CaptureModeTabs::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Inset by half the 1 px pen so the outline is not cut by the widget edge.
    const QRectF outer = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setPen(QPen(Theme::border(), 1));
    painter.setBrush(Theme::surface());
    painter.drawRoundedRect(outer, 7, 7);
    const auto& modes = allCaptureModes();
    for (size_t i = 0; i < modes.size(); ++i) {
        const QRectF tab = tabRect(static_cast<int>(i));
        const bool selected = modes[i] == viewModel_.captureMode();
        if (selected) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(Theme::surfaceRaised());
            painter.drawRoundedRect(tab, 5, 5);
        }
        const QColor colour = selected ? Theme::textPrimary() : Theme::textSecondary();
        const QRectF symbol(tab.left() + 14, tab.center().y() - 5.5, 11, 11);
        Icon::paint(painter, symbol, symbolFor(modes[i]), colour);
        painter.setFont(Fonts::system(12, Fonts::Weight::Medium));
        painter.setPen(colour);
        painter.drawText(QRectF(symbol.right() + 5, tab.top(), tab.right() - symbol.right() - 5, tab.height()),
                         Qt::AlignLeft | Qt::AlignVCenter, QString::fromUtf8(captureModeString(modes[i])));
    }
}

void CaptureModeTabs::mouseReleaseEvent(QMouseEvent* event) {
    const auto& modes = allCaptureModes();
    for (size_t i = 0; i < modes.size(); ++i) {
        // Tabs are 2 px apart, so a release point lies in at most one of them. Releases in a gap
        // or outside the tabs change nothing.
        if (tabRect(static_cast<int>(i)).contains(event->position())) viewModel_.setCaptureMode(modes[i]);
    }
}

// ---- SourcePicker ----

SourcePicker::SourcePicker(RecordingViewModel& viewModel, QWidget* parent) : QWidget(parent), viewModel_(viewModel) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(20);
    tabs_ = new CaptureModeTabs(viewModel_, this);
    layout->addWidget(tabs_, 0, Qt::AlignHCenter);

    areas_ = new QStackedWidget(this);
    // The display row is page 0 and the window area is page 1; isShowingWindows and showArea rely
    // on that order.
    displayRow_ = new QWidget(areas_);
    // A resize of the row reaches eventFilter, which lays the display cards out again.
    displayRow_->installEventFilter(this);
    areas_->addWidget(displayRow_);

    auto* windowArea = new QWidget(areas_);
    windowArea->installEventFilter(this);
    windowScroll_ = new QScrollArea(windowArea);
    windowScroll_->setFrameShape(QFrame::NoFrame);
    windowScroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    windowScroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // The grid is not resized by the scroll area; layoutWindows sets its size to the content, and
    // the scroll area scrolls over that size.
    windowScroll_->setWidgetResizable(false);
    windowScroll_->viewport()->setAutoFillBackground(false);
    windowGrid_ = new QWidget;
    windowGrid_->setAutoFillBackground(false);
    windowScroll_->setWidget(windowGrid_);
    // The viewport narrows when the vertical scrollbar appears, so its resizes also relayout the
    // columns.
    windowScroll_->viewport()->installEventFilter(this);
    // The fade is a sibling of the scroll area; layoutWindows finds the window area through its
    // parent and places the fade over the bottom.
    fade_ = new BottomFade(windowArea);
    areas_->addWidget(windowArea);
    layout->addWidget(areas_, 1);

    connect(&viewModel_, &RecordingViewModel::availableDisplaysChanged, this, &SourcePicker::rebuildDisplays);
    connect(&viewModel_, &RecordingViewModel::availableWindowsChanged, this, &SourcePicker::rebuildWindows);
    connect(&viewModel_, &RecordingViewModel::selectedDisplayIndexChanged, this, &SourcePicker::updateSelection);
    connect(&viewModel_, &RecordingViewModel::selectedWindowIndexChanged, this, &SourcePicker::updateSelection);
    connect(&viewModel_, &RecordingViewModel::displayThumbnailsChanged, this, &SourcePicker::updateThumbnails);
    connect(&viewModel_, &RecordingViewModel::windowThumbnailsChanged, this, &SourcePicker::updateThumbnails);
    connect(&viewModel_, &RecordingViewModel::captureModeChanged, this, [this](CaptureMode mode) { showArea(mode); });
    // The page is chosen before cards exist, so on the display page layoutDisplays collapses the
    // area to height 0 until rebuildDisplays fills it.
    showArea(viewModel_.captureMode());
    rebuildDisplays();
    rebuildWindows();
}

// Page index 1 is the window area added second in the constructor.
bool SourcePicker::isShowingWindows() const { return areas_->currentIndex() == 1; }

void SourcePicker::showArea(CaptureMode mode) {
    // Entering window mode lifts any fixed height layoutDisplays set. Display mode gets its height
    // from the layoutDisplays call that follows.
    areas_->setCurrentIndex(mode == CaptureMode::display ? 0 : 1);
    if (mode == CaptureMode::window) {
        // The grid takes the height the screen leaves it and scrolls.
        areas_->setMinimumHeight(0);
        areas_->setMaximumHeight(QWIDGETSIZE_MAX);
        areas_->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    }
    layoutDisplays();
    // Emitted after layout, so a receiver sees the area's new height constraints.
    emit areaChanged(mode);
}

void SourcePicker::rebuildDisplays() {
    // Every old card is deleted; each new card's index is its position in the view model's current
    // list.
    for (SourceCard* card : displayCards_) delete card;
    displayCards_.clear();
    const auto& displays = viewModel_.availableDisplays();
    for (size_t i = 0; i < displays.size(); ++i) {
        auto* card = new SourceCard(SourceCard::Kind::display, static_cast<int>(i), displayRow_);
        card->setTexts(tr("Display %1").arg(i + 1),
                       QStringLiteral("%1\u00D7%2").arg(displays[i].width).arg(displays[i].height));
        connect(card, &QAbstractButton::clicked, this,
                [this, i] { viewModel_.setSelectedDisplayIndex(static_cast<int>(i)); });
        // Cards created after their parent is shown stay hidden unless shown explicitly.
        card->show();
        displayCards_.push_back(card);
    }
    // New cards start with the spinner and unselected, so thumbnails and selection are applied
    // before layout measures their heights.
    updateThumbnails();
    updateSelection();
    layoutDisplays();
}

void SourcePicker::rebuildWindows() {
    for (SourceCard* card : windowCards_) delete card;
    windowCards_.clear();
    const auto& windows = viewModel_.availableWindows();
    for (size_t i = 0; i < windows.size(); ++i) {
        auto* card = new SourceCard(SourceCard::Kind::window, static_cast<int>(i), windowGrid_);
        const QString application =
            windows[i].applicationName.empty() ? tr("Unknown") : QString::fromStdString(windows[i].applicationName);
        card->setTexts(application, QString::fromStdString(windows[i].title));
        connect(card, &QAbstractButton::clicked, this,
                [this, i] { viewModel_.setSelectedWindowIndex(static_cast<int>(i)); });
        card->show();
        windowCards_.push_back(card);
    }
    updateThumbnails();
    updateSelection();
    layoutWindows();
}

void SourcePicker::updateSelection() {
    // A selected index matching no card, such as -1, leaves every card of that kind unselected.
    for (SourceCard* card : displayCards_) card->setSelected(card->index() == viewModel_.selectedDisplayIndex());
    for (SourceCard* card : windowCards_) card->setSelected(card->index() == viewModel_.selectedWindowIndex());
}

void SourcePicker::updateThumbnails() {
    // A missing thumbnail entry gives a null image, so that card keeps its spinner.
    for (SourceCard* card : displayCards_) card->setThumbnail(viewModel_.displayThumbnails().value(card->index()));
    for (SourceCard* card : windowCards_) card->setThumbnail(viewModel_.windowThumbnails().value(card->index()));
    // Only display cards are laid out again, since their height depends on the picture's aspect;
    // window thumbnails have a fixed height.
    layoutDisplays();
}

void SourcePicker::layoutDisplays() {
    const int count = static_cast<int>(displayCards_.size());
    if (count == 0) {
        // With no displays on the display page, the area collapses to nothing.
        if (areas_->currentIndex() == 0) areas_->setFixedHeight(0);
        return;
    }
    const double width = displayCardWidth(count, displayRow_->width());
    const double total = width * count + kDisplayRowSpacing * (count - 1);
    // The row is centred horizontally: three 300 px cards in a 1000 px row take 3·300 + 2·12 = 924
    // px, starting at x = 38.
    double x = (displayRow_->width() - total) / 2;
    int height = 0;
    // Every card gets the tallest card's height at that width, so the row stays even.
    for (SourceCard* card : displayCards_) height = std::max(height, card->heightForWidth(static_cast<int>(width)));
    // The row is centred vertically in its area.
    if (areas_->currentIndex() == 0 && areas_->height() != height) areas_->setFixedHeight(height);
    // A row shorter than the cards puts them at the top rather than at a negative y.
    const double y = std::max(0.0, (displayRow_->height() - height) / 2.0);
    for (SourceCard* card : displayCards_) {
        card->setGeometry(static_cast<int>(std::round(x)), static_cast<int>(y), static_cast<int>(width), height);
        x += width + kDisplayRowSpacing;
    }
}

void SourcePicker::layoutWindows() {
    QWidget* area = fade_->parentWidget();
    windowScroll_->setGeometry(area->rect());
    // A 32 px strip along the bottom, raised above the scroll area so it draws over the cards.
    fade_->setGeometry(0, area->height() - 32, area->width(), 32);
    fade_->raise();
    // The viewport's width excludes a visible vertical scrollbar.
    const double areaWidth = windowScroll_->viewport()->width();
    const int columns = windowGridColumns(areaWidth);
    const double columnWidth = windowColumnWidth(columns, areaWidth);
    double y = 0;
    // Cards fill rows left to right: card k is in row k / columns and column k % columns. Five
    // cards in two columns make three rows, the last holding one card.
    for (size_t row = 0; row * columns < windowCards_.size(); ++row) {
        int rowHeight = 0;
        for (int c = 0; c < columns && row * columns + c < windowCards_.size(); ++c) {
            rowHeight =
                std::max(rowHeight, windowCards_[row * columns + c]->heightForWidth(static_cast<int>(columnWidth)));
        }
        for (int c = 0; c < columns && row * columns + c < windowCards_.size(); ++c) {
            // With columnWidth w, column 1 starts at 24 + w + 14.
            const double x = kWindowGridPadding + c * (columnWidth + kWindowGridSpacing);
            windowCards_[row * columns + c]->setGeometry(static_cast<int>(std::round(x)), static_cast<int>(y),
                                                         static_cast<int>(columnWidth), rowHeight);
        }
        // y starts at 0, with no top padding, and each row adds its height plus the spacing.
        y += rowHeight + kWindowGridSpacing;
    }
    // The trailing spacing is removed and bottom padding added: two rows of 262 give y = 552 and a
    // height of 552 − 14 + 24 = 562.
    const double contentHeight = windowCards_.empty() ? 0 : y - kWindowGridSpacing + kWindowGridPadding;
    // The grid width equals the viewport width, so nothing scrolls sideways; the height sets the
    // vertical scroll range.
    windowGrid_->resize(static_cast<int>(areaWidth), static_cast<int>(std::ceil(contentHeight)));
}

void SourcePicker::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // Both pages are laid out, since the hidden one may be shown later without a resize.
    layoutDisplays();
    layoutWindows();
}

bool SourcePicker::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Resize) {
        // A resize of the display row lays out displays; one of the window area or its viewport
        // lays out windows.
        if (watched == displayRow_) layoutDisplays();
        else layoutWindows();
    }
    // The event is passed on, not consumed, so the watched widgets still handle their own resizes.
    return QWidget::eventFilter(watched, event);
}
