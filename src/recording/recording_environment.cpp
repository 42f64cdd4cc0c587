/*
 * Builds the environment the machine itself provides: camera and microphone access checks and
 * lists come from CameraCaptureService's static functions, cameras open as V4L2 devices by their
 * path, recording folders come from the free createRecordingDirectory, and tray availability is
 * asked of Qt. Fields not set here keep the struct's defaults.
 */
#include "recording/recording_environment.h"

#include <QSystemTrayIcon>

#include "model/recordings_folder.h"
#include "platform/camera/v4l2_frame_source.h"
#include "recording/camera_capture_service.h"

RecordingEnvironment RecordingEnvironment::system() {
    RecordingEnvironment environment;
    environment.requestCameraAccess = &CameraCaptureService::requestCameraAccess;
    environment.availableCameras = &CameraCaptureService::availableCameras;
    environment.requestMicrophoneAccess = &CameraCaptureService::requestMicrophoneAccess;
    environment.availableMicrophones = &CameraCaptureService::availableMicrophones;
    environment.openCamera = [](const CameraDevice& device) -> Result<std::unique_ptr<CameraFrameSource>, std::string> {
        auto opened = V4L2FrameSource::open(device.path);
        if (!opened) return fail(opened.error());
        // The V4L2 source is handed back as a pointer to its CameraFrameSource base, and an open
        // failure's text is passed on unchanged.
        return std::unique_ptr<CameraFrameSource>(std::move(opened.value()));
    };
    // The `::` picks the free function rather than this struct's member of the same name.
    environment.createRecordingDirectory = [] { return ::createRecordingDirectory(); };
    environment.isTrayAvailable = [] { return QSystemTrayIcon::isSystemTrayAvailable(); };
    return environment;
}
