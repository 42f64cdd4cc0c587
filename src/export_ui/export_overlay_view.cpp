/*
 * Shows a floating card over its parent widget that reports an export's progress, completion or
 * failure as read from an ExportViewModel. The model's stateChanged runs modelChanged, which picks
 * the content, starts or reverses the presence spring, and resizes the widget to the card plus
 * room for its shadow. layoutAt computes every rectangle for a content and card width, and
 * layoutFor widens or shortens the failure card to fit the parent. Painting, hit tests, cursors
 * and tooltips all read that same layout, so what is drawn matches what is clicked. Each hover,
 * press and presence animation repaints the widget on every value change.
 */
#include "export_ui/export_overlay_view.h"

#include <cmath>
#include <limits>

#include <QCursor>
#include <QFontMetricsF>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>
#include <QToolTip>

#include "export_ui/export_view_model.h"
#include "ui/animation.h"
#include "ui/cursor_modifier.h"
#include "ui/drop_shadow.h"
#include "ui/fonts.h"
#include "ui/icon.h"
#include "ui/progress_bar.h"
#include "ui/theme.h"
#include "support/clock_time.h"

namespace {

// Inner padding between the card's edge and its contents; kCorner is the radius shared by the
// shadows, the fill and the outline.
constexpr double kPadX = 16;
constexpr double kPadY = 14;
constexpr double kCorner = 10;

// The layout measures with these same functions that painting draws with, so the measured heights
// match the drawn text.
QFont labelFont() { return Fonts::system(11, Fonts::Weight::Medium); }
QFont figureFont() { return Fonts::monospaced(11, Fonts::Weight::Medium); }
QFont titleFont() { return Fonts::system(12, Fonts::Weight::Medium); }
QFont detailFont() { return Fonts::system(10); }
QFont dismissFont() { return Fonts::system(10, Fonts::Weight::Medium); }

// Rounded up so that rows land on whole pixels: a height of 13.2 gives 14.
double lineHeight(const QFont& font) { return std::ceil(QFontMetricsF(font).height()); }

// Text width rounded up plus 8 px on each side, and the line height plus 4 px above and below:
// text 40.3 wide in a 14 px line gives a 57 x 22 button.
QSizeF textButtonSize(const QString& text, const QFont& font) {
    QFontMetricsF metrics(font);
    return {std::ceil(metrics.horizontalAdvance(text)) + 16, lineHeight(font) + 8};
}

// The error text in lines of `width`, broken between words (inside a word only
// where it is longer than a line, as a path may be); at most `maxLines`, the last
// kept one then ending with an ellipsis. `cut` tells whether any text was left out.
QStringList wrappedLines(const QString& text, const QFont& font, double width, int maxLines, bool* cut) {
    // simplified() collapses newlines and runs of spaces, so a multi-line error flows as one
    // paragraph; the positions below index into `flowing`, not into `text`.
    const QString flowing = text.simplified();
    QTextLayout layout(flowing, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    QStringList lines;
    int consumed = 0;
    // Stops after maxLines lines, so the layout may never reach the end of the text; `consumed` is
    // the end of the last line that was kept.
    for (QTextLine line = layout.createLine(); line.isValid() && lines.size() < maxLines; line = layout.createLine()) {
        line.setLineWidth(width);
        // trimmed() drops the space a break leaves at the end of a line.
        lines << flowing.mid(line.textStart(), line.textLength()).trimmed();
        consumed = line.textStart() + line.textLength();
    }
    layout.endLayout();
    *cut = consumed < flowing.size();
    // When text was left out, the last kept line is joined with all of the remaining text and
    // elided to the width, so the ellipsis follows as many words as fit rather than just ending
    // that line. The isEmpty check covers maxLines of zero and an empty message.
    if (*cut && !lines.isEmpty()) {
        const QString rest = lines.last() + QLatin1Char(' ') + flowing.mid(consumed).trimmed();
        lines.last() = QFontMetricsF(font).elidedText(rest, Qt::ElideRight, width);
    }
    return lines;
}

// An empty string when there is no model or no error.
QString failedMessage(const ExportViewModel* model) { return model && model->error() ? *model->error() : QString(); }

}  // namespace

ExportOverlayView::ExportOverlayView(ExportViewModel* viewModel, QWidget* parent)
    : QWidget(parent), viewModel_(viewModel) {
    // A translucent, unfilled widget, so only the card and its shadow are painted and the shadow's
    // margin shows whatever lies below.
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_NoSystemBackground);
    // Needed so that move events arrive without a button held, for hover and cursor changes.
    setMouseTracking(true);
    // The spring behind the card's fade, scale and lift; it can overshoot past 1, which paintEvent
    // allows up to 1.2.
    presence_ = new SpringAnimation(0.35, 0.82, 0, this);
    connect(presence_, &ValueAnimation::valueChanged, this, [this] {
        // While leaving, the widget hides as soon as the spring is near zero instead of waiting
        // for it to settle; `finished` covers a spring that stops above that.
        if (presence_->value() <= 0.001 && !isCardVisible()) {
            hide();
        }
        update();
    });
    connect(presence_, &ValueAnimation::finished, this, [this] {
        if (!isCardVisible()) hide();
    });
    outlineHover_ = new EaseAnimation(Ease::Curve::EaseOut, 0.15, 0, this);
    connect(outlineHover_, &ValueAnimation::valueChanged, this, qOverload<>(&QWidget::update));
    // One hover animation per button, indexed by size_t(Button).
    for (auto& hover : buttonHover_) {
        hover = new EaseAnimation(Ease::Curve::EaseOut, 0.15, 0, this);
        connect(hover, &ValueAnimation::valueChanged, this, qOverload<>(&QWidget::update));
    }
    // Reveal's press is a spring, so the folder symbol bounces back; paintRevealButton reads
    // revealPress_ directly for its scale. The other buttons fade with a short ease.
    revealPress_ = new SpringAnimation(0.2, 0.7, 0, this);
    revealPress_->setValue(0);
    // press_ slots are indexed by the Button values, with reveal's slot holding the same spring as
    // revealPress_.
    for (Button b : {Button::cancel, Button::reveal, Button::dismiss}) {
        press_[size_t(b)] = b == Button::reveal ? static_cast<ValueAnimation*>(revealPress_)
                                                : new EaseAnimation(Ease::Curve::EaseOut, 0.08, 0, this);
        connect(press_[size_t(b)], &ValueAnimation::valueChanged, this, qOverload<>(&QWidget::update));
    }
    if (viewModel_) {
        connect(viewModel_, &ExportViewModel::stateChanged, this, &ExportOverlayView::modelChanged);
    }
    // The failure card's size follows the room in the widget it lies in.
    if (parent) parent->installEventFilter(this);
    // Starts in the model's current state without animating: presence is set straight to 1 or 0,
    // and the modelChanged call then sees no change of visibility and only sizes the widget.
    wasVisible_ = isCardVisible();
    shownContent_ = content();
    presence_->setValue(wasVisible_ ? 1 : 0);
    setVisible(wasVisible_);
    modelChanged();
}

