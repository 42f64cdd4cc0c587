#include "keystroke_helper/key_line.h"

#include <charconv>
#include <ctime>
#include <system_error>

namespace zumikeys {

bool isShortcut(const ModifierState& state) { return state.control || state.alt || state.super; }

std::optional<std::uint32_t> modifierValue(const ModifierState& state) {
    std::uint32_t value = 0;
    if (state.shift) value |= kShiftFlag;
    if (state.control) value |= kControlFlag;
    if (state.alt) value |= kOptionFlag;
    if (state.super) value |= kCommandFlag;
    if (value == 0) return std::nullopt;
    return value;
}

std::string escapeKeyText(std::string_view text) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    out.reserve(text.size() + 2);
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '\\') {
            out += "\\\\";
        } else if (c == '"') {
            out += "\\\"";
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\t') {
            out += "\\t";
        } else if (byte < 0x20) {
            out += "\\u00";
            out += kHex[byte >> 4];
            out += kHex[byte & 0xF];
        } else {
            out += c;
        }
    }
    return out;
}

std::string formatSeconds(double seconds) {
    char buffer[400];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, seconds, std::chars_format::fixed);
    if (result.ec != std::errc()) return "0.0";
    std::string text(buffer, result.ptr);
    if (text.find('.') == std::string::npos) text += ".0";
    return text;
}

std::string formatKeyLine(double seconds, std::string_view text, std::optional<std::uint32_t> modifiers) {
    std::string line = "{\"t\":";
    line += formatSeconds(seconds);
    line += ",\"c\":\"";
    line += escapeKeyText(text);
    line += "\",\"m\":";
    line += modifiers ? std::to_string(*modifiers) : std::string("null");
    line += "}\n";
    return line;
}

namespace {

// Decodes one scalar at `pos`; returns its length in bytes, 0 when malformed.
std::size_t decodeScalar(std::string_view text, std::size_t pos, char32_t& scalar) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(pos);
    std::size_t length;
    char32_t min;
    if (lead < 0x80) {
        scalar = lead;
        return 1;
    } else if ((lead & 0xE0) == 0xC0) {
        length = 2, scalar = lead & 0x1F, min = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3, scalar = lead & 0x0F, min = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4, scalar = lead & 0x07, min = 0x10000;
    } else {
        return 0;
    }
    if (pos + length > text.size()) return 0;
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(pos + i) & 0xC0) != 0x80) return 0;
        scalar = (scalar << 6) | (byte(pos + i) & 0x3F);
    }
    if (scalar < min || scalar > 0x10FFFF || (scalar >= 0xD800 && scalar <= 0xDFFF)) return 0;
    return length;
}

bool isControlOrFormat(char32_t c) {
    if (c < 0x20 || (c >= 0x7F && c <= 0x9F)) return true;  // Cc
    // Cf: soft hyphen, Arabic and Syriac marks, zero-width and bidi controls, BOM, annotation marks.
    struct Range {
        char32_t first, last;
    };
    static constexpr Range kFormat[] = {
        {0x00AD, 0x00AD},   {0x0600, 0x0605},   {0x061C, 0x061C},   {0x06DD, 0x06DD},   {0x070F, 0x070F},
        {0x08E2, 0x08E2},   {0x180E, 0x180E},   {0x200B, 0x200F},   {0x202A, 0x202E},   {0x2060, 0x2064},
        {0x2066, 0x206F},   {0xFEFF, 0xFEFF},   {0xFFF9, 0xFFFB},   {0x110BD, 0x110BD}, {0x110CD, 0x110CD},
        {0x13430, 0x1343F}, {0x1BCA0, 0x1BCA3}, {0x1D173, 0x1D17A}, {0xE0001, 0xE0001}, {0xE0020, 0xE007F},
    };
    for (const Range& range : kFormat) {
        if (c >= range.first && c <= range.last) return true;
    }
    return false;
}

}  // namespace

bool isValidUtf8(std::string_view text) {
    char32_t scalar;
    for (std::size_t pos = 0; pos < text.size();) {
        const std::size_t length = decodeScalar(text, pos, scalar);
        if (length == 0) return false;
        pos += length;
    }
    return true;
}

bool startsWithControlCharacter(std::string_view text) {
    if (text.empty()) return true;
    char32_t scalar;
    if (decodeScalar(text, 0, scalar) == 0) return true;
    return isControlOrFormat(scalar);
}

double referenceDateNow() {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    return static_cast<double>(now.tv_sec - 978307200) + static_cast<double>(now.tv_nsec) / 1e9;
}

}  // namespace zumikeys
