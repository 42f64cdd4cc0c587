/*
 * Builds the inspector's Zoom tab: an auto-zoom section that swaps a progress view for the idle
 * controls while a run goes, a separator, then either a placeholder or the editor of the selected
 * keyframe. refresh() fills every control from the view model; the constructor runs it once and
 * the view-model signals run it again while the tab is not hidden. User actions go straight to the
 * view model (intensity, generate, clear) and then refresh() reads the outcome back, so the tab
 * keeps no copy of the project. Without a view model the controls are built but never filled.
 */
#include "editor_panels/zoom_tab_view.h"

#include <algorithm>

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include "editor/auto_zoom_progress_view.h"
#include "editor/editor_view_model.h"
#include "editor_panels/inspector_controls.h"
#include "editor_panels/keyframe_editor_view.h"
#include "ui/fonts.h"
#include "ui/icon.h"
#include "ui/label.h"
#include "ui/plain_button.h"
#include "ui/separator_line.h"
#include "ui/slider_row.h"
#include "ui/theme.h"

using namespace inspector;

namespace {

// The light "diamond" symbol of the placeholder, 24 px.
class PlaceholderSymbol : public QWidget {
public:
    // Fixed at 24 × 24 so the column lays the symbol out at its painted size.
    explicit PlaceholderSymbol(QWidget* parent) : QWidget(parent) { setFixedSize(24, 24); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        Icon::paint(p, QRectF(rect()), QStringLiteral("diamond"), Theme::withOpacity(Theme::textSecondary(), 0.4));
    }
};

// The centred symbol, title and two-line hint shown when no keyframe is being edited; everything
// is parented to `parent`, which owns it.
QWidget* makePlaceholder(QWidget* parent) {
    auto* box = new QWidget(parent);
    auto* layout = column(8, box);
    layout->setContentsMargins(0, 32, 0, 32);
    layout->addWidget(new PlaceholderSymbol(box), 0, Qt::AlignHCenter);
    layout->addWidget(makeLabel(QObject::tr("No Keyframe Selected"), Fonts::system(12, Fonts::Weight::Medium),
                                Theme::textSecondary(), box),
                      0, Qt::AlignHCenter);
    // The two lines are translated separately and joined by a newline, and the label is centred so
    // each line sits under the title.
    QLabel* hint =
        makeLabel(QObject::tr("Click a keyframe on the timeline") + QLatin1Char('\n') + QObject::tr("or add a new one"),
                  Fonts::system(11), Theme::withOpacity(Theme::textSecondary(), 0.6), box);
    hint->setAlignment(Qt::AlignHCenter);
    layout->addWidget(hint, 0, Qt::AlignHCenter);
    return box;
}

}  // namespace

ZoomTabView::ZoomTabView(EditorViewModel* viewModel, bool showZoomDetails, QWidget* parent)
    : QWidget(parent), viewModel_(viewModel) {
    auto* layout = column(20, this);

    // 1. AUTO ZOOM
    auto* section = new QWidget(this);
    auto* sectionColumn = column(12, section);
    sectionColumn->addWidget(sectionTitle(tr("AUTO ZOOM"), section));

    // Null is passed rather than dereferencing a missing view model.
    progress_ = new AutoZoomProgressView(viewModel ? viewModel->autoZoomViewModel() : nullptr, section);
    sectionColumn->addWidget(progress_);

    idle_ = new QWidget(section);
    auto* idleColumn = column(12, idle_);
    intensity_ = sliderRow(tr("Intensity"), "%.0f%%", 0, 1, 0.1, idle_, 100);
    // Reads the whole settings, changes only the aggressiveness and writes them back, so the other
    // settings keep their values.
    connect(intensity_, &SliderRow::valueChanged, this, [this](double v) {
        // viewModel_ is a QPointer, so once the view model is destroyed it reads null and the
        // slider does nothing.
        if (!viewModel_) return;
        AutoZoomSettings settings = viewModel_->autoZoomSettings();
        settings.aggressiveness = v;
        viewModel_->setAutoZoomSettings(settings);
    });
    idleColumn->addWidget(intensity_);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    generate_ = new PlainButton(tr("Generate"), idle_);
    generate_->setSymbol(QStringLiteral("wand.and.stars"), 10);
    generate_->setFont(Fonts::system(11, Fonts::Weight::Medium));
    generate_->setForeground(Theme::accent());
    generate_->setBackground(Theme::withOpacity(Theme::accent(), 0.15));
    generate_->setCornerRadius(5);
    generate_->setPadding(QMarginsF(0, 6, 0, 6));
    // Expanding, with stretch 1 below, gives Generate the row's width that Clear leaves, which is
    // why it needs no side padding while Clear pads 12 on each side.
    generate_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    connect(generate_, &PlainButton::clicked, this, &ZoomTabView::generate);
    buttons->addWidget(generate_, 1);
    clear_ = new PlainButton(tr("Clear"), idle_);
    clear_->setSymbol(QStringLiteral("xmark"), 10);
    clear_->setFont(Fonts::system(11, Fonts::Weight::Medium));
    clear_->setForeground(Theme::textSecondary());
    clear_->setBackground(Theme::surfaceRaised());
    clear_->setBorder(Theme::border(), 1);
    clear_->setCornerRadius(5);
    clear_->setPadding(QMarginsF(12, 6, 12, 6));
    connect(clear_, &PlainButton::clicked, this, &ZoomTabView::clear);
    buttons->addWidget(clear_);
    idleColumn->addLayout(buttons);

    // Both labels start empty; refresh() sets their text and decides whether they show.
    count_ = makeLabel(QString(), Fonts::system(10, Fonts::Weight::Medium), Theme::success(), idle_);
    idleColumn->addWidget(count_);
    error_ = makeLabel(QString(), Fonts::system(10, Fonts::Weight::Medium), Theme::destructive(), idle_);
    error_->setWordWrap(true);
    idleColumn->addWidget(error_);
    sectionColumn->addWidget(idle_);
    layout->addWidget(section);

    // 2. Separator
    layout->addWidget(new SeparatorLine(Qt::Horizontal, this));

    // 3. The keyframe block
    placeholder_ = makePlaceholder(this);
    layout->addWidget(placeholder_);
    editor_ = new KeyframeEditorView(viewModel, showZoomDetails, this);
    layout->addWidget(editor_);

    if (viewModel) {
        // Signals arriving while the tab is hidden are dropped, so whoever shows it again has to
        // call refresh() for it to catch up.
        auto refreshShown = [this] {
            if (!isHidden()) refresh();
        };
        connect(viewModel, &EditorViewModel::projectChanged, this, refreshShown);
        connect(viewModel, &EditorViewModel::selectedKeyframeIDChanged, this, refreshShown);
        connect(viewModel, &EditorViewModel::videoSizeChanged, this, refreshShown);
        connect(viewModel, &EditorViewModel::autoZoomSettingsChanged, this, refreshShown);
        // The automatic zoom's running state, count and error drive the AUTO ZOOM section, so its
        // changes refresh too; it is dereferenced here, so it must exist whenever a view model is
        // given.
        AutoZoomViewModel* autoZoom = viewModel->autoZoomViewModel();
        connect(autoZoom, &AutoZoomViewModel::isGeneratingChanged, this, refreshShown);
        connect(autoZoom, &AutoZoomViewModel::generatedCountChanged, this, refreshShown);
        connect(autoZoom, &AutoZoomViewModel::errorChanged, this, refreshShown);
    }
    // Runs even without a signal so the tab starts filled.
    refresh();
}

