// Grabs of screens for people to look at, saved as
// <build>/grabs/<screen>/<state>.png (the folder made when missing). A grab that
// cannot be saved fails the test: a missing picture would go unnoticed otherwise.
//   saveGrab(view, "library", "empty");
//   saveGrab(image, "countdown", "veil");
#pragma once

#include <gtest/gtest.h>

#include <QDir>
#include <QImage>
#include <QPixmap>
#include <QString>
#include <QWidget>

#ifndef OSTRAVAL_BUILD_DIR
#define OSTRAVAL_BUILD_DIR "."
#endif

// Saves `image` as <build>/grabs/<screen>/<state>.png; returns the path.
inline QString saveGrab(const QImage& image, const QString& screen, const QString& state) {
    const QString folder = QStringLiteral(OSTRAVAL_BUILD_DIR "/grabs/") + screen;
    const QString path = folder + QLatin1Char('/') + state + QStringLiteral(".png");
    if (!QDir().mkpath(folder)) {
        ADD_FAILURE() << "could not make the grab folder " << folder.toStdString();
    } else if (image.isNull()) {
        ADD_FAILURE() << "nothing to save as " << path.toStdString();
    } else if (!image.save(path, "PNG")) {
        ADD_FAILURE() << "could not save the grab " << path.toStdString();
    }
    return path;
}

// Saves what `widget` shows now.
inline QString saveGrab(QWidget& widget, const QString& screen, const QString& state) {
    return saveGrab(widget.grab().toImage(), screen, state);
}
inline QString saveGrab(QWidget* widget, const QString& screen, const QString& state) {
    if (!widget) {
        ADD_FAILURE() << "no widget to grab as " << screen.toStdString() << '/' << state.toStdString();
        return {};
    }
    return saveGrab(*widget, screen, state);
}