// The card stays up while exporting and afterwards for as long as the model holds a URL or an
// error.
bool ExportOverlayView::isCardVisible() const {
    return viewModel_ && (viewModel_->isExporting() || viewModel_->exportedURL() || viewModel_->error());
}

// The order sets precedence: an export in progress hides any earlier URL or error, and a URL wins
// over an error.
ExportOverlayView::Content ExportOverlayView::content() const {
    if (!viewModel_) return Content::none;
    if (viewModel_->isExporting()) return Content::exporting;
    if (viewModel_->exportedURL()) return Content::complete;
    if (viewModel_->error()) return Content::failed;
    return Content::none;
}

double ExportOverlayView::presence() const { return presence_->value(); }

// Pressed fully, a button drops to 0.7 opacity.
double ExportOverlayView::buttonOpacity(Button button) const { return 1 - 0.3 * press_[size_t(button)]->value(); }

// Truncated, so that it reads 100% only at completion: 0.999 gives "99%". A NaN or infinite
// progress shows "0%".
QString ExportOverlayView::percentText(double progress) {
    const double percent = std::trunc(progress * 100);
    if (!std::isfinite(percent)) return QStringLiteral("0%");
    return QString::number(static_cast<long long>(percent)) + QLatin1Char('%');
}

std::optional<QString> ExportOverlayView::timeRemainingText(std::optional<double> estimate) {
    // The estimate must be finite and above one second; NaN fails the `> 1` comparison and so is
    // dropped too.
    if (!estimate || !(*estimate > 1) || !std::isfinite(*estimate)) return std::nullopt;
    return QString::fromStdString(timeLeftText(*estimate));
}

