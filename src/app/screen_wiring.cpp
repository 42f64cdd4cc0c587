#include "app/screen_wiring.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWidget>

#include "app/core/app_view_model.h"
#include "app/editor_view.h"
#include "app/core/recordings_library.h"
#include "app/library/folder_recordings_library.h"
#include "app/library/home_view.h"
#include "model/recordings_folder.h"
#include "recording_ui/recording_view.h"

QWidget* makeStandInScreen(const AppEnvironment& env, const QString& title, const QString& text) {
    auto* screen = new QWidget;
    screen->setObjectName(QStringLiteral("standInScreen"));
    auto* column = new QVBoxLayout(screen);
    column->addStretch();
    auto* heading = new QLabel(title, screen);
    heading->setAlignment(Qt::AlignCenter);
    column->addWidget(heading);
    auto* line = new QLabel(text, screen);
    line->setAlignment(Qt::AlignCenter);
    line->setWordWrap(true);
    column->addWidget(line);
    auto* row = new QHBoxLayout;
    row->addStretch();
    AppViewModel* model = env.appViewModel;
    if (model && model->currentMode().is(AppMode::Kind::home)) {
        auto* record = new QPushButton(QStringLiteral("New Recording"), screen);
        QObject::connect(record, &QPushButton::clicked, model,
                         [model] { model->setCurrentMode(AppMode::recording()); });
        row->addWidget(record);
    } else {
        auto* library = new QPushButton(QStringLiteral("Library"), screen);
        QObject::connect(library, &QPushButton::clicked, model, [model] { model->showLibrary(); });
        row->addWidget(library);
    }
    row->addStretch();
    column->addLayout(row);
    column->addStretch();
    return screen;
}

// --- the library (home)
static QWidget* makeHomeScreen(const AppEnvironment& env) { return new HomeView(env); }

std::unique_ptr<RecordingsLibrary> makeRecordingsLibrary() {
    return std::make_unique<FolderRecordingsLibrary>(recordingsDirectory());
}

// --- the recording screen
static QWidget* makeRecordingScreen(const AppEnvironment& env) {
    AppViewModel* model = env.appViewModel;
    if (!model || !env.settingsManager) {
        return makeStandInScreen(env, QStringLiteral("New Recording"),
                                 QStringLiteral("The recording screen needs the application's settings."));
    }
    auto* screen = new RecordingView(*env.settingsManager);
    QObject::connect(screen, &RecordingView::libraryRequested, model, [model] { model->showLibrary(); });
    QObject::connect(screen, &RecordingView::settingsRequested, model, [model] { model->setShowSettings(true); });
    QObject::connect(screen, &RecordingView::recordingStarted, model, [model](RecordingViewModel* viewModel) {
        // The tray item's stop reaches the controller only while the screen (its owner) lives.
        QPointer<RecordingViewModel> weak(viewModel);
        model->enterRecordingMode(viewModel, [weak](AppViewModel::FolderCompletion done) {
            if (!weak) {
                done(std::nullopt);
                return;
            }
            weak->stopRecording(std::move(done));
        });
    });
    QObject::connect(screen, &RecordingView::recordingFinished, model,
                     [model](const std::optional<std::filesystem::path>& folder) { model->finishRecording(folder); });
    return screen;
}

// --- the editor
static QWidget* makeEditingScreen(const AppEnvironment& env, const std::filesystem::path& folder) {
    auto* editor = new EditorView(folder);
    if (AppViewModel* model = env.appViewModel) {
        QObject::connect(editor, &EditorView::libraryRequested, model, [model] { model->showLibrary(); });
        QObject::connect(editor, &EditorView::settingsRequested, model, [model] { model->setShowSettings(true); });
    }
    return editor;
}

ScreenFactories wiredScreenFactories() {
    return ScreenFactories{&makeHomeScreen, &makeRecordingScreen, &makeEditingScreen};
}