// The setting lives in the keyframe editor, which received it at construction.
bool ZoomTabView::showZoomDetails() const { return editor_->showDetails(); }

void ZoomTabView::generate() {
    // The view model starts nothing while a run is under way, so a double click
    // starts one run.
    if (viewModel_ && !viewModel_->isGenerating()) viewModel_->generateAutoZoom();
    // Refreshes even when no run started, so the progress view replaces the idle controls as soon
    // as isGenerating turns true.
    refresh();
}

void ZoomTabView::clear() {
    // Only with keyframes: the second click of a double click writes nothing.
    if (viewModel_ && !viewModel_->project().keyframes.empty()) viewModel_->clearKeyframes();
    refresh();
}

void ZoomTabView::refresh() {
    if (!viewModel_) return;
    // While a run goes only the progress view shows; otherwise only the idle controls do.
    const bool generating = viewModel_->isGenerating();
    progress_->setVisible(generating);
    idle_->setVisible(!generating);
    intensity_->setValue(viewModel_->autoZoomSettings().aggressiveness);
    const auto& keyframes = viewModel_->project().keyframes;
    clear_->setVisible(!keyframes.empty());
    // Shown from one keyframe up: with no run yet, or a run that made none, the count stays
    // hidden; e.g. 3 gives "3 keyframes generated".
    const int count = viewModel_->generatedCount();
    count_->setVisible(count >= 1);
    count_->setText(QString::number(count) + tr(" keyframes generated"));
    const std::optional<QString>& error = viewModel_->autoZoomViewModel()->error();
    error_->setVisible(error.has_value());
    error_->setText(error.value_or(QString()));

    // A selected id that matches no keyframe, as after clearing, counts as no selection and shows
    // the placeholder.
    const auto& selected = viewModel_->selectedKeyframeID();
    auto found = keyframes.end();
    if (selected)
        found =
            std::find_if(keyframes.begin(), keyframes.end(), [&](const ZoomKeyframe& k) { return k.id == *selected; });
    const bool editing = found != keyframes.end();
    if (editing) {
        // The keyframe's rank in time (the editor keeps the list sorted; a stored
        // file may not be): earlier starts, then earlier places in the list.
        int rank = 0;
        // Example: timestamps [5, 2, 5] with the third selected: 2 is earlier, and the first 5
        // ties but sits earlier in the list, so rank is 2.
        for (auto k = keyframes.begin(); k != keyframes.end(); ++k)
            if (k->timestamp < found->timestamp || (k->timestamp == found->timestamp && k < found)) ++rank;
        // Only while editing is the editor given a keyframe; once hidden it keeps its last one.
        editor_->setKeyframe(rank, *found, viewModel_->videoSize());
    }
    // Exactly one of placeholder and editor is visible.
    placeholder_->setVisible(!editing);
    editor_->setVisible(editing);
}