// Positions are in widget coordinates, with the card's top-left at (kShadowMargin, kShadowMargin);
// `y` walks down the card adding each row, and its final value gives the card's height.
ExportOverlayView::Layout ExportOverlayView::layoutAt(Content content, double cardWidth, int maxLines) const {
    Layout layout;
    const double contentWidth = cardWidth - 2 * kPadX;
    const double top = kShadowMargin + kPadY;
    const double left = kShadowMargin + kPadX;
    double y = top;
    const bool hasDismiss = content == Content::complete || content == Content::failed;
    switch (content) {
    case Content::exporting: {
        const double rowHeight = lineHeight(labelFont());
        layout.title = QRectF(left, top, contentWidth, rowHeight);
        const QString percent = percentText(viewModel_ ? viewModel_->progress() : 0);
        const double percentWidth = QFontMetricsF(figureFont()).horizontalAdvance(percent);
        // The header row less the percentage's width and an 8 px gap, so the right-aligned time
        // sits just left of the percentage.
        layout.timeLeft = layout.title.adjusted(0, 0, -(percentWidth + 8), 0);
        layout.track = QRectF(left, top + rowHeight + 6, contentWidth, 4);
        y += rowHeight + 6 + 4;  // the header row and the bar
        // The gap above the Cancel button.
        y += 12;
        const QSizeF cancel = textButtonSize(tr("Cancel"), labelFont());
        layout.cancel = QRectF(left + (contentWidth - cancel.width()) / 2, y, cancel.width(), cancel.height());
        y += cancel.height();
        break;
    }
    case Content::complete: {
        const double texts = lineHeight(titleFont()) + 2 + lineHeight(detailFont());
        // At least the 26 px of the reveal button, which also covers the 16 px icon: a 15 px
        // title, 2 px and a 13 px detail make a 30 px row.
        const double row = std::max({16.0, texts, 26.0});
        layout.reveal = QRectF(left + contentWidth - 26, y + (row - 26) / 2, 26, 26);
        const double centreY = y + row / 2;
        layout.icon = QRectF(left, centreY - 8, 16, 16);
        const double textLeft = left + 16 + 8;
        // Leaves room for the 16 px icon, the 8 px gap after it, and 8 px before the 26 px reveal
        // button.
        const double textWidth = contentWidth - 16 - 8 - 8 - 26;
        const double textTop = centreY - texts / 2;
        layout.title = QRectF(textLeft, textTop, textWidth, lineHeight(titleFont()));
        layout.detail = QRectF(textLeft, textTop + lineHeight(titleFont()) + 2, textWidth, lineHeight(detailFont()));
        y += row;
        break;
    }
    case Content::failed: {
        // Wrapped to the width left after the 16 px icon and its 8 px gap, with no line limit
        // unless layoutFor asks for one.
        layout.lines = wrappedLines(failedMessage(viewModel_), detailFont(), contentWidth - 24, maxLines, &layout.cut);
        const double texts =
            lineHeight(titleFont()) + 2 + lineHeight(detailFont()) * std::max<qsizetype>(1, layout.lines.size());
        // The icon and the texts as one row, centred on the card.
        const QFontMetricsF detail(detailFont());
        // The text block is as wide as the widest of the title and the lines, rounded up plus one
        // pixel and capped at the room, so a short message makes a narrow row that can be centred.
        double textWidth = QFontMetricsF(titleFont()).horizontalAdvance(tr("Export Failed"));
        for (const QString& line : layout.lines) textWidth = std::max(textWidth, detail.horizontalAdvance(line));
        textWidth = std::min(std::ceil(textWidth) + 1, contentWidth - 24);
        // Centres icon, gap and text as one row: with 288 px of content and 120 px of text, the
        // row starts 72 px in.
        const double rowLeft = left + (contentWidth - (16 + 8 + textWidth)) / 2;
        const double rowHeight = std::max(16.0, texts);
        layout.icon = QRectF(rowLeft, top + rowHeight / 2 - 8, 16, 16);
        const double textLeft = rowLeft + 24;
        // Only moves down when the texts are shorter than the 16 px icon; otherwise the texts
        // start at the top.
        double textY = top + (rowHeight - texts) / 2;
        layout.title = QRectF(textLeft, textY, textWidth, lineHeight(titleFont()));
        textY += lineHeight(titleFont()) + 2;
        // lineRects runs parallel to lines, index for index; messageLines and paintFailed both
        // rely on this.
        for (qsizetype i = 0; i < layout.lines.size(); ++i) {
            layout.lineRects.append(QRectF(textLeft, textY, textWidth, lineHeight(detailFont())));
            textY += lineHeight(detailFont());
        }
        y += rowHeight;
        break;
    }
    case Content::none: break;
    }
    if (hasDismiss) {
        y += 6;
        const QSizeF dismiss = textButtonSize(tr("Dismiss"), dismissFont());
        layout.dismiss = QRectF(left + (contentWidth - dismiss.width()) / 2, y, dismiss.width(), dismiss.height());
        y += dismiss.height();
    }
    // `y` started at kShadowMargin, so subtracting it gives the height measured from the card's
    // own top.
    layout.cardHeight = y + kPadY - kShadowMargin;
    layout.card = QRectF(kShadowMargin, kShadowMargin, cardWidth, layout.cardHeight);
    return layout;
}

