// AppViewModel: the root state of the one window. It holds the mode (which screen is
// shown), whether the settings overlay is open and the library's list; it decides the
// first screen from the screen-capture probe, probes again on request, and hands the
// window into and out of a recording (tray item, minimised window). One instance for
// the whole run, made by main(); main thread only.
//
// Screens talk to it directly:
//   - "Library" buttons: showLibrary() (mode home, then the list reloaded);
//   - gear buttons: setShowSettings(true);
//   - the library: setCurrentMode(AppMode::recording()) / AppMode::editing(folder),
//     loadRecordings, deleteRecording(s), renameRecording;
//   - the recording screen, once capture runs: enterRecordingMode(viewModel, stop),
//     where stop runs the view model's stopRecording and calls back with the folder;
//     its own stop control: finishRecording(folder or none).
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

#include "app/core/app_mode.h"
#include "app/core/recording_item.h"
#include "app/core/recordings_library.h"
#include "support/result.h"

class RecordingStatusBarService;

class AppViewModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool showSettings READ showSettings WRITE setShowSettings NOTIFY showSettingsChanged)

public:
    using Completion = std::function<void()>;
    using FolderCompletion = std::function<void(std::optional<std::filesystem::path> folder)>;
    // Stops the running recording and calls done once, on the main thread, with its
    // folder (or none when nothing was recorded).
    using StopAction = std::function<void(FolderCompletion done)>;
    // Answers whether the screen can be captured: calls done once, on context's thread,
    // unless context is destroyed first.
    using PermissionProbe = std::function<void(QObject* context, std::function<void(bool granted)> done)>;

    // What the model needs from the desktop; tests replace each. The window is the
    // shell's: it gives minimizeWindow and restoreWindow (see desktopServices()).
    struct Services {
        PermissionProbe probe;                     // checkXScreenCapture on Qt's pool
        std::function<void(const QUrl&)> openUrl;  // QDesktopServices::openUrl
        std::function<void()> minimizeWindow;      // none: the window stays as it is
        std::function<void()> restoreWindow;       // none: the window stays as it is
        std::function<bool()> isTrayAvailable;     // QSystemTrayIcon::isSystemTrayAvailable
        int startupWaitMs = 1500;                  // the splash's wait after the first probe

        // The probe, the URL opener and the tray query of this machine; no window control.
        static Services standard();
    };

    // Starts in splash and runs the start-up check at once. A null library lists nothing.
    explicit AppViewModel(QObject* parent = nullptr);
    AppViewModel(Services services, std::unique_ptr<RecordingsLibrary> library, QObject* parent = nullptr);
    ~AppViewModel() override;

    // --- published state
    const AppMode& currentMode() const { return currentMode_; }
    // Notifies only when the value changes.
    void setCurrentMode(const AppMode& mode);
    const std::vector<RecordingItem>& recordings() const { return recordings_; }
    bool showSettings() const { return showSettings_; }
    void setShowSettings(bool show);
    // The tray item of the running recording; null outside a recording.
    RecordingStatusBarService* statusBarService() const { return statusBarService_.get(); }

    void setLibrary(std::unique_ptr<RecordingsLibrary> library);

    // --- permission
    // Probes once; changes nothing.
    void hasScreenRecordingPermission(std::function<void(bool granted)> done);
    // Probes, then home (list reloaded) when granted, else permission. The result is
    // applied only while the mode is still splash or permission: a late answer never
    // takes the user off another screen. done runs after that, in every case.
    void checkPermission(Completion done = {});
    // Probes again; granted: as checkPermission. Refused: opens the README's section on
    // screen recording (Linux has no settings pane for it) and changes nothing.
    void requestScreenRecordingPermission(Completion done = {});
    // The README's "Screen recording" section, or an empty URL when no README is found.
    static QUrl screenRecordingHelpUrl();

    // --- recording hand-off
    // The recording screen has started capturing: minimise the window, show the tray
    // item. Its click runs stop and then finishRecording with the folder. Without a
    // tray the window is not minimised: the recording screen's elapsed time and Stop
    // stay in front. The model holds recordingViewModel weakly: once it is gone a
    // click only finishes.
    void enterRecordingMode(QObject* recordingViewModel, StopAction stop);
    // The tray item's click. A second click while a stop runs does nothing.
    void statusBarStopHandler();
    // Ends the recording hand-off: removes the tray item, restores and activates the
    // window, then editing(folder), or home with the list reloaded without a folder.
    void finishRecording(std::optional<std::filesystem::path> folder);
    // A recording has been handed over and not finished yet.
    bool isRecording() const { return session_ != nullptr; }
    // What the last recording's stop has to tell the user (its disk filled up, and
    // how much was kept), held until the screen shown after it takes it: the editor
    // of the kept recording, or the library when nothing was kept.
    void setRecordingNotice(const QString& message) { recordingNotice_ = message; }
    std::optional<QString> takeRecordingNotice() { return std::exchange(recordingNotice_, std::nullopt); }
    // For quitting: runs the normal stop of a handed-over recording (or joins one
    // already running), removes the tray item and calls done; the mode is left alone.
    // Without a recording, done runs at once.
    void stopRecordingForExit(Completion done);

    // --- library
    void loadRecordings();
    Result<void, std::string> deleteRecording(const RecordingItem& item);
    // Deletes in order, past failures; always reloads; the first failure is returned.
    Result<void, std::string> deleteRecordings(const std::vector<RecordingItem>& items);
    Result<void, std::string> renameRecording(const RecordingItem& item, const std::string& newName);
    // Mode home, then the list reloaded: what every "Library" button does.
    void showLibrary();

signals:
    void currentModeChanged(const AppMode& mode);
    void recordingsChanged();
    void showSettingsChanged(bool showSettings);

private:
    struct RecordingSession;

    void performInitialCheck();
    void applyPermissionResult(bool granted);
    void endSession(const std::shared_ptr<RecordingSession>& session);

    Services services_;
    std::unique_ptr<RecordingsLibrary> library_;
    AppMode currentMode_;
    std::vector<RecordingItem> recordings_;
    bool showSettings_ = false;
    std::unique_ptr<RecordingStatusBarService> statusBarService_;
    std::shared_ptr<RecordingSession> session_;
    std::optional<QString> recordingNotice_;
};
