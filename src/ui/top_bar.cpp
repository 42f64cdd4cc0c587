/*
 * Lays out a fixed-height bar as three horizontal groups: leading (title first), centre and
 * trailing. Equal stretches sit on both sides of the centre group, so it stays midway between the
 * leading and trailing groups. paintEvent fills the bar with the surface colour and draws the
 * bottom border line in the pixel that the layout's bottom margin keeps clear.
 */
#include "ui/top_bar.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>

#include "ui/fonts.h"
#include "ui/label.h"
#include "ui/theme.h"

TopBar::TopBar(QWidget* parent) : QWidget(parent) {
    setFixedHeight(kHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    title_ = makeLabel(QString(), Fonts::system(13, Fonts::Weight::Semibold), Theme::textPrimary(), this);
    title_->hide();

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(kPadding, 0, kPadding, 1);  // the bottom pixel is the border line
    row->setSpacing(0);
    leading_ = new QHBoxLayout;
    leading_->setSpacing(10);
    leading_->addWidget(title_);
    centre_ = new QHBoxLayout;
    centre_->setSpacing(0);
    trailing_ = new QHBoxLayout;
    trailing_->setSpacing(10);
    row->addLayout(leading_);
    row->addStretch(1);
    row->addLayout(centre_);
    row->addStretch(1);
    row->addLayout(trailing_);
}

void TopBar::setTitle(const QString& title) {
    title_->setText(title);
    // An empty title hides the label, so it takes no width or spacing in the leading group.
    title_->setVisible(!title.isEmpty());
}

QString TopBar::title() const { return title_->text(); }

void TopBar::addLeading(QWidget* widget) { leading_->addWidget(widget, 0, Qt::AlignVCenter); }
void TopBar::addTrailing(QWidget* widget) { trailing_->addWidget(widget, 0, Qt::AlignVCenter); }

void TopBar::setCentre(QWidget* widget) {
    // Each previous centre widget is deleted along with its layout item, so callers must not keep
    // using a replaced centre; a null widget just clears the centre.
    while (QLayoutItem* item = centre_->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    if (widget) centre_->addWidget(widget, 0, Qt::AlignVCenter);
}

void TopBar::setLeadingSpacing(int spacing) { leading_->setSpacing(spacing); }
void TopBar::setTrailingSpacing(int spacing) { trailing_->setSpacing(spacing); }

void TopBar::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), Theme::surface());
    p.fillRect(QRect(0, height() - 1, width(), 1), Theme::border());
}
