// "Loading sources..." under a spinner, centred.
// One of the recording screen's states; owned by RecordingView, main thread.
#pragma once

#include <QWidget>

class LoadingContent : public QWidget {
    Q_OBJECT
public:
    explicit LoadingContent(QWidget* parent = nullptr);
};
