/*
 * Builds the recording screen: a top bar over a stacked widget with four pages (loading, setup,
 * countdown, recording), and picks the page from the controller's recording, countdown and
 * source-list state each time one of those changes. The screen owns the RecordingViewModel,
 * forwards button presses to it, and turns its completion callbacks into the screen's signals.
 * Each callback checks a QPointer and the leaving_ or content_ flags, so nothing is emitted once
 * teardown has begun. Showing the screen starts the Input Monitoring probe and hiding it stops it.
 * A newly granted permission briefly turns the banner into its confirmation.
 */
#include "recording_ui/recording_view.h"

#include <algorithm>

#include <QHideEvent>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QShowEvent>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

#include "model/settings_manager.h"
#include "recording/input_monitoring_service.h"
#include "recording_ui/countdown_overlay_view.h"
#include "recording_ui/control_bar.h"
#include "recording_ui/countdown_content.h"
#include "recording_ui/keystroke_banner.h"
#include "recording_ui/loading_content.h"
#include "recording_ui/recording_content.h"
#include "recording_ui/recording_view_geometry.h"
#include "recording_ui/source_picker.h"
#include "ui/cursor_modifier.h"
#include "ui/fonts.h"
#include "ui/label.h"
#include "ui/plain_button.h"
#include "ui/theme.h"
#include "ui/top_bar.h"

namespace {

// The countdown shows this screen's overlay window unless the caller gave another,
// and the capture waits for the screen to be rid of it.
RecordingEnvironment withCountdownWindow(RecordingEnvironment environment) {
    // Only empty members are filled in, so an overlay factory or settle function supplied by the
    // caller is kept.
    if (!environment.countdownWindow) environment.countdownWindow = CountdownOverlayView::factory();
    if (!environment.settleScreen) environment.settleScreen = &CountdownOverlayView::settleScreen;
    return environment;
}

}  // namespace

