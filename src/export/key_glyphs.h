// The glyphs on key caps: key names and modifier masks as the keystroke helper
// reports them, turned into the symbols the export's key caps and the editor's
// keystroke overlay show. Pure functions on UTF-8 text.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "support/modifier_flags.h"

// The glyph of a key: "Return" -> "↩", "Tab" -> "⇥", "Space" -> "␣", "Delete" -> "⌫",
// "ForwardDelete" -> "⌦", "Escape" -> "⎋"; the arrows ← → ↑ ↓ stay; any other single
// character is upper-cased ("a" -> "A"); any other text ("F5") stays as it is.
std::string keystrokeDisplaySymbol(std::string_view keyName);

// The modifier glyphs of a mask, in the order control ⌃, option ⌥, shift ⇧, command ⌘,
// without separators; empty for no mask, 0, or a mask with none of those bits.
std::string keystrokeModifierSymbols(std::optional<std::uint64_t> modifiers);
