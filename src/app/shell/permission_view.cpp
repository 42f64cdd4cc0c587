/*
 * Builds the screen shown when the screen cannot be captured: a top bar, then a vertically centred
 * column with a tinted badge, a heading, the explanation and two buttons. The buttons only forward
 * to the AppViewModel, and any mode change that follows comes from the model, not from here.
 * CentredParagraphs does its own text layout. Its layout() splits the text at newlines, wraps each
 * paragraph with QTextLayout and centres each wrapped line. sizeHint, heightForWidth, lineRects
 * and paintEvent all recompute from layout(), so the painted lines and the reported height agree.
 */
#include "app/shell/permission_view.h"

#include <algorithm>
#include <cmath>

#include <QFontMetricsF>
#include <QLabel>
#include <QPainter>
#include <QTextLayout>
#include <QVBoxLayout>

#include "app/core/app_view_model.h"
#include "ui/fonts.h"
#include "ui/icon.h"
#include "ui/label.h"
#include "ui/plain_button.h"
#include "ui/theme.h"
#include "ui/top_bar.h"

namespace {

// The accent circle with the record symbol.
class PermissionBadge : public QWidget {
public:
    // The fixed 88 × 88 size keeps the layout from stretching the circle into an ellipse.
    explicit PermissionBadge(QWidget* parent) : QWidget(parent) { setFixedSize(88, 88); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(Theme::withOpacity(Theme::accent(), 0.08));
        painter.drawEllipse(QRectF(rect()));
        // The 38 px symbol is centred, (88 − 38) / 2 = 25 px in from each side.
        Icon::paint(painter, QRectF((width() - 38) / 2.0, (height() - 38) / 2.0, 38, 38),
                    QStringLiteral("record.circle"), Theme::accent());
    }
};

// A centred label built on makeLabel, used here for the heading.
QLabel* label(const QString& text, const QFont& font, const QColor& colour, QWidget* parent) {
    QLabel* l = makeLabel(text, font, colour, parent);
    l->setAlignment(Qt::AlignCenter);
    return l;
}

}  // namespace

// Two paragraphs separated by a newline, which CentredParagraphs centres and wraps separately.
QString PermissionView::explanationText() {
    return QStringLiteral(
        "Ostraval needs screen recording access to capture your screen.\n"
        "Please log in to an X11 session; the setup guide explains how.");
}

PermissionView::PermissionView(AppViewModel* appViewModel, QWidget* parent)
    : QWidget(parent), appViewModel_(appViewModel) {
    setObjectName(QStringLiteral("permissionView"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* bar = new TopBar(this);
    bar->setTitle(QStringLiteral("Ostraval"));
    column->addWidget(bar);

    auto* body = new QVBoxLayout;
    body->setSpacing(24);
    // Equal stretches above and below centre the whole column vertically in the space under the
    // top bar.
    body->addStretch(1);
    body->addWidget(new PermissionBadge(this), 0, Qt::AlignHCenter);

    auto* texts = new QVBoxLayout;
    texts->setSpacing(8);
    texts->addWidget(label(QStringLiteral("Screen Recording Permission"), Fonts::system(17, Fonts::Weight::Semibold),
                           Theme::textPrimary(), this),
                     0, Qt::AlignHCenter);
    // Wraps within 380 px, with a 2 px gap between lines both inside a paragraph and across the
    // newline.
    explanation_ = new CentredParagraphs(explanationText(), Fonts::system(12), Theme::textSecondary(), 380, 2, this);
    texts->addWidget(explanation_);
    body->addLayout(texts);

    openButton_ = new PlainButton(QStringLiteral("Open Setup Guide"), this);
    openButton_->setObjectName(QStringLiteral("openSetupGuide"));
    openButton_->setFont(Fonts::system(13, Fonts::Weight::Semibold));
    openButton_->setPadding(QMarginsF(20, 8, 20, 8));
    // Both buttons share a 200 px minimum width, so the shorter label does not make a narrower
    // button in the stack.
    openButton_->setMinimumWidth(200);
    openButton_->setBackground(Theme::accent());
    openButton_->setForeground(Theme::background());
    openButton_->setCornerRadius(7);

    checkButton_ = new PlainButton(QStringLiteral("Check Again"), this);
    checkButton_->setObjectName(QStringLiteral("checkAgain"));
    checkButton_->setFont(Fonts::system(12, Fonts::Weight::Medium));
    checkButton_->setPadding(QMarginsF(16, 7, 16, 7));
    checkButton_->setMinimumWidth(200);
    checkButton_->setBackground(Theme::surfaceRaised());
    checkButton_->setForeground(Theme::textPrimary());
    checkButton_->setCornerRadius(7);
    checkButton_->setBorder(Theme::border(), 1);

    auto* buttons = new QVBoxLayout;
    buttons->setSpacing(8);
    buttons->addWidget(openButton_, 0, Qt::AlignHCenter);
    buttons->addWidget(checkButton_, 0, Qt::AlignHCenter);
    body->addLayout(buttons);
    body->addStretch(1);
    // Stretch 1 gives the body all the height left under the bar.
    column->addLayout(body, 1);

    // Each press starts its own request; presses are not merged.
    connect(openButton_, &PlainButton::clicked, this, [this] { appViewModel_->requestScreenRecordingPermission(); });
    connect(checkButton_, &PlainButton::clicked, this, [this] { appViewModel_->checkPermission(); });
}

QWidget* PermissionView::explanation() const { return explanation_; }

void PermissionView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), Theme::background());
}