ExportOverlayView::Layout ExportOverlayView::layoutFor(Content content) const {
    // No limit on lines, so the first layouts hold the whole message.
    constexpr int kAllLines = std::numeric_limits<int>::max();
    Layout layout = layoutAt(content, kCardWidth, kAllLines);
    if (content != Content::failed || !parentWidget()) return layout;
    // The whole message: a card too tall for the widget it lies in (its shadow's
    // room included) widens as far as that allows, and only a card that is still
    // too tall at its widest leaves out the message's end (the tooltip has it).
    const double roomWidth = parentWidget()->width() - 2 * kShadowMargin;
    const double roomHeight = parentWidget()->height() - kShadowMargin - kShadowMarginBottom;
    constexpr double kWidthStep = 40;
    // Widens in 40 px steps, the last one clamped to exactly the room's width, until the card fits
    // or is as wide as it can be.
    for (double width = kCardWidth; layout.cardHeight > roomHeight && width < roomWidth;) {
        width = std::min(roomWidth, width + kWidthStep);
        layout = layoutAt(content, width, kAllLines);
    }
    // Still too tall: drops as many lines as the overflow covers, rounded up, keeping at least
    // one. 20 px too tall with 13 px lines drops two; layoutAt then elides the last kept line and
    // sets `cut`.
    if (layout.cardHeight > roomHeight && layout.lines.size() > 1) {
        const double extra = std::ceil((layout.cardHeight - roomHeight) / lineHeight(detailFont()));
        const int kept = std::max(1, int(layout.lines.size()) - int(extra));
        layout = layoutAt(content, layout.card.width(), kept);
    }
    return layout;
}

