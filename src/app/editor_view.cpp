/*
 * Builds the editing screen from its parts, wires the controls' signals to the editor and export
 * models, and pushes model state back into the widgets through the sync methods. build() makes the
 * top bar, notice line, left column and sidebar in that order, then connects them and syncs each
 * widget once so it starts from the model's values. The export card lives inside the canvas and is
 * placed again whenever the canvas area is resized or the card's geometry changes. The destructor
 * removes the widgets while both models still exist, hands the export model off, and leaves the
 * editor model to be destroyed last.
 */
#include "app/editor_view.h"

#include <cmath>

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include "app/shell/content_view.h"
#include "editor/preview_canvas.h"
#include "editor_panels/keyframe_properties_view.h"
#include "editor_panels/timeline_view.h"
#include "editor/transport_bar.h"
#include "export_ui/export_overlay_view.h"
#include "export_ui/export_view_model.h"
#include "export_ui/file_dialog_save_chooser.h"
#include "ui/fonts.h"
#include "ui/label.h"
#include "ui/plain_button.h"
#include "ui/segmented_row.h"
#include "ui/separator_line.h"
#include "ui/theme.h"
#include "ui/top_bar.h"

namespace {

// The sidebar's column: the surface with a 1 px border line over its leading edge.
class SidebarColumn : public QWidget {
public:
    explicit SidebarColumn(QWidget* parent) : QWidget(parent) {}

protected:
    // Fills the surface and paints a 1 px border-coloured line at x 0; the layout's left margin of
    // 1 keeps the inspector off that line.
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(rect(), Theme::surface());
        painter.fillRect(QRect(0, 0, 1, height()), Theme::border());
    }
};

}  // namespace

EditorView::EditorView(const std::filesystem::path& recordingFolder, QWidget* parent)
    : EditorView(recordingFolder, EditorViewModel::PlayerFactory{}, nullptr, parent) {}

EditorView::EditorView(const std::filesystem::path& recordingFolder, EditorViewModel::PlayerFactory players,
                       std::unique_ptr<SaveFileChooser> chooser, QWidget* parent)
    : QWidget(parent) {
    // An empty factory selects the model's own constructor with the real players.
    viewModel_ = players ? std::make_unique<EditorViewModel>(recordingFolder, std::move(players))
                         : std::make_unique<EditorViewModel>(recordingFolder);
    // Without an injected chooser, exports ask for a file through a dialog parented to this view.
    if (!chooser) chooser = std::make_unique<FileDialogSaveChooser>(this);
    exportViewModel_ = std::make_unique<ExportViewModel>(std::move(chooser));
    build();
    syncNoticeLine();  // what is known at opening (another copy holds the recording, a cut project)
}

EditorView::~EditorView() {
    // The widgets first (they call into the models), then the export, which goes on
    // alone when one runs; the editor's model goes last (it flushes its autosave).
    // The model's last save (its pending autosave) no longer reaches the screen.
    QObject::disconnect(viewModel_.get(), nullptr, this, nullptr);
    // Deleted here because the members are destroyed after this body and QWidget deletes its
    // children only after that; children deleted in QWidget's own cleanup would outlive both
    // models.
    for (QWidget* child : findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) delete child;
    // Cleared so the null checks in syncNoticeLine and placeCard see that the widgets are gone.
    noticeLine_ = nullptr;
    card_ = nullptr;
    canvas_ = nullptr;
    timeline_ = nullptr;
    inspector_ = nullptr;
    // A running export outlives the screen and writes its file.
    ExportViewModel::releaseWhenDone(std::move(exportViewModel_));
}

QString EditorView::saveProblemText(const std::optional<std::string>& problem) {
    if (!problem) return {};
    // The system's words come last ("Could not write <file>: Read-only file
    // system"); the file is the recording's own and needs no naming here.
    const std::string::size_type colon = problem->rfind(": ");
    // rfind takes the last ": ", so a message with several cuts keeps only its final part: "Could
    // not write x: Disk: full" gives "full"; a message without ": " is used whole.
    const std::string reason = colon == std::string::npos ? *problem : problem->substr(colon + 2);
    return QStringLiteral("Changes cannot be saved: ") + QString::fromStdString(reason);
}

