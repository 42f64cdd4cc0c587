// Bytes as hexadecimal digits in text: two uppercase digits a byte on writing,
// either case on reading. The recording's identifiers and the file URLs use them.
#pragma once

#include <string>

// Appends the two uppercase hexadecimal digits of `byte` to `text`.
inline void appendHexByte(std::string& text, unsigned char byte) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    text += kDigits[byte >> 4];
    text += kDigits[byte & 0x0F];
}

// The value of one hexadecimal digit of either case; -1 for any other character.
inline int hexDigitValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}
