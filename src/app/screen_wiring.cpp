#include "app/screen_wiring.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWidget>

#include "app/core/app_view_model.h"
#include "app/core/recordings_library.h"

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
static QWidget* makeHomeScreen(const AppEnvironment& env) {
    return makeStandInScreen(env, QStringLiteral("Library"), QStringLiteral("The library is not available yet."));
}

std::unique_ptr<RecordingsLibrary> makeRecordingsLibrary() { return std::make_unique<EmptyRecordingsLibrary>(); }

// --- the recording screen
static QWidget* makeRecordingScreen(const AppEnvironment& env) {
    return makeStandInScreen(env, QStringLiteral("New Recording"),
                             QStringLiteral("The recording screen is not available yet."));
}

// --- the editor
static QWidget* makeEditingScreen(const AppEnvironment& env, const std::filesystem::path& folder) {
    return makeStandInScreen(env, QStringLiteral("Editor"), QString::fromStdString(folder.string()));
}

ScreenFactories wiredScreenFactories() {
    return ScreenFactories{&makeHomeScreen, &makeRecordingScreen, &makeEditingScreen};
}
