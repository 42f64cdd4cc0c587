// The screens of the application as the window makes them: the library, the recording
// screen and the editor, each connected to the AppViewModel it reports to.
#pragma once

#include <memory>

#include "app/shell/screen_factories.h"

class RecordingsLibrary;

ScreenFactories wiredScreenFactories();
// The recordings folder as the library reads and changes it.
std::unique_ptr<RecordingsLibrary> makeRecordingsLibrary();
