/*
 * Builds every font of the kit through one helper that sets a family list, a style hint, a rounded
 * whole pixel size, a mapped weight and no hinting. The text and monospaced family lists are each
 * function-local statics built on first use. `system` and `rounded` build the same text font, and
 * `monospaced` and `monospacedDigits` build the same monospaced one. `tracked` only adds absolute
 * letter spacing to a font it takes by value.
 */
#include "ui/fonts.h"

#include <QStringList>

namespace Fonts {
namespace {

QFont make(const QStringList& families, double pixelSize, Weight weight, QFont::StyleHint hint) {
    QFont font;
    font.setFamilies(families);
    font.setStyleHint(hint);
    // Fonts take whole pixel sizes; the layout's sizes are whole points.
    font.setPixelSize(qMax(1, qRound(pixelSize)));
    font.setWeight(qtWeight(weight));
    font.setHintingPreference(QFont::PreferNoHinting);
    return font;
}

const QStringList& textFamilies() {
    static const QStringList f{QStringLiteral("Inter"), QStringLiteral("DejaVu Sans")};
    return f;
}

const QStringList& monoFamilies() {
    static const QStringList f{QStringLiteral("JetBrains Mono"), QStringLiteral("DejaVu Sans Mono")};
    return f;
}

}  // namespace

QFont::Weight qtWeight(Weight weight) {
    switch (weight) {
    case Weight::UltraLight: return QFont::ExtraLight;
    case Weight::Thin: return QFont::Thin;
    case Weight::Light: return QFont::Light;
    case Weight::Regular: return QFont::Normal;
    case Weight::Medium: return QFont::Medium;
    case Weight::Semibold: return QFont::DemiBold;
    case Weight::Bold: return QFont::Bold;
    case Weight::Heavy: return QFont::ExtraBold;
    case Weight::Black: return QFont::Black;
    }
    // Reached only if `weight` holds a value outside the enumerators, since every enumerator
    // returns inside the switch.
    return QFont::Normal;
}

QFont system(double pixelSize, Weight weight) { return make(textFamilies(), pixelSize, weight, QFont::SansSerif); }

QFont rounded(double pixelSize, Weight weight) { return make(textFamilies(), pixelSize, weight, QFont::SansSerif); }

QFont monospaced(double pixelSize, Weight weight) { return make(monoFamilies(), pixelSize, weight, QFont::Monospace); }

QFont monospacedDigits(double pixelSize, Weight weight) {
    return make(monoFamilies(), pixelSize, weight, QFont::Monospace);
}

QFont tracked(QFont font, double spacing) {
    font.setLetterSpacing(QFont::AbsoluteSpacing, spacing);
    return font;
}

}  // namespace Fonts