// Follows shownContent_, so during a fade-out the card's rectangle stays that of the card being
// drawn.
QRectF ExportOverlayView::cardRect() const { return layoutFor(shownContent_).card; }

QFont ExportOverlayView::messageFont() { return detailFont(); }

// Pairs each message line with the rectangle it is drawn in.
QList<ExportOverlayView::TextLine> ExportOverlayView::messageLines() const {
    const Layout layout = layoutFor(shownContent_);
    QList<TextLine> lines;
    for (qsizetype i = 0; i < layout.lines.size(); ++i) lines.append({layout.lines[i], layout.lineRects[i]});
    return lines;
}

// Reads content() and gives nothing while the card is hidden, so a fading card's buttons can no
// longer be hovered or pressed.
std::optional<QRectF> ExportOverlayView::buttonRect(Button button) const {
    if (!isCardVisible()) return std::nullopt;
    const Layout layout = layoutFor(content());
    switch (button) {
    case Button::cancel: return layout.cancel;
    case Button::reveal: return layout.reveal;
    case Button::dismiss: return layout.dismiss;
    }
    return std::nullopt;
}

// The card plus its shadow's room on every side, with the larger margin below.
QSize ExportOverlayView::sizeHint() const {
    const Layout layout = layoutFor(shownContent_);
    return QSize(int(std::ceil(layout.card.width() + 2 * kShadowMargin)),
                 int(std::ceil(layout.cardHeight + kShadowMargin + kShadowMarginBottom)));
}

void ExportOverlayView::modelChanged() {
    const bool visible = isCardVisible();
    // shownContent_ changes only while the card is visible; once hidden it keeps the last content,
    // so the fade-out draws the old card.
    if (visible) {
        shownContent_ = content();
    }
    if (visible != wasVisible_) {
        wasVisible_ = visible;
        if (visible) {
            show();
            raise();
            // Restarts from 0 so each appearance plays in full.
            presence_->setValue(0);
            presence_->animateTo(1);
        } else {
            presence_->animateTo(0);
            // If the spring is already at rest, nothing will call hide later, so the widget hides
            // now.
            if (!presence_->isRunning()) hide();
        }
    }
    // Buttons can move or vanish under a still pointer, so the cursor and hover are refreshed
    // here.
    if (underMouse()) updateCursor(mapFromGlobal(QCursor::pos()));
    if (hoveredButton_ && !buttonRect(*hoveredButton_)) setHoveredButton(std::nullopt);
    // The size follows the new content; cardGeometryChanged lets others place the card again.
    updateGeometry();
    resize(sizeHint());
    emit cardGeometryChanged();
    update();
}

void ExportOverlayView::paintEvent(QPaintEvent*) {
    // A spring overshoot up to 1.2 is kept, so the scale briefly passes 1 while opacity is capped
    // at 1.
    const double p = std::clamp(presence_->value(), 0.0, 1.2);
    if (p <= 0.001 || shownContent_ == Content::none) return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    const Layout layout = layoutFor(shownContent_);
    const QRectF& card = layout.card;
    // Appearing: up from 8 px lower, from 0.92 of its size; leaving: to 0.96. Both
    // anchored at the card's bottom centre and faded.
    const bool appearing = wasVisible_;
    // wasVisible_ is set by modelChanged before the spring starts, so it tells the direction.
    // Appearing at p = 0.5 gives scale 0.96 and 4 px of lift.
    const double scale = appearing ? 0.92 + 0.08 * p : 0.96 + 0.04 * p;
    const double lift = appearing ? 8 * (1 - std::min(p, 1.0)) : 0;
    const QPointF anchor(card.center().x(), card.bottom());
    // Translating to the anchor, scaling and translating back scales about the anchor point.
    painter.translate(anchor + QPointF(0, lift));
    painter.scale(scale, scale);
    painter.translate(-anchor);
    painter.setOpacity(std::min(p, 1.0));
    paintCard(painter, shownContent_, layout);
}