// The controller is built in the initialiser list, before any child widget, because the source
// picker, control bar and both contents take it by reference.
RecordingView::RecordingView(SettingsManager& settings, RecordingEnvironment environment, QWidget* parent)
    : QWidget(parent), settingsManager_(settings), inputMonitoring_(InputMonitoringService::shared()),
      viewModel_(std::make_unique<RecordingViewModel>(withCountdownWindow(std::move(environment)))) {
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);

    // Header: "Library", the title, the gear.
    topBar_ = new TopBar(this);
    library_ = new PlainButton(tr("Library"), topBar_);
    library_->setSymbol(QStringLiteral("chevron.left"), 12);
    library_->setFont(Fonts::system(13, Fonts::Weight::Medium));
    library_->setForeground(Theme::textSecondary());
    topBar_->addLeading(library_);
    QLabel* title =
        makeLabel(tr("Recording"), Fonts::system(13, Fonts::Weight::Semibold), Theme::textPrimary(), topBar_);
    topBar_->setCentre(title);
    settings_ = new PlainButton(topBar_);
    settings_->setSymbol(QStringLiteral("gearshape"), 13);
    settings_->setForeground(Theme::textSecondary());
    settings_->setFixedFrame(QSizeF(28, 28));
    topBar_->addTrailing(settings_);
    root->addWidget(topBar_);

    // The pages are added in the order loading, setup, countdown, recording; updateState selects
    // them by widget, not by index, so the order only matters for which page shows before the
    // first updateState.
    content_ = new QStackedWidget(this);
    loading_ = new LoadingContent(content_);
    content_->addWidget(loading_);

    setup_ = new QWidget(content_);
    auto* setupLayout = new QVBoxLayout(setup_);
    // The bar's visible edge, not its shadow's room, sits kControlBarBottomSpace up.
    setupLayout->setContentsMargins(
        0, 20, 0, std::max(0, RecordingGeometry::kControlBarBottomSpace - ControlBar::shadowMargin()));
    setupLayout->setSpacing(20);
    sourcePicker_ = new SourcePicker(*viewModel_, setup_);
    setupLayout->addWidget(sourcePicker_, 0);
    banner_ = new KeystrokeBanner(inputMonitoring_, setup_);
    setupLayout->addWidget(banner_, 0, Qt::AlignHCenter);
    setupLayout->addStretch(1);
    // The control bar is handed this view's own showMicPicker_ and showCameraPicker_ flags.
    controlBar_ = new ControlBar(*viewModel_, showMicPicker_, showCameraPicker_, setup_);
    setupLayout->addWidget(controlBar_, 0, Qt::AlignHCenter);
    content_->addWidget(setup_);
    // The layout items are the picker (0), the banner (1), the stretch (2) and the control bar
    // (3). In window mode the picker takes all the spare height. Otherwise the picker keeps its
    // size hint and the stretch pushes the bar to the bottom.
    auto applyArea = [this, setupLayout](CaptureMode mode) {
        setupLayout->setStretch(0, mode == CaptureMode::window ? 1 : 0);
        setupLayout->setStretch(2, mode == CaptureMode::window ? 0 : 1);
    };
    connect(sourcePicker_, &SourcePicker::areaChanged, this, applyArea);
    // Applied once here so that the first layout already matches the current mode before any
    // areaChanged arrives.
    applyArea(viewModel_->captureMode());

    countdown_ = new CountdownContent(*viewModel_, content_);
    content_->addWidget(countdown_);
    recordingContent_ = new RecordingContent(*viewModel_, content_);
    content_->addWidget(recordingContent_);
    root->addWidget(content_, 1);

    connect(library_, &QAbstractButton::clicked, this, &RecordingView::pressLibrary);
    connect(settings_, &QAbstractButton::clicked, this, &RecordingView::settingsRequested);
    connect(controlBar_, &ControlBar::recordClicked, this, &RecordingView::pressRecord);
    connect(recordingContent_, &RecordingContent::stopRequested, this, &RecordingView::pressStop);

    RecordingViewModel* vm = viewModel_.get();
    for (auto signal : {&RecordingViewModel::isRecordingChanged, &RecordingViewModel::isCountingDownChanged}) {
        connect(vm, signal, this, &RecordingView::updateState);
    }
    connect(vm, &RecordingViewModel::availableDisplaysChanged, this, &RecordingView::updateState);
    connect(vm, &RecordingViewModel::availableWindowsChanged, this, &RecordingView::updateState);
    // The warm-up follows the microphone switch and choice.
    connect(vm, &RecordingViewModel::isAudioEnabledChanged, this, [vm] { vm->restartAudioWarmUp(); });
    connect(vm, &RecordingViewModel::selectedMicrophoneIndexChanged, this, [vm] { vm->restartAudioWarmUp(); });
    connect(vm, &RecordingViewModel::recordingStoppedOnFailure, this,
            [this](const std::optional<std::filesystem::path>& folder) { emit recordingFinished(folder); });
    connect(vm, &RecordingViewModel::stopProblem, this, &RecordingView::recordingProblem);
    connect(&inputMonitoring_, &InputMonitoringService::isGrantedChanged, this, &RecordingView::handleGrantChange);

    // The signals above report only later changes, so the page and the banner are set once here
    // from the current state.
    updateState();
    updateBanner();
}

// leaving_ is set first so that a countdown callback arriving from here on does not emit
// recordingStarted. The controller is disconnected so that its signals no longer reach updateState
// or this screen's lambdas. The content pages hold the controller by reference and would otherwise
// be deleted with the QWidget base, after the members. Deleting them here destroys them before the
// controller. Nulling content_ makes updateState and the stop callbacks return quietly.
RecordingView::~RecordingView() {
    leaving_ = true;
    // The controller finishes or undoes what runs; nothing of this screen hears it.
    QObject::disconnect(viewModel_.get(), nullptr, nullptr, nullptr);
    delete content_;
    content_ = nullptr;
    viewModel_.reset();
}

// The checks run in priority order: recording beats counting down, which beats loading. Loading
// applies only while both source lists are empty, so a machine with windows but no displays still
// gets the setup page.
RecordingView::State RecordingView::state() const {
    if (viewModel_->isRecording()) return State::recording;
    if (viewModel_->isCountingDown()) return State::countingDown;
    if (viewModel_->availableDisplays().empty() && viewModel_->availableWindows().empty()) return State::loading;
    return State::setup;
}