void EditorView::setRecordingNotice(const QString& notice) {
    recordingNotice_ = notice;
    syncNoticeLine();
}

void EditorView::syncNoticeLine() {
    // No label yet while the constructor runs before makeNoticeLine, and none after the destructor
    // has cleared it.
    if (!noticeLine_) return;
    QStringList lines;
    if (!recordingNotice_.isEmpty()) lines << recordingNotice_;
    // Lines in a fixed order: the shell's notice, then what opening, video and camera reported,
    // and the save problem last.
    if (const auto& opening = viewModel_->openingNotice()) lines << QString::fromStdString(*opening);
    if (const auto& video = viewModel_->videoNotice()) lines << QString::fromStdString(*video);
    if (const auto& camera = viewModel_->cameraNotice()) lines << QString::fromStdString(*camera);
    const std::optional<std::string>& problem = viewModel_->saveProblem();
    if (problem) lines << saveProblemText(problem);
    noticeLine_->setText(lines.join(QLatin1Char('\n')));
    // The tooltip keeps the full message, including the file name that saveProblemText leaves out.
    noticeLine_->setToolTip(problem ? QString::fromStdString(*problem) : QString());
    // Hidden only when every source is empty, so a cleared save problem with no other notice hides
    // the line again.
    noticeLine_->setVisible(!lines.isEmpty());
}

void EditorView::build() {
    setAutoFillBackground(true);
    QPalette colours = palette();
    colours.setColor(QPalette::Window, Theme::background());
    setPalette(colours);

    auto* screen = new QVBoxLayout(this);
    screen->setContentsMargins(0, 0, 0, 0);
    screen->setSpacing(0);
    screen->addWidget(makeTopBar());
    screen->addWidget(makeNoticeLine());
    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    row->addWidget(makeLeftColumn(), 1);
    row->addWidget(makeSidebar());
    screen->addLayout(row, 1);

    // Needs canvasArea_, which exists only once makeLeftColumn has run; the sync calls below
    // likewise need every part built.
    canvasArea_->installEventFilter(this);
    connectControls();
    syncModeSwitch();
    syncTransport();
    syncTimeline();
    placeCard();
}

QWidget* EditorView::makeTopBar() {
    auto* bar = new TopBar(this);
    library_ = new PlainButton(tr("Library"), bar);
    library_->setSymbol(QStringLiteral("chevron.left"), 12);
    library_->setFont(Fonts::system(13, Fonts::Weight::Medium));
    library_->setForeground(Theme::textSecondary());
    bar->addLeading(library_);
    settings_ = new PlainButton(bar);
    settings_->setSymbol(QStringLiteral("gearshape"), 13);
    settings_->setFixedFrame(QSizeF(28, 28));
    settings_->setForeground(Theme::textSecondary());
    modeSwitch_ = new SegmentedRow(SegmentedRow::Style::Compact, bar);
    modeSwitch_->setOptions({{tr("Raw"), {}, 9}, {tr("Preview"), {}, 9}});
    // A click only emits activated; the highlight moves when the model reports canvasModeChanged
    // through syncModeSwitch, so the switch shows the model's mode rather than the click.
    modeSwitch_->setSelectsOnClick(false);
    bar->addTrailing(settings_);
    bar->addTrailing(modeSwitch_);
    return bar;
}

QWidget* EditorView::makeNoticeLine() {
    noticeLine_ = makeLabel(QString(), Fonts::system(12, Fonts::Weight::Medium), Theme::textPrimary(), this);
    noticeLine_->setObjectName(QStringLiteral("noticeLine"));
    noticeLine_->setWordWrap(true);
    noticeLine_->setContentsMargins(16, 6, 16, 6);
    noticeLine_->setAutoFillBackground(true);
    QPalette noticeColours = noticeLine_->palette();
    // The line is tinted with the destructive colour at a quarter opacity.
    noticeColours.setColor(QPalette::Window, Theme::withOpacity(Theme::destructive(), 0.25));
    noticeLine_->setPalette(noticeColours);
    // Stays hidden until syncNoticeLine finds something to say.
    noticeLine_->hide();
    // The opening notice has no signal connected here; it shows on the constructor's sync and on
    // any later sync started by the three signals below.
    connect(viewModel_.get(), &EditorViewModel::saveProblemChanged, this, &EditorView::syncNoticeLine);
    connect(viewModel_.get(), &EditorViewModel::videoNoticeChanged, this, &EditorView::syncNoticeLine);
    connect(viewModel_.get(), &EditorViewModel::cameraNoticeChanged, this, &EditorView::syncNoticeLine);
    return noticeLine_;
}