void ExportOverlayView::paintCard(QPainter& painter, Content content, const Layout& layout) {
    paintCardSurface(painter, layout.card);
    switch (content) {
    case Content::exporting: paintExporting(painter, layout); break;
    case Content::complete: paintComplete(painter, layout); break;
    case Content::failed: paintFailed(painter, layout); break;
    case Content::none: break;
    }
    // Only complete and failed layouts set the Dismiss button.
    if (layout.dismiss) {
        paintTextButton(painter, Button::dismiss, *layout.dismiss, tr("Dismiss"), dismissFont(),
                        Theme::withOpacity(Theme::textSecondary(), 0.7));
    }
}

void ExportOverlayView::paintCardSurface(QPainter& painter, const QRectF& card) const {
    // A wide soft shadow under a tight darker one.
    DropShadow::paint(painter, card, kCorner, {QColor(0, 0, 0, int(0.4 * 255)), 20, {0, 8}});
    DropShadow::paint(painter, card, kCorner, {QColor(0, 0, 0, int(0.15 * 255)), 4, {0, 2}});
    QPainterPath shape;
    shape.addRoundedRect(card, kCorner, kCorner);
    // A dark translucent material: a dimmed backdrop covered by the surface at 75 %.
    painter.fillPath(shape, QColor(20, 20, 22, 200));
    painter.fillPath(shape, Theme::withOpacity(Theme::surface(), 0.75));
    // The outline's alpha goes from 0.06 to 0.10 as the pointer comes over the card.
    const double outline = 0.06 + 0.04 * outlineHover_->value();
    painter.setPen(QPen(QColor(255, 255, 255, int(std::round(outline * 255))), 1));
    painter.setBrush(Qt::NoBrush);
    // Inset by half a pixel so the 1 px line covers whole pixels inside the card, with the radius
    // shrunk to match.
    painter.drawRoundedRect(card.adjusted(0.5, 0.5, -0.5, -0.5), kCorner - 0.5, kCorner - 0.5);
}

void ExportOverlayView::paintExporting(QPainter& painter, const Layout& layout) const {
    const double progress = viewModel_ ? viewModel_->progress() : 0;
    painter.setFont(labelFont());
    painter.setPen(Theme::textSecondary());
    painter.drawText(layout.title, Qt::AlignLeft | Qt::AlignVCenter, tr("Exporting"));
    painter.setFont(figureFont());
    painter.setPen(Theme::textPrimary());
    // The percentage goes right-aligned into the same row as the label.
    painter.drawText(layout.title, Qt::AlignRight | Qt::AlignVCenter, percentText(progress));
    if (auto left = timeRemainingText(viewModel_ ? viewModel_->estimatedTimeRemaining() : std::nullopt)) {
        painter.setPen(Theme::textSecondary());
        painter.drawText(layout.timeLeft, Qt::AlignRight | Qt::AlignVCenter, *left);
    }
    paintProgressBar(painter, layout.track, progress,
                     ProgressBarLook{QColor(255, 255, 255, int(std::round(0.06 * 255))), 3, 0});
    if (layout.cancel)
        paintTextButton(painter, Button::cancel, *layout.cancel, tr("Cancel"), labelFont(), Theme::textSecondary());
}

void ExportOverlayView::paintComplete(QPainter& painter, const Layout& layout) const {
    Icon::paint(painter, layout.icon, QStringLiteral("checkmark.circle.fill"), Theme::success());
    painter.setFont(titleFont());
    painter.setPen(Theme::textPrimary());
    painter.drawText(layout.title, Qt::AlignLeft | Qt::AlignVCenter, tr("Export Complete"));
    // Only the file name is shown, elided in the middle so that its start and its extension stay
    // visible.
    const QString name = viewModel_ && viewModel_->exportedURL()
                             ? QString::fromStdString(viewModel_->exportedURL()->filename().string())
                             : QString();
    painter.setFont(detailFont());
    painter.setPen(Theme::textSecondary());
    painter.drawText(layout.detail, Qt::AlignLeft | Qt::AlignVCenter,
                     QFontMetricsF(detailFont()).elidedText(name, Qt::ElideMiddle, layout.detail.width()));
    if (layout.reveal) paintRevealButton(painter, *layout.reveal);
}

