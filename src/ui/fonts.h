// Fonts: the interface's type faces at sizes in device-independent pixels (one
// pixel per point of the layout). Inter for text (also for the "rounded"
// design), JetBrains Mono for monospaced text and figures, DejaVu Sans Mono for
// glyphs those lack.
//   label->setFont(Fonts::system(11, Fonts::Weight::Semibold));
//   Fonts::tracked(Fonts::monospaced(11, Fonts::Weight::Bold), 1)  // section titles
#pragma once

#include <QFont>

namespace Fonts {

// The interface's weights, from ultra-light to black.
enum class Weight { UltraLight, Thin, Light, Regular, Medium, Semibold, Bold, Heavy, Black };

QFont::Weight qtWeight(Weight weight);

// The default design: Inter.
QFont system(double pixelSize, Weight weight = Weight::Regular);
// The "rounded" design (no rounded face is installed: Inter serves).
QFont rounded(double pixelSize, Weight weight = Weight::Regular);
// The "monospaced" design: JetBrains Mono, then DejaVu Sans Mono.
QFont monospaced(double pixelSize, Weight weight = Weight::Regular);
// Monospaced digits (timers, counters): JetBrains Mono, then DejaVu Sans Mono.
QFont monospacedDigits(double pixelSize, Weight weight = Weight::Regular);
// A copy with `spacing` pixels of letter tracking.
QFont tracked(QFont font, double spacing);

}  // namespace Fonts
