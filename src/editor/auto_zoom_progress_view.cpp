#include "editor/auto_zoom_progress_view.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QStackedLayout>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "editor/auto_zoom_view_model.h"
#include "ui/fonts.h"
#include "ui/theme.h"

namespace {

const QColor& textSecondary() { return Theme::textSecondary(); }

// A small indeterminate spinner: an arc turning once a second.
class Spinner : public QWidget {
public:
    explicit Spinner(QWidget* parent) : QWidget(parent) {
        setFixedSize(16, 16);
        timer_.setInterval(33);
        connect(&timer_, &QTimer::timeout, this, [this] {
            angle_ = (angle_ + 12) % 360;
            update();
        });
        timer_.start();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPen pen(textSecondary(), 2, Qt::SolidLine, Qt::RoundCap);
        p.setPen(pen);
        p.drawArc(QRectF(2, 2, 12, 12), -angle_ * 16, 270 * 16);
    }

private:
    QTimer timer_;
    int angle_ = 0;
};

// A determinate bar: a rounded track with the done part in the accent colour.
class Bar : public QWidget {
public:
    explicit Bar(QWidget* parent) : QWidget(parent) {
        setFixedHeight(6);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }
    void setValue(double value) {
        value = std::clamp(value, 0.0, 1.0);
        if (value == value_) return;
        value_ = value;
        update();
    }
    double value() const { return value_; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        const QRectF track(0, 1, width(), 4);
        p.setBrush(Theme::withOpacity(Theme::textPrimary(), 0.12));
        p.drawRoundedRect(track, 2, 2);
        if (value_ > 0) {
            p.setBrush(Theme::accent());
            p.drawRoundedRect(QRectF(track.x(), track.y(), std::max(4.0, track.width() * value_), track.height()), 2, 2);
        }
    }

private:
    double value_ = 0;
};

QLabel* makeLabel(QWidget* parent, int pixelSize, bool monospaced) {
    auto* label = new QLabel(parent);
    label->setFont(monospaced ? Fonts::monospaced(pixelSize, Fonts::Weight::Medium)
                              : Fonts::system(pixelSize, Fonts::Weight::Medium));
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, textSecondary());
    label->setPalette(palette);
    return label;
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
    spinner_ = new Spinner(startingRow_);
    startingLabel_ = makeLabel(startingRow_, 11, false);
    startingLabel_->setText("Starting analysis...");
    row->addWidget(spinner_, 0, Qt::AlignVCenter);
    row->addWidget(startingLabel_, 0, Qt::AlignVCenter);
    row->addStretch(1);
    stack_->addWidget(startingRow_);

    auto* progressBox = new QWidget(this);
    auto* column = new QVBoxLayout(progressBox);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    caption_ = makeLabel(progressBox, 11, false);
    bar_ = new Bar(progressBox);
    percent_ = makeLabel(progressBox, 10, true);
    column->addWidget(caption_, 0, Qt::AlignLeft);
    column->addWidget(bar_);
    column->addWidget(percent_, 0, Qt::AlignLeft);
    stack_->addWidget(progressBox);

    if (viewModel_) connect(viewModel_, &AutoZoomViewModel::progressChanged, this, &AutoZoomProgressView::refresh);
    refresh();
}

void AutoZoomProgressView::refresh() {
    const auto progress = viewModel_ ? viewModel_->progress() : std::nullopt;
    if (!progress) {
        stack_->setCurrentIndex(0);
        return;
    }
    caption_->setText(QString::fromUtf8(AutoZoomService::text(progress->phase).data(),
                                        qsizetype(AutoZoomService::text(progress->phase).size())));
    static_cast<Bar*>(bar_)->setValue(progress->overallProgress);
    percent_->setText(QString::number(int(std::trunc(progress->overallProgress * 100))) + "%");
    stack_->setCurrentIndex(1);
}

QString AutoZoomProgressView::captionText() const {
    return stack_->currentIndex() == 0 ? startingLabel_->text() : caption_->text();
}

QString AutoZoomProgressView::percentText() const { return stack_->currentIndex() == 0 ? QString() : percent_->text(); }

bool AutoZoomProgressView::showsSpinner() const { return stack_->currentIndex() == 0; }

double AutoZoomProgressView::barValue() const {
    return stack_->currentIndex() == 0 ? 0 : static_cast<Bar*>(bar_)->value();
}

QSize AutoZoomProgressView::sizeHint() const { return QSize(240, stack_->currentIndex() == 0 ? 20 : 48); }