void ExportOverlayView::paintFailed(QPainter& painter, const Layout& layout) const {
    Icon::paint(painter, layout.icon, QStringLiteral("xmark.circle.fill"), Theme::destructive());
    painter.setFont(titleFont());
    painter.setPen(Theme::textPrimary());
    painter.drawText(layout.title, Qt::AlignLeft | Qt::AlignVCenter, tr("Export Failed"));
    painter.setFont(detailFont());
    painter.setPen(Theme::textSecondary());
    for (qsizetype i = 0; i < layout.lines.size(); ++i) {
        painter.drawText(layout.lineRects[i], Qt::AlignLeft | Qt::AlignVCenter, layout.lines[i]);
    }
}

void ExportOverlayView::paintTextButton(QPainter& painter, Button button, const QRectF& rect, const QString& text,
                                        const QFont& font, const QColor& foreground) const {
    // Hover moves the text colour toward the primary colour and fades in a white background up to
    // 8 %.
    const double hover = buttonHover_[size_t(button)]->value();
    const QColor fg = Animations::mix(foreground, Theme::textPrimary(), hover);
    painter.save();
    // Multiplied with the painter's opacity, so the button fades along with the card.
    painter.setOpacity(painter.opacity() * buttonOpacity(button));
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(255, 255, 255, int(std::round(0.08 * 255 * hover))));
    painter.drawRoundedRect(rect, 5, 5);
    painter.setFont(font);
    painter.setPen(fg);
    painter.drawText(rect, Qt::AlignCenter, text);
    painter.restore();
}

// The folder symbol, scaled down a little while pressed.
void ExportOverlayView::paintRevealButton(QPainter& painter, const QRectF& rect) const {
    const double hover = buttonHover_[size_t(Button::reveal)]->value();
    painter.save();
    // Fully pressed, the symbol shrinks to 92 %.
    const double press = 1 - 0.08 * revealPress_->value();
    painter.translate(rect.center());
    painter.scale(press, press);
    painter.translate(-rect.center());
    painter.setOpacity(painter.opacity() * buttonOpacity(Button::reveal));
    painter.setPen(Qt::NoPen);
    painter.setBrush(Theme::withOpacity(Theme::accent(), 0.15 * hover));
    painter.drawRoundedRect(rect, 5, 5);
    Icon::paint(painter, QRectF(rect.center().x() - 6.5, rect.center().y() - 6.5, 13, 13), QStringLiteral("folder"),
                Theme::accent());
    painter.restore();
}

std::optional<ExportOverlayView::Button> ExportOverlayView::buttonAt(const QPointF& position) const {
    // The first button whose rectangle holds the point; buttons the current content lacks have no
    // rectangle.
    for (Button b : {Button::cancel, Button::reveal, Button::dismiss}) {
        if (auto r = buttonRect(b); r && r->contains(position)) return b;
    }
    return std::nullopt;
}

void ExportOverlayView::setHoveredButton(std::optional<Button> button) {
    // Returning early on the same button keeps its hover animation from restarting.
    if (hoveredButton_ == button) return;
    if (hoveredButton_) buttonHover_[size_t(*hoveredButton_)]->animateTo(0);
    hoveredButton_ = button;
    if (button) buttonHover_[size_t(*button)]->animateTo(1);
    update();
}

void ExportOverlayView::updateCursor(const QPointF& position) {
    // The shadow's room shows the pointer of what lies below (the canvas's
    // crosshair over the video); the card an arrow, its buttons the pointing hand.
    if (buttonAt(position)) setCursor(CursorModifier::pointingHand);
    else if (cardRect().contains(position) && isCardVisible()) setCursor(CursorModifier::arrow);
    else unsetCursor();
}

