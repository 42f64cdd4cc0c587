// Opening a URL in the desktop's handler (file manager, browser) from the shell's views.
// Tests replace the handler to see what would be opened.
#pragma once

#include <functional>

#include <QUrl>

// QDesktopServices::openUrl, unless a replacement is set; the result is not needed.
void openExternalUrl(const QUrl& url);
// Replaces the handler (an empty function restores the desktop's).
void setExternalUrlOpener(std::function<void(const QUrl&)> opener);
