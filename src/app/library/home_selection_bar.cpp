/*
 * Builds the selection bar: a count label and three buttons inside a rounded, shadowed rectangle.
 * The widget is larger than the drawn shape by the shadow margin on every side. One spring,
 * presence_, drives both the opacity effect and the vertical slide through place. follow runs on
 * selection and recordings changes and sets the spring's target. When the spring finishes at 0 the
 * bar hides. The buttons only call the view model.
 */
#include "app/library/home_selection_bar.h"

#include <cmath>

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>

#include "app/library/home_view_model.h"
#include "ui/animation.h"
#include "ui/drop_shadow.h"
#include "ui/fonts.h"
#include "ui/label.h"
#include "ui/plain_button.h"
#include "ui/theme.h"

namespace {
// The bar spring.
constexpr double kBarResponse = 0.3;
constexpr double kBarDamping = 0.85;

const Shadow& barShadow() {
    // Alpha 0.4 × 255 = 102, blur 12, offset 4 down. One static instance serves both the margin
    // computation and the painting.
    static const Shadow shadow{QColor(0, 0, 0, int(std::lround(0.4 * 255))), 12, {0, 4}};
    return shadow;
}

// The shadow's reach rounded up, added to every side of the widget so the shadow is not clipped.
int shadowMargin() { return int(std::ceil(DropShadow::reach(barShadow()))); }
}  // namespace

HomeSelectionBar::HomeSelectionBar(HomeViewModel* viewModel, QWidget* parent) : QWidget(parent), viewModel_(viewModel) {
    setObjectName(QStringLiteral("selectionBar"));
    const int m = shadowMargin();
    auto* row = new QHBoxLayout(this);
    // Inside the rounded rectangle: 16 at the sides, 10 above and below; around it
    // room for the shadow.
    row->setContentsMargins(m + 16, m + 10, m + 16, m + 10);
    row->setSpacing(12);

    count_ = makeLabel(QString(), Fonts::system(12, Fonts::Weight::Semibold), Theme::textPrimary(), this);
    count_->setObjectName(QStringLiteral("selectionCount"));
    row->addWidget(count_, 0, Qt::AlignVCenter);
    row->addStretch(1);

    selectAll_ = new PlainButton(QStringLiteral("Select All"), this);
    selectAll_->setObjectName(QStringLiteral("selectAll"));
    selectAll_->setFont(Fonts::system(12, Fonts::Weight::Medium));
    selectAll_->setForeground(Theme::accent());
    selectAll_->setBackground(Theme::withOpacity(Theme::accent(), 0.10));
    selectAll_->setPadding(QMarginsF(10, 5, 10, 5));
    selectAll_->setCornerRadius(6);
    row->addWidget(selectAll_, 0, Qt::AlignVCenter);

    delete_ = new PlainButton(QStringLiteral("Delete"), this);
    delete_->setObjectName(QStringLiteral("deleteSelection"));
    delete_->setSymbol(QStringLiteral("trash"), 11);
    delete_->setSpacing(4);
    delete_->setFont(Fonts::system(12, Fonts::Weight::Semibold));
    delete_->setForeground(Theme::destructive());
    delete_->setBackground(Theme::withOpacity(Theme::destructive(), 0.15));
    delete_->setPadding(QMarginsF(10, 5, 10, 5));
    delete_->setCornerRadius(6);
    row->addWidget(delete_, 0, Qt::AlignVCenter);

    close_ = new PlainButton(this);
    close_->setObjectName(QStringLiteral("closeSelection"));
    close_->setSymbol(QStringLiteral("xmark"), 11);
    close_->setForeground(Theme::textSecondary());
    close_->setFixedFrame(QSizeF(24, 24));
    row->addWidget(close_, 0, Qt::AlignVCenter);

    opacity_ = new QGraphicsOpacityEffect(this);
    // The bar starts transparent and hidden, so the first selection fades and slides it in from
    // the bottom.
    opacity_->setOpacity(0);
    setGraphicsEffect(opacity_);
    presence_ = new SpringAnimation(kBarResponse, kBarDamping, 0, this);
    connect(presence_, &ValueAnimation::valueChanged, this, [this](double value) {
        // Clamped because spring overshoot would give an opacity outside 0…1. Re-placing on every
        // frame makes the vertical offset follow the same value.
        opacity_->setOpacity(std::clamp(value, 0.0, 1.0));
        if (parentWidget()) place(parentWidget()->size());
    });
    connect(presence_, &ValueAnimation::finished, this, [this] {
        // Hides only when the spring finished heading to 0; finishing at 1 leaves the bar shown.
        if (presence_->target() == 0) hide();
    });

    connect(selectAll_, &PlainButton::clicked, this, [this] {
        // As the label showed: all selected clears, otherwise selects every entry.
        if (viewModel_->allSelected()) {
            viewModel_->clearSelection();
        } else {
            viewModel_->toggleSelectAll();
        }
    });
    // Only asks the model to show the confirmation; the deletion itself runs from HomeView's
    // alert.
    connect(delete_, &PlainButton::clicked, this, [this] { viewModel_->setShowBatchDeleteAlert(true); });
    connect(close_, &PlainButton::clicked, this, [this] { viewModel_->clearSelection(); });
    connect(viewModel_, &HomeViewModel::selectionChanged, this, &HomeSelectionBar::follow);
    connect(viewModel_, &HomeViewModel::recordingsChanged, this, &HomeSelectionBar::follow);
    // Hidden first, then follow shows the bar straight away if a selection already exists.
    hide();
    follow();
}