// The transport bar lays its controls out without overlap down to this width.
static_assert(ContentView::kMinimumWidth - EditorView::kSidebarWidth >= TransportBar::kNarrowestWidth,
              "the editor's narrowest window leaves the transport bar less room than it is laid out for");

QWidget* EditorView::makeLeftColumn() {
    leftColumn_ = new QWidget(this);
    leftColumn_->setMinimumWidth(0);
    // A zero minimum and the Ignored policy let the column shrink below its children's hints, so
    // in a narrow window the fixed-width sidebar keeps its 300 px and the canvas gives way.
    leftColumn_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Expanding);
    auto* column = new QVBoxLayout(leftColumn_);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    canvasArea_ = new QWidget(leftColumn_);
    canvasArea_->setMinimumSize(0, 0);
    canvasArea_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Expanding);
    auto* area = new QVBoxLayout(canvasArea_);
    area->setContentsMargins(0, 0, 0, 0);
    canvas_ = new PreviewCanvas(viewModel_.get(), canvasArea_);
    area->addWidget(canvas_);
    // The card lies in the canvas: clicks on its shadow's room, which the card
    // passes on, reach the canvas there (a waypoint beside the card).
    card_ = new ExportOverlayView(exportViewModel_.get(), canvas_);
    // Only the canvas area stretches; the transport bar, the separator and the timeline keep their
    // own heights below it.
    column->addWidget(canvasArea_, 1);
    transport_ = new TransportBar(leftColumn_);
    column->addWidget(transport_);
    column->addWidget(new SeparatorLine(Qt::Horizontal, leftColumn_));
    timeline_ = new TimelineView(leftColumn_);
    column->addWidget(timeline_);
    return leftColumn_;
}

QWidget* EditorView::makeSidebar() {
    sidebar_ = new SidebarColumn(this);
    sidebar_->setFixedWidth(kSidebarWidth);
    sidebar_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    auto* sidebarLayout = new QHBoxLayout(sidebar_);
    sidebarLayout->setContentsMargins(1, 0, 0, 0);  // the border line at its leading edge
    // The inspector starts on its zoom tab and works on both the editor and the export model.
    inspector_ =
        new KeyframePropertiesView(viewModel_.get(), exportViewModel_.get(), SidebarTab::zoom, false, sidebar_);
    sidebarLayout->addWidget(inspector_);
    return sidebar_;
}

