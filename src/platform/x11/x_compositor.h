// Whether a compositing manager runs on an X screen: it owns the selection
// _NET_WM_CM_S<screen> (EWMH). Without one, translucent windows are drawn opaque:
// their transparent pixels come out black.
#pragma once

#include <string>

typedef struct _XDisplay Display;

// On `display`'s default screen.
bool hasCompositingManager(Display* display);
// On the default screen of `displayName` ($DISPLAY when empty); false when the
// display cannot be opened.
bool hasCompositingManager(const std::string& displayName);