double HomeSelectionBar::presence() const { return presence_->value(); }

void HomeSelectionBar::follow() {
    const bool shown = !viewModel_->selectedItems().empty();
    if (shown) {
        // The texts keep the last count while the bar slides out.
        count_->setText(viewModel_->selectionText());
        selectAll_->setText(viewModel_->allSelected() ? QStringLiteral("Deselect All") : QStringLiteral("Select All"));
        // Placing before show puts the bar at its offset for the current presence, so it starts
        // out of view instead of flashing at its resting spot. raise keeps it above the grid page.
        if (!isVisible() && parentWidget()) {
            place(parentWidget()->size());
            show();
            raise();
        }
    }
    presence_->animateTo(shown ? 1 : 0);
    // With animations off, the bar is hidden here directly rather than left to the spring.
    if (!shown && !Animations::enabled()) hide();
}

// The drawn shape sits kSideMargin from the sides, and its bottom kBottomMargin above the screen's
// bottom. The widget extends the shadow margin m beyond it. Worked with m = 20, height 84 and a
// screen of 800×600: x = −4, width = 808, y = 600 − 12 − 64 = 524, so the shape ends at 588.
QRect HomeSelectionBar::restingGeometry(const QSize& screenSize) const {
    const int m = shadowMargin();
    const int height = sizeHint().height();
    const int x = int(kSideMargin) - m;
    const int width = screenSize.width() - 2 * int(kSideMargin) + 2 * m;
    const int y = screenSize.height() - int(kBottomMargin) - (height - m);
    // A screen narrower than the margins gives width 0, not a negative width.
    return QRect(x, y, std::max(width, 0), height);
}

void HomeSelectionBar::place(const QSize& screenSize) {
    QRect target = restingGeometry(screenSize);
    // Out of view below the bottom edge at presence 0.
    const double hiddenShift = target.height() + kBottomMargin;
    // At presence 0 the top moves to the screen height plus m, below the bottom edge; at 1 the bar
    // rests; values in between slide it proportionally.
    target.translate(0, int(std::lround((1.0 - presence_->value()) * hiddenShift)));
    setGeometry(target);
}

void HomeSelectionBar::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const int m = shadowMargin();
    // The rounded shape is the widget rectangle less the shadow margin, the same margin the layout
    // added to its contents.
    const QRectF shape = QRectF(rect()).adjusted(m, m, -m, -m);
    DropShadow::paint(painter, shape, kRadius, barShadow());
    painter.setPen(QPen(Theme::border(), 1));
    painter.setBrush(Theme::surface());
    // The half-pixel inset centres the 1-pixel border on whole pixels.
    painter.drawRoundedRect(shape.adjusted(0.5, 0.5, -0.5, -0.5), kRadius, kRadius);
}
