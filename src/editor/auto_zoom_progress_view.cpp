/*
 * Builds a two-page stack: a spinner row and a column of caption, bar and percentage. The view
 * model's progress picks the page: page 0 while there is no report or no view model, page 1 once a
 * report arrives. refresh runs at construction and on each progressChanged. The query methods read
 * the current page, so page 0 gives an empty percentage and a zero bar.
 */
#include "editor/auto_zoom_progress_view.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QStackedLayout>
#include <QVBoxLayout>
#include <cmath>

#include "editor/auto_zoom_view_model.h"
#include "ui/fonts.h"
#include "ui/label.h"
#include "ui/progress_bar.h"
#include "ui/spinner.h"
#include "ui/theme.h"

namespace {

// 11 or 10 px medium text in the secondary colour, system or monospaced.
QLabel* captionLabel(QWidget* parent, int pixelSize, bool monospaced) {
    return makeLabel(QString(),
                     monospaced ? Fonts::monospaced(pixelSize, Fonts::Weight::Medium)
                                : Fonts::system(pixelSize, Fonts::Weight::Medium),
                     Theme::textSecondary(), parent);
}

}  // namespace

AutoZoomProgressView::AutoZoomProgressView(AutoZoomViewModel* viewModel, QWidget* parent)
    : QWidget(parent), viewModel_(viewModel) {
    stack_ = new QStackedLayout(this);
    stack_->setContentsMargins(0, 0, 0, 0);

    startingRow_ = new QWidget(this);
    auto* row = new QHBoxLayout(startingRow_);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    spinner_ = new Spinner(Spinner::Look::arc, 16, startingRow_);
    startingLabel_ = captionLabel(startingRow_, 11, false);
    startingLabel_->setText("Starting analysis...");
    row->addWidget(spinner_, 0, Qt::AlignVCenter);
    row->addWidget(startingLabel_, 0, Qt::AlignVCenter);
    row->addStretch(1);
    stack_->addWidget(startingRow_);

    auto* progressBox = new QWidget(this);
    auto* column = new QVBoxLayout(progressBox);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    caption_ = captionLabel(progressBox, 11, false);
    bar_ = new ProgressBar(progressBox);
    percent_ = captionLabel(progressBox, 10, true);
    column->addWidget(caption_, 0, Qt::AlignLeft);
    column->addWidget(bar_);
    column->addWidget(percent_, 0, Qt::AlignLeft);
    stack_->addWidget(progressBox);

    // Without a view model no signal is connected, and the view stays on the starting page for
    // good.
    if (viewModel_) connect(viewModel_, &AutoZoomViewModel::progressChanged, this, &AutoZoomProgressView::refresh);
    refresh();
}

void AutoZoomProgressView::refresh() {
    // viewModel_ is a QPointer, so a view model that has been deleted reads as null and the
    // starting page shows.
    const auto progress = viewModel_ ? viewModel_->progress() : std::nullopt;
    if (!progress) {
        stack_->setCurrentIndex(0);
        return;
    }
    // The phase text is a string_view, so it is converted with its explicit size. A phase missing
    // from the table gives an empty caption.
    caption_->setText(QString::fromUtf8(AutoZoomService::text(progress->phase).data(),
                                        qsizetype(AutoZoomService::text(progress->phase).size())));
    bar_->setValue(progress->overallProgress);
    // The value is truncated, not rounded: 0.999 shows 99%, so 100% appears only at exactly 1.0.
    percent_->setText(QString::number(int(std::trunc(progress->overallProgress * 100))) + "%");
    stack_->setCurrentIndex(1);
}

QString AutoZoomProgressView::captionText() const {
    return stack_->currentIndex() == 0 ? startingLabel_->text() : caption_->text();
}

QString AutoZoomProgressView::percentText() const { return stack_->currentIndex() == 0 ? QString() : percent_->text(); }

bool AutoZoomProgressView::showsSpinner() const { return stack_->currentIndex() == 0; }

double AutoZoomProgressView::barValue() const { return stack_->currentIndex() == 0 ? 0 : bar_->value(); }

// The width is fixed. A height of 20 fits the one-row spinner page and 48 fits the three-row
// progress page.
QSize AutoZoomProgressView::sizeHint() const { return QSize(240, stack_->currentIndex() == 0 ? 20 : 48); }
