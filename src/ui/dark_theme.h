// applyDarkTheme: gives the application the dark look once at start-up (and in
// widget tests): the Fusion style, a palette from Theme, Inter 13 px as the
// default font. Screens still paint with Theme and Fonts directly.
//   QApplication app(argc, argv);  applyDarkTheme(app);
#pragma once

class QApplication;
class QPalette;

void applyDarkTheme(QApplication& app);
// The palette applyDarkTheme installs.
QPalette darkPalette();
