/*
 * Builds the library, recording and editor screens the window asks for, and connects each one to
 * the AppViewModel so that its buttons and recording events become calls on that model. A
 * recording notice the model holds is passed to the library or the editor as that screen is built.
 */
#include "app/screen_wiring.h"

#include <QPointer>
#include <QTimer>
#include <QWidget>

#include "app/core/app_view_model.h"
#include "app/editor_view.h"
#include "app/core/recordings_library.h"
#include "app/library/folder_recordings_library.h"
#include "app/library/home_view.h"
#include "app/library/home_view_model.h"
#include "model/recordings_folder.h"
#include "recording_ui/recording_view.h"

// --- the library (home)
static QWidget* makeHomeScreen(const AppEnvironment& env) {
    auto* home = new HomeView(env);
    if (env.appViewModel) {
        if (std::optional<QString> notice = env.appViewModel->takeRecordingNotice()) {
            // A recording that kept nothing is explained once the library shows.
            HomeViewModel* viewModel = home->viewModel();
            // A zero-delay timer sets the message only after the screen has been built and shown.
            // The view model is the timer's context, so the call is dropped if the screen is
            // deleted before the timer fires.
            QTimer::singleShot(0, viewModel, [viewModel, text = *notice] { viewModel->setErrorMessage(text); });
        }
    }
    return home;
}

std::unique_ptr<RecordingsLibrary> makeRecordingsLibrary() {
    // The library reads and changes the folder given by recordingsDirectory().
    return std::make_unique<FolderRecordingsLibrary>(recordingsDirectory());
}

// --- the recording screen
static QWidget* makeRecordingScreen(const AppEnvironment& env) {
    AppViewModel* model = env.appViewModel;
    if (!model || !env.settingsManager) return nullptr;  // the window shows its empty background
    auto* screen = new RecordingView(*env.settingsManager);
    QObject::connect(screen, &RecordingView::libraryRequested, model, [model] { model->showLibrary(); });
    QObject::connect(screen, &RecordingView::settingsRequested, model, [model] { model->setShowSettings(true); });
    QObject::connect(screen, &RecordingView::recordingStarted, model, [model](RecordingViewModel* viewModel) {
        // The tray item's stop reaches the controller only while the screen (its owner) lives.
        QPointer<RecordingViewModel> weak(viewModel);
        model->enterRecordingMode(viewModel, [weak](AppViewModel::FolderCompletion done) {
            // The callback keeps only a QPointer to the view model. Once the recording screen and
            // its view model are gone, the completion is answered with no folder instead of
            // calling into a deleted object.
            if (!weak) {
                done(std::nullopt);
                return;
            }
            weak->stopRecording(std::move(done));
        });
    });
    QObject::connect(screen, &RecordingView::recordingProblem, model, &AppViewModel::setRecordingNotice);
    QObject::connect(screen, &RecordingView::recordingFinished, model,
                     [model](const std::optional<std::filesystem::path>& folder) { model->finishRecording(folder); });
    return screen;
}

// --- the editor
static QWidget* makeEditingScreen(const AppEnvironment& env, const std::filesystem::path& folder) {
    auto* editor = new EditorView(folder);
    if (AppViewModel* model = env.appViewModel) {
        // The editor is given the notice directly, with no deferral.
        if (std::optional<QString> notice = model->takeRecordingNotice()) editor->setRecordingNotice(*notice);
        QObject::connect(editor, &EditorView::libraryRequested, model, [model] { model->showLibrary(); });
        QObject::connect(editor, &EditorView::settingsRequested, model, [model] { model->setShowSettings(true); });
    }
    return editor;
}

ScreenFactories wiredScreenFactories() {
    return ScreenFactories{&makeHomeScreen, &makeRecordingScreen, &makeEditingScreen};
}