QString RecordingView::formatElapsed(double seconds) { return RecordingGeometry::formatElapsed(seconds); }

void RecordingView::updateState() {
    // content_ is null only during destruction.
    if (!content_) return;
    switch (state()) {
    case State::loading: content_->setCurrentWidget(loading_); break;
    case State::setup: content_->setCurrentWidget(setup_); break;
    case State::countingDown: content_->setCurrentWidget(countdown_); break;
    case State::recording: content_->setCurrentWidget(recordingContent_); break;
    }
}

// The banner shows the prompt while access is missing, and the confirmation while
// showPermissionGranted_ is set, even though access is granted by then.
void RecordingView::updateBanner() {
    banner_->setConfirmation(showPermissionGranted_);
    banner_->setVisible(!inputMonitoring_.isGranted() || showPermissionGranted_);
}

// A revocation only refreshes the banner, which shows the prompt again. A grant shows the
// confirmation for kPermissionConfirmationMs (2500 ms), after which the flag clears and the banner
// hides because access is granted. The timer's context is this view, so it cannot fire after the
// view is gone.
void RecordingView::handleGrantChange(bool granted) {
    if (!granted) {
        updateBanner();
        return;
    }
    showPermissionGranted_ = true;
    updateBanner();
    QTimer::singleShot(kPermissionConfirmationMs, Qt::PreciseTimer, this, [this] {
        showPermissionGranted_ = false;
        updateBanner();
    });
}

// Spontaneous show events come from the window system, for example when the window is restored,
// and are ignored. The first real show applies the default camera and audio switches from the
// settings and loads the sources. Each later real show only restarts the probe that hideEvent
// stopped.
void RecordingView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (event->spontaneous()) return;
    if (!appeared_) {
        appeared_ = true;
        const AppSettings settings = settingsManager_.settings();
        viewModel_->setCameraEnabled(settings.defaultCameraEnabled);
        viewModel_->setAudioEnabled(settings.defaultAudioEnabled);
        inputMonitoring_.startProbe();
        viewModel_->refreshSources();
        updateBanner();
        return;
    }
    inputMonitoring_.startProbe();
}

void RecordingView::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    if (!event->spontaneous()) inputMonitoring_.stop();
}

void RecordingView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), Theme::background());
}

void RecordingView::pressRecord() {
    // The same check that enables the Record button also guards the action, so a programmatic
    // press while busy or without sources does nothing.
    if (!RecordingGeometry::isRecordEnabled(*viewModel_)) return;
    QPointer<RecordingView> self(this);
    // The countdown may finish after the view is gone or while it is being destroyed; the QPointer
    // and leaving_ keep the signal from being emitted then.
    viewModel_->startCountdown([self] {
        if (self && !self->leaving_) emit self->recordingStarted(self->viewModel_.get());
    });
}

void RecordingView::pressLibrary() {
    if (leaving_) return;
    if (viewModel_->isRecording()) {
        // Leaving a running recording ends it the normal way first; the folder
        // stays in the library.
        if (viewModel_->isStopping()) return;
        leaving_ = true;
        QPointer<RecordingView> self(this);
        viewModel_->stopRecording([self](std::optional<std::filesystem::path>) {
            // The folder is dropped on purpose: recordingFinished carries nullopt, so the shell
            // goes to the library rather than opening the recording.
            if (self && self->content_) emit self->recordingFinished(std::nullopt);
        });
        return;
    }
    // Outside a recording, a countdown under way is cancelled before the screen asks to leave.
    viewModel_->cancelCountdown();
    emit libraryRequested();
}

void RecordingView::pressStop(std::optional<unsigned long> pressTime) {
    // A press while not recording, or while a stop is already under way, is ignored.
    if (!viewModel_->isRecording() || viewModel_->isStopping()) return;
    QPointer<RecordingView> self(this);
    // The press on Stop is the user's command to the recorder, not part of what is recorded.
    viewModel_->stopRecording(
        [self](std::optional<std::filesystem::path> folder) {
            if (self && self->content_) emit self->recordingFinished(folder);
        },
        pressTime);
}
