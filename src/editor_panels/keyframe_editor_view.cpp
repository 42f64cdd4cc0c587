/*
 * Builds the keyframe editor top to bottom, then sets up the spring that opens and closes the
 * details line. setKeyframe fills every control from a keyframe and keeps a copy in keyframe_.
 * Slider and easing edits copy keyframe_, change one field and send the whole keyframe to the view
 * model's updateKeyframe; keyframe_ itself changes only when setKeyframe is called again. Delete
 * first checks that the project still holds the keyframe's id. The spring's value drives the
 * details line's visibility, maximum height and opacity.
 */
#include "editor_panels/keyframe_editor_view.h"

#include <algorithm>
#include <cmath>

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include "editor/editor_view_model.h"
#include "editor/format_timecode.h"
#include "editor_panels/inspector_controls.h"
#include "editor_panels/keyframe_previews.h"
#include "ui/animation.h"
#include "ui/fonts.h"
#include "ui/label.h"
#include "ui/plain_button.h"
#include "ui/slider_row.h"
#include "ui/theme.h"

using namespace inspector;

namespace {

// The amber diamond before the keyframe's title, 8 × 8.
class DiamondMark : public QWidget {
public:
    explicit DiamondMark(QWidget* parent) : QWidget(parent) { setFixedSize(8, 8); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.fillPath(diamondPath(QRectF(rect())), Theme::accent());
    }
};

}  // namespace

KeyframeEditorView::KeyframeEditorView(EditorViewModel* viewModel, bool showDetails, QWidget* parent)
    : QWidget(parent), viewModel_(viewModel), showDetails_(showDetails) {
    auto* layout = column(16, this);
    layout->addLayout(makeHeader());
    preview_ = new ZoomRectPreview(this);
    layout->addWidget(preview_);
    layout->addWidget(makeSpeedRow());
    layout->addWidget(makeAnimationSection());
    layout->addWidget(makeDeleteButton());
    layout->addLayout(makeDetailsToggle());
    layout->addWidget(makeDetailsLine());

    detailsSpring_ = new SpringAnimation(0.3, 0.8, 0, this);
    connect(detailsSpring_, &ValueAnimation::valueChanged, this, &KeyframeEditorView::applyDetailsProgress);
    // The spring starts at rest on the end state, and that progress is applied once here so the
    // line's height and opacity match before any animation runs.
    detailsSpring_->setValue(showDetails_ ? 1 : 0);
    applyDetailsProgress(detailsSpring_->value());
    // Chevron down means shown, right means hidden; toggleDetails keeps the same mapping.
    detailsButton_->setSymbol(showDetails_ ? QStringLiteral("chevron.down") : QStringLiteral("chevron.right"), 8);
}

QLayout* KeyframeEditorView::makeHeader() {
    auto* header = new QHBoxLayout;
    header->setSpacing(8);
    auto* titleBox = new QHBoxLayout;
    titleBox->setSpacing(6);
    titleBox->addWidget(new DiamondMark(this));
    title_ = makeLabel(QString(), Fonts::tracked(Fonts::monospaced(11, Fonts::Weight::Bold), 1), Theme::accent(), this);
    titleBox->addWidget(title_);
    header->addLayout(titleBox);
    header->addStretch(1);
    span_ = makeLabel(QString(), Fonts::monospaced(12, Fonts::Weight::Medium), Theme::textSecondary(), this);
    header->addWidget(span_);
    return header;
}

QWidget* KeyframeEditorView::makeSpeedRow() {
    // Transition speed from 0.1 to 2.0 seconds in 0.1 steps; 0.5 reads "0.5s".
    speed_ = sliderRow(tr("Speed"), "%.1fs", 0.1, 2.0, 0.1, this);
    connect(speed_, &SliderRow::valueChanged, this, [this](double v) {
        // Edits a copy, so keyframe_ keeps the shown values until setKeyframe passes the stored
        // result back.
        ZoomKeyframe copy = keyframe_;
        copy.transitionDuration = v;
        write(copy);
    });
    return speed_;
}

QWidget* KeyframeEditorView::makeAnimationSection() {
    auto* animation = new QWidget(this);
    auto* animationColumn = column(6, animation);
    animationColumn->addWidget(captionLabel(tr("Animation"), animation));
    easingPreview_ = new EasingPreview(animation);
    animationColumn->addWidget(easingPreview_);
    std::vector<SegmentedRow::Option> easings;
    // Option i of the grid is entry i of kEasingTypeStrings; the activated handler and setKeyframe
    // both rely on that order.
    for (const auto& [type, label] : kEasingTypeStrings)
        easings.emplace_back(QString::fromUtf8(label.data(), int(label.size())));
    // Three easing options per row.
    easing_ = optionRow(SegmentedRow::Style::Inset, std::move(easings), 10, animation, 3);
    connect(easing_, &SegmentedRow::activated, this, [this](int index) {
        ZoomKeyframe copy = keyframe_;
        copy.easingType = kEasingTypeStrings[size_t(index)].first;
        write(copy);
    });
    animationColumn->addWidget(easing_);
    return animation;
}