void ExportOverlayView::enterEvent(QEnterEvent* event) {
    QWidget::enterEvent(event);
    updateCursor(event->position());
}

// Leaving resets the card's outline, the button hover and the cursor all at once.
void ExportOverlayView::leaveEvent(QEvent* event) {
    QWidget::leaveEvent(event);
    isHovering_ = false;
    outlineHover_->animateTo(0);
    setHoveredButton(std::nullopt);
    unsetCursor();
}

void ExportOverlayView::mouseMoveEvent(QMouseEvent* event) {
    const bool overCard = cardRect().contains(event->position());
    if (overCard != isHovering_) {
        isHovering_ = overCard;
        outlineHover_->animateTo(overCard ? 1 : 0);
    }
    setHoveredButton(buttonAt(event->position()));
    updateCursor(event->position());
    // Ignored outside the card, so the move reaches the parent below.
    if (!overCard) event->ignore();
}

void ExportOverlayView::mousePressEvent(QMouseEvent* event) {
    // Only left presses inside the card are taken; a press on the card but not on a button is
    // still accepted, so it does not reach what lies below.
    if (event->button() != Qt::LeftButton || !cardRect().contains(event->position())) {
        event->ignore();
        return;
    }
    pressedButton_ = buttonAt(event->position());
    if (pressedButton_) press_[size_t(*pressedButton_)]->animateTo(1);
    update();
}

void ExportOverlayView::mouseReleaseEvent(QMouseEvent* event) {
    const auto pressed = pressedButton_;
    // Every press animation goes back, whichever button was pressed; a release outside the card
    // with no button pressed passes on to the parent.
    pressedButton_.reset();
    for (ValueAnimation* press : press_) press->animateTo(0);
    update();
    if (!pressed && !cardRect().contains(event->position())) {
        event->ignore();
        return;
    }
    // Activates only when released over the same button that was pressed, so dragging off a button
    // cancels the click.
    if (pressed && event->button() == Qt::LeftButton && buttonAt(event->position()) == pressed) {
        activate(*pressed);
    }
}

bool ExportOverlayView::eventFilter(QObject* watched, QEvent* event) {
    // Only the failure card's size depends on the parent's size, through layoutFor.
    if (watched == parentWidget() && event->type() == QEvent::Resize && shownContent_ == Content::failed) {
        resize(sizeHint());
        emit cardGeometryChanged();
    }
    // Returns the base result, so the parent's resize is still handled as usual.
    return QWidget::eventFilter(watched, event);
}

bool ExportOverlayView::event(QEvent* event) {
    // Over reveal, the button's label; over a failure card, the detailed error, or the whole
    // message when the card left some of it out.
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        if (buttonAt(help->pos()) == Button::reveal) {
            QToolTip::showText(help->globalPos(), tr("Show in File Manager"), this);
        } else if (content() == Content::failed && cardRect().contains(help->pos()) &&
                   (viewModel_->errorDetail() || layoutFor(Content::failed).cut)) {
            // The message leads with the cause; the full text names the paths (and
            // holds what a card too large for the window left out).
            QToolTip::showText(help->globalPos(), viewModel_->errorDetail().value_or(failedMessage(viewModel_)), this);
        } else {
            // Hides any tooltip left from before when the pointer is over neither; the event is
            // still consumed.
            QToolTip::hideText();
            event->ignore();
        }
        return true;
    }
    return QWidget::event(event);
}

void ExportOverlayView::activate(Button button) {
    // Each button only forwards to the model; the resulting state comes back through stateChanged.
    if (!viewModel_) return;
    switch (button) {
    case Button::cancel: viewModel_->cancelExport(); break;
    case Button::reveal: viewModel_->showInFinder(); break;
    case Button::dismiss: viewModel_->dismiss(); break;
    }
}
