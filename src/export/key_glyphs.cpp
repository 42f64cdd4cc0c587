/*
 * Turns key names and modifier masks into key-cap glyph text: named keys map to fixed symbols,
 * arrows pass through, a single grapheme is upper-cased, and modifier bits add their symbols in
 * one fixed order.
 */
#include "export/key_glyphs.h"

#include <array>
#include <utility>

#include <QString>
#include <QTextBoundaryFinder>

std::string keystrokeDisplaySymbol(std::string_view keyName) {
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 6> kNamedKeys{{
        {"Return", "\u21A9"},
        {"Tab", "\u21E5"},
        {"Space", "\u2423"},
        {"Delete", "\u232B"},
        {"ForwardDelete", "\u2326"},
        {"Escape", "\u238B"},
    }};
    // Names match exactly, case included, so "return" finds no glyph here.
    for (const auto& [name, glyph] : kNamedKeys) {
        if (keyName == name) return std::string(glyph);
    }
    static constexpr std::array<std::string_view, 4> kArrows{"\u2190", "\u2192", "\u2191", "\u2193"};
    for (std::string_view arrow : kArrows) {
        if (keyName == arrow) return std::string(arrow);
    }
    // One character as a reader sees it: one grapheme cluster (a letter with its
    // combining marks, an emoji sequence).
    const QString text = QString::fromUtf8(keyName.data(), static_cast<qsizetype>(keyName.size()));
    if (!text.isEmpty()) {
        QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, text);
        // The first boundary lands at the text's end only for one cluster: "a" becomes "A", while
        // "F5" stops after "F" and is returned unchanged.
        if (graphemes.toNextBoundary() == text.size()) return text.toUpper().toStdString();
    }
    return std::string(keyName);
}

std::string keystrokeModifierSymbols(std::optional<std::uint64_t> modifiers) {
    // A missing mask and a zero mask both give empty text.
    if (!modifiers || *modifiers == 0) return {};
    std::string symbols;
    if (*modifiers & kControlFlag) symbols += "\u2303";
    if (*modifiers & kOptionFlag) symbols += "\u2325";
    if (*modifiers & kShiftFlag) symbols += "\u21E7";
    if (*modifiers & kCommandFlag) symbols += "\u2318";
    return symbols;
}
