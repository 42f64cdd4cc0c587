/*
 * Makes, reads and writes 16-byte identifiers. generate fills them from a per-thread pseudo-random
 * engine and stamps the version and variant bits; parse and toString convert to and from the
 * dashed 8-4-4-4-12 text.
 */
#include "model/uuid.h"

#include <random>

#include "support/hex_digits.h"

Uuid Uuid::generate() {
    // The engine is seeded once per thread from six random_device draws, so no two threads share
    // engine state.
    thread_local std::mt19937_64 engine{[] {
        std::random_device device;
        std::seed_seq seed{device(), device(), device(), device(), device(), device()};
        return std::mt19937_64(seed);
    }()};
    Uuid id;
    for (int i = 0; i < 16; i += 8) {
        std::uint64_t word = engine();
        for (int k = 0; k < 8; ++k) id.bytes[i + k] = static_cast<std::uint8_t>(word >> (k * 8));
    }
    id.bytes[6] = static_cast<std::uint8_t>((id.bytes[6] & 0x0F) | 0x40);  // version 4
    id.bytes[8] = static_cast<std::uint8_t>((id.bytes[8] & 0x3F) | 0x80);  // RFC 4122 variant
    return id;
}

std::optional<Uuid> Uuid::parse(std::string_view text) {
    if (text.size() != 36) return std::nullopt;
    Uuid id;
    int byte = 0;
    // Dashes sit at 8, 13, 18 and 23, and every hex run between them has even length. So text[i +
    // 1] stays inside the 36 characters, and exactly 16 bytes are filled.
    for (size_t i = 0; i < text.size();) {
        if (i == 8 || i == 13 || i == 18 || i == 23) {
            if (text[i] != '-') return std::nullopt;
            ++i;
            continue;
        }
        int high = hexDigitValue(text[i]);
        int low = hexDigitValue(text[i + 1]);
        if (high < 0 || low < 0) return std::nullopt;
        id.bytes[byte++] = static_cast<std::uint8_t>(high * 16 + low);
        i += 2;
    }
    return id;
}

std::string Uuid::toString() const {
    std::string text;
    text.reserve(36);
    for (int i = 0; i < 16; ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10) text += '-';
        appendHexByte(text, bytes[i]);
    }
    return text;
}