void EditorView::connectControls() {
    connect(library_, &QAbstractButton::clicked, this, &EditorView::libraryRequested);
    connect(settings_, &QAbstractButton::clicked, this, &EditorView::settingsRequested);
    connect(modeSwitch_, &SegmentedRow::activated, this,
            [this](int index) { viewModel_->setCanvasMode(index == 0 ? CanvasMode::raw : CanvasMode::preview); });
    EditorViewModel* model = viewModel_.get();
    connect(model, &EditorViewModel::canvasModeChanged, this, &EditorView::syncModeSwitch);
    // Any of these changes rebuilds the timeline's whole value set; projectChanged and the time
    // and duration signals also feed the transport bar through the next loop.
    for (auto signal : {&EditorViewModel::projectChanged, &EditorViewModel::currentTimeChanged,
                        &EditorViewModel::durationChanged, &EditorViewModel::selectedKeyframeIDChanged,
                        &EditorViewModel::cutStartMarkerChanged, &EditorViewModel::videoSizeChanged}) {
        connect(model, signal, this, &EditorView::syncTimeline);
    }
    for (auto signal :
         {&EditorViewModel::currentTimeChanged, &EditorViewModel::durationChanged, &EditorViewModel::isPlayingChanged,
          &EditorViewModel::isMarkingCutChanged, &EditorViewModel::projectChanged}) {
        connect(model, signal, this, &EditorView::syncTransport);
    }
    connect(transport_, &TransportBar::seekRequested, model, &EditorViewModel::seek);
    connect(transport_, &TransportBar::togglePlaybackRequested, model, &EditorViewModel::togglePlayback);
    connect(transport_, &TransportBar::toggleCutMarkingRequested, model, &EditorViewModel::toggleCutMarking);
    connect(transport_, &TransportBar::cancelCutMarkingRequested, model, &EditorViewModel::cancelCutMarking);
    connect(transport_, &TransportBar::resetTrimRequested, model, &EditorViewModel::resetTrim);
    connect(transport_, &TransportBar::addKeyframeRequested, model, &EditorViewModel::addKeyframe);
    // The export gets the project and the checked video ends as they are at the moment of the
    // click.
    connect(transport_, &TransportBar::exportRequested, this,
            [this] { exportViewModel_->startExport(viewModel_->project(), viewModel_->checkedVideoEnds()); });
    connect(timeline_, &TimelineView::seekRequested, model, &EditorViewModel::seek);
    connect(timeline_, &TimelineView::selectKeyframeRequested, model, &EditorViewModel::selectKeyframe);
    connect(timeline_, &TimelineView::trimInRequested, model, &EditorViewModel::setTrimIn);
    connect(timeline_, &TimelineView::trimOutRequested, model, &EditorViewModel::setTrimOut);
    connect(timeline_, &TimelineView::removeCutRequested, model, &EditorViewModel::removeCut);
    connect(timeline_, &TimelineView::updateKeyframeRequested, model, &EditorViewModel::updateKeyframe);
    connect(timeline_, &TimelineView::addZoomCurvePointRequested, model, &EditorViewModel::addZoomCurvePoint);
    connect(timeline_, &TimelineView::updateZoomCurvePointRequested, model, &EditorViewModel::updateZoomCurvePoint);
    connect(timeline_, &TimelineView::deleteZoomCurvePointRequested, model, &EditorViewModel::deleteZoomCurvePoint);
    connect(card_, &ExportOverlayView::cardGeometryChanged, this, &EditorView::placeCard);
}

void EditorView::syncTimeline() {
    TimelineView::Values values;
    // The keyframes and the trim state are copied on every sync, so the timeline never holds
    // references into the project.
    values.keyframes = viewModel_->project().keyframes;
    values.currentTime = viewModel_->currentTime();
    values.duration = viewModel_->duration();
    values.selectedKeyframeID = viewModel_->selectedKeyframeID();
    values.trimState = viewModel_->project().trimState;
    values.cutStartMarker = viewModel_->cutStartMarker();
    values.videoSize = viewModel_->videoSize();
    timeline_->setValues(std::move(values));
}

void EditorView::syncTransport() {
    TransportState state;
    state.currentTime = viewModel_->currentTime();
    state.duration = viewModel_->duration();
    state.effectiveDuration = viewModel_->effectiveDuration();
    state.isPlaying = viewModel_->isPlaying();
    state.isMarkingCut = viewModel_->isMarkingCut();
    state.trimState = viewModel_->project().trimState;
    transport_->setState(state);
}

void EditorView::syncModeSwitch() {
    modeSwitch_->setSelectedIndex(viewModel_->canvasMode() == CanvasMode::raw ? 0 : 1);
}

void EditorView::placeCard() {
    // No card after the destructor has cleared it.
    if (!card_) return;
    const QSize size = card_->sizeHint();
    card_->resize(size);
    const QRectF cardInWidget = card_->cardRect();
    // Centres the card horizontally and sets its drawn card, not its whole widget, 24 px above the
    // canvas's bottom edge: a canvas of 800 x 500 with a 400 x 200 card whose rect ends at 180
    // gives x 200 and y 500 - 24 - 180 = 296, leaving the last 20 px of the widget, the shadow's
    // room, below the card.
    const double x = (canvas_->width() - size.width()) / 2.0;
    const double y = canvas_->height() - kCardBottomSpace - cardInWidget.bottom();
    card_->move(int(std::round(x)), int(std::round(y)));
    // Kept above the canvas's other children so the card is never painted under them.
    card_->raise();
}

bool EditorView::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Resize) {
        // Only the canvas area's resize moves the card; the event is still passed on so the area
        // handles it as usual.
        if (watched == canvasArea_) placeCard();
    }
    return QWidget::eventFilter(watched, event);
}