QWidget* KeyframeEditorView::makeDeleteButton() {
    delete_ = new PlainButton(tr("Delete"), this);
    delete_->setSymbol(QStringLiteral("trash"), 10);
    delete_->setFont(Fonts::system(11, Fonts::Weight::Medium));
    delete_->setForeground(Theme::withOpacity(Theme::destructive(), 0.8));
    delete_->setBackground(Theme::withOpacity(Theme::destructive(), 0.10));
    delete_->setBorder(Theme::withOpacity(Theme::destructive(), 0.15), 1);
    delete_->setCornerRadius(5);
    delete_->setPadding(QMarginsF(0, 6, 0, 6));
    delete_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    connect(delete_, &PlainButton::clicked, this, [this] {
        // A second click of a double click finds the keyframe gone and does nothing.
        if (!viewModel_) return;
        // The id is looked up in the live project rather than trusting keyframe_, which may no
        // longer be stored.
        const auto& keyframes = viewModel_->project().keyframes;
        const Uuid id = keyframe_.id;
        if (std::none_of(keyframes.begin(), keyframes.end(), [&](const ZoomKeyframe& k) { return k.id == id; })) return;
        viewModel_->deleteKeyframe(id);
    });
    return delete_;
}

QLayout* KeyframeEditorView::makeDetailsToggle() {
    detailsButton_ = new PlainButton(tr("Details"), this);
    detailsButton_->setFont(Fonts::system(10, Fonts::Weight::Medium));
    detailsButton_->setForeground(Theme::withOpacity(Theme::textSecondary(), 0.6));
    detailsButton_->setSpacing(4);
    connect(detailsButton_, &PlainButton::clicked, this, &KeyframeEditorView::toggleDetails);
    auto* toggleRow = new QHBoxLayout;
    toggleRow->addWidget(detailsButton_);
    toggleRow->addStretch(1);
    return toggleRow;
}

QWidget* KeyframeEditorView::makeDetailsLine() {
    details_ = new QWidget(this);
    auto* line = new QHBoxLayout(details_);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(12);
    const char* letters[] = {"W", "H", "X", "Y"};
    // Four dimmed letters, each followed by a value label that setKeyframe fills.
    for (int i = 0; i < 4; ++i) {
        auto* pair = new QHBoxLayout;
        pair->setSpacing(3);
        pair->addWidget(makeLabel(QString::fromLatin1(letters[i]), Fonts::monospaced(9, Fonts::Weight::Bold),
                                  Theme::withOpacity(Theme::textSecondary(), 0.5), details_));
        detailValues_[i] =
            makeLabel(QString(), Fonts::monospaced(11, Fonts::Weight::Medium), Theme::textPrimary(), details_);
        pair->addWidget(detailValues_[i]);
        line->addLayout(pair);
    }
    line->addStretch(1);
    // applyDetailsProgress sets this effect's opacity as the spring moves.
    detailsOpacity_ = new QGraphicsOpacityEffect(details_);
    details_->setGraphicsEffect(detailsOpacity_);
    return details_;
}

void KeyframeEditorView::setKeyframe(int index, const ZoomKeyframe& keyframe, Size videoSize) {
    keyframe_ = keyframe;
    // The index is zero-based, so index 0 reads "KEYFRAME 1".
    title_->setText(QStringLiteral("KEYFRAME %1").arg(index + 1));
    span_->setText(formatTimecode(keyframe.timestamp) + QStringLiteral(" - ") + formatTimecode(keyframe.endTime));
    preview_->setValues(videoSize, keyframe.rect);
    speed_->setValue(keyframe.transitionDuration);
    easingPreview_->setEasingType(keyframe.easingType);
    // The easing index stays -1 when the stored type matches no table entry.
    int easing = -1;
    for (int i = 0; i < int(kEasingTypeStrings.size()); ++i)
        if (kEasingTypeStrings[size_t(i)].first == keyframe.easingType) easing = i;
    easing_->setSelectedIndex(easing);
    // Same order as the letters W, H, X, Y; "%.0f" rounds, so a width of 1279.6 shows "1280".
    const double values[] = {keyframe.rect.size.width, keyframe.rect.size.height, keyframe.rect.origin.x,
                             keyframe.rect.origin.y};
    for (int i = 0; i < 4; ++i) detailValues_[i]->setText(QString::asprintf("%.0f", values[i]));
}

QStringList KeyframeEditorView::detailsTexts() const {
    QStringList texts;
    for (QLabel* label : detailValues_) texts << label->text();
    return texts;
}

void KeyframeEditorView::write(const ZoomKeyframe& keyframe) {
    // With no view model the edit is dropped and nothing changes.
    if (viewModel_) viewModel_->updateKeyframe(keyframe);
}

void KeyframeEditorView::toggleDetails() {
    showDetails_ = !showDetails_;
    detailsButton_->setSymbol(showDetails_ ? QStringLiteral("chevron.down") : QStringLiteral("chevron.right"), 8);
    detailsSpring_->animateTo(showDetails_ ? 1 : 0);
    // If the spring is not running after animateTo, the new state is applied at once instead of
    // waiting for spring values.
    if (!detailsSpring_->isRunning()) applyDetailsProgress(detailsSpring_->value());
    emit showDetailsChanged(showDetails_);
}

void KeyframeEditorView::applyDetailsProgress(double progress) {
    // The line fades and slides down from the toggle as the spring moves; the
    // spring's overshoot is cut at fully shown.
    const double p = std::clamp(progress, 0.0, 1.0);
    // The natural height is the line's full size hint, scaled by progress during the animation.
    const int natural = details_->sizeHint().height();
    // The line stays visible while opening and until progress falls to about zero while closing.
    details_->setVisible(showDetails_ || p > 0.001);
    // Example: natural height 20 at progress 0.5 gives a 10 px cap; only fully shown and open
    // lifts the cap entirely, so a closing line at progress 1 is still capped at 20.
    details_->setMaximumHeight(showDetails_ && p >= 1 ? QWIDGETSIZE_MAX : int(std::lround(natural * p)));
    detailsOpacity_->setOpacity(p);
}