// --- CentredParagraphs

CentredParagraphs::CentredParagraphs(QString text, QFont font, QColor colour, double maxWidth, double lineSpacing,
                                     QWidget* parent)
    : QWidget(parent), text_(std::move(text)), font_(std::move(font)), colour_(std::move(colour)), maxWidth_(maxWidth),
      lineSpacing_(lineSpacing) {
    // Height-for-width lets the layout ask how tall the wrapped text is at the width it offers.
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

std::vector<CentredParagraphs::Line> CentredParagraphs::layout(double width) const {
    // Wrapping uses the smaller of the given width and maxWidth_, at least 1 px, but lines are
    // centred across the full given width. At width 500 with maxWidth_ 380, text wraps at 380 and
    // a 300 px line starts at x = 100.
    const double wrapWidth = std::max(1.0, std::min(width, maxWidth_));
    std::vector<Line> lines;
    double y = 0;
    const QFontMetricsF metrics(font_);
    for (const QString& paragraph : text_.split(QLatin1Char('\n'))) {
        QTextLayout layout(paragraph, font_);
        QTextOption option;
        option.setWrapMode(QTextOption::WordWrap);
        layout.setTextOption(option);
        layout.beginLayout();
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(wrapWidth);
            // Spaces at a break are trimmed, so the measured width, and with it the centring,
            // covers only the visible text.
            const QString piece = paragraph.mid(line.textStart(), line.textLength()).trimmed();
            const double pieceWidth = metrics.horizontalAdvance(piece);
            // The gap goes before every line but the first, across paragraphs too. Two 15 px lines
            // with spacing 2 end at y = 32.
            if (!lines.empty()) y += lineSpacing_;
            lines.push_back({piece, QRectF((width - pieceWidth) / 2, y, pieceWidth, line.height())});
            y += line.height();
        }
        layout.endLayout();
    }
    return lines;
}

std::vector<QRectF> CentredParagraphs::lineRects() const {
    std::vector<QRectF> rects;
    for (const Line& line : layout(width())) rects.push_back(line.rect);
    return rects;
}

// The preferred width is the maximum wrap width, paired with the height the lines need at that
// width.
QSize CentredParagraphs::sizeHint() const { return QSize(int(maxWidth_), heightForWidth(int(maxWidth_))); }

int CentredParagraphs::heightForWidth(int width) const {
    const auto lines = layout(width);
    // The height is the last line's bottom, rounded up; with no lines it is 0.
    return lines.empty() ? 0 : int(std::ceil(lines.back().rect.bottom()));
}

void CentredParagraphs::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setFont(font_);
    painter.setPen(colour_);
    for (const Line& line : layout(width()))
        painter.drawText(line.rect.adjusted(0, 0, 1, 0), Qt::AlignLeft | Qt::AlignVCenter, line.text);
}
