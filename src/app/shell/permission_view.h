// PermissionView: shown when the screen cannot be captured. It explains why and offers
// two buttons: "Open Setup Guide" (AppViewModel::requestScreenRecordingPermission) and
// "Check Again" (AppViewModel::checkPermission). It never changes the mode itself.
#pragma once

#include <QWidget>

class AppViewModel;

class PermissionView : public QWidget {
    Q_OBJECT

public:
    explicit PermissionView(AppViewModel* appViewModel, QWidget* parent = nullptr);

private:
    AppViewModel* appViewModel_;
};
