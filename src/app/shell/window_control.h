// The window side of a recording hand-off: minimising the application's window
// while a recording runs and bringing it back afterwards. The shell gives these to
// the root view model as its services, so the model itself touches no window.
// Main thread only.
#pragma once

#include "app/core/app_view_model.h"

namespace WindowControl {

// The active window, else the first visible one, minimised.
void minimizeWindow();
// The first minimised window shown again (else the active or first visible one),
// raised and activated.
void restoreWindow();

}  // namespace WindowControl

// The root view model's services on the desktop: the standard ones with the
// window control above.
AppViewModel::Services desktopServices();
