// The screens of the application as the window makes them: the library, the recording
// screen and the editor, each connected to the AppViewModel it reports to. Screens that
// are not built yet are stand-ins with a "Library" button.
#pragma once

#include <memory>

#include <QString>

#include "app/shell/screen_factories.h"

class RecordingsLibrary;

ScreenFactories wiredScreenFactories();
// The recordings folder as the library reads and changes it.
std::unique_ptr<RecordingsLibrary> makeRecordingsLibrary();

// A plain screen with a title, a line of text and a "Library" button that calls
// AppViewModel::showLibrary (on home it offers "New Recording" instead).
QWidget* makeStandInScreen(const AppEnvironment& env, const QString& title, const QString& text);
