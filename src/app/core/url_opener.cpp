/*
 * Routes every URL opening through one replaceable handler held in a function-local static; with
 * none set, QDesktopServices opens the URL.
 */
#include "app/core/url_opener.h"

#include <QDesktopServices>

namespace {
std::function<void(const QUrl&)>& opener() {
    static std::function<void(const QUrl&)> instance;
    return instance;
}
}  // namespace

void openExternalUrl(const QUrl& url) {
    if (opener()) opener()(url);
    else QDesktopServices::openUrl(url);
}

void setExternalUrlOpener(std::function<void(const QUrl&)> replacement) { opener() = std::move(replacement); }
