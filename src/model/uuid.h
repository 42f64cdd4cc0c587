// Identifiers of keyframes, zoom-curve points, cut segments and library items:
// random (version 4) UUIDs, written as 36 characters with upper-case hex digits.
#pragma once

#include <array>
#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

struct Uuid {
    std::array<std::uint8_t, 16> bytes{};

    static Uuid generate();
    // Accepts upper- or lower-case hex in the 8-4-4-4-12 form; anything else is nullopt.
    static std::optional<Uuid> parse(std::string_view text);
    std::string toString() const;

    bool operator==(const Uuid&) const = default;
    auto operator<=>(const Uuid&) const = default;
};
