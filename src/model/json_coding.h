// The JSON forms of the stored files: ordered keys, compact output, and the
// checked readers every record's decoder is built from. A decoder throws
// DecodingError inside the model; decodeJson() turns that into a Result, so no
// exception leaves the model.
#pragma once

#include <array>
#include <cmath>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

#include <nlohmann/json.hpp>

#include "model/geometry.h"
#include "model/uuid.h"
#include "support/result.h"

using Json = nlohmann::ordered_json;

struct DecodingError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// --- reading values (each throws DecodingError on a wrong type) ---
double decodeDouble(const Json& value);
// An integer rejects a number with a fractional part (3.0 reads as 3).
std::int64_t decodeInt(const Json& value);
// A boolean is a JSON boolean only: 0 and 1 are rejected.
bool decodeBool(const Json& value);
std::string decodeString(const Json& value);
Point decodePoint(const Json& value);  // [x, y]
Size decodeSize(const Json& value);    // [width, height]
Rect decodeRect(const Json& value);    // [[x, y], [width, height]]
Uuid decodeUuid(const Json& value);
const Json& requireObject(const Json& value);
const Json& requireArray(const Json& value);

template <typename T>
T decodeValue(const Json& value);
template <>
inline double decodeValue<double>(const Json& v) {
    return decodeDouble(v);
}
template <>
inline std::int64_t decodeValue<std::int64_t>(const Json& v) {
    return decodeInt(v);
}
template <>
inline int decodeValue<int>(const Json& v) {
    std::int64_t n = decodeInt(v);
    if (n < INT32_MIN || n > INT32_MAX) throw DecodingError("number out of range for an integer");
    return static_cast<int>(n);
}
template <>
inline bool decodeValue<bool>(const Json& v) {
    return decodeBool(v);
}
template <>
inline std::string decodeValue<std::string>(const Json& v) {
    return decodeString(v);
}
template <>
inline Point decodeValue<Point>(const Json& v) {
    return decodePoint(v);
}
template <>
inline Size decodeValue<Size>(const Json& v) {
    return decodeSize(v);
}
template <>
inline Rect decodeValue<Rect>(const Json& v) {
    return decodeRect(v);
}
template <>
inline Uuid decodeValue<Uuid>(const Json& v) {
    return decodeUuid(v);
}

// A required key: missing or null is an error.
const Json& requireKey(const Json& object, std::string_view key);
// An optional key: nullptr when missing or null.
const Json* optionalKey(const Json& object, std::string_view key);

template <typename T>
T read(const Json& object, std::string_view key) {
    try {
        return decodeValue<T>(requireKey(object, key));
    } catch (const DecodingError& e) {
        throw DecodingError(std::string(key) + ": " + e.what());
    }
}

template <typename T>
std::optional<T> readOptional(const Json& object, std::string_view key) {
    const Json* value = optionalKey(object, key);
    if (!value) return std::nullopt;
    try {
        return decodeValue<T>(*value);
    } catch (const DecodingError& e) {
        throw DecodingError(std::string(key) + ": " + e.what());
    }
}

// An optional key with a built-in default; a present value of the wrong type is still an error.
template <typename T>
T readOr(const Json& object, std::string_view key, T fallback) {
    auto value = readOptional<T>(object, key);
    return value ? std::move(*value) : std::move(fallback);
}

// --- enumerations stored as their strings, one table for both directions ---
template <typename E, std::size_t N>
using EnumTable = std::array<std::pair<E, std::string_view>, N>;

template <typename E, std::size_t N>
E decodeEnum(const Json& value, const EnumTable<E, N>& table) {
    std::string text = decodeString(value);
    for (const auto& [e, name] : table)
        if (name == text) return e;
    throw DecodingError("unknown value \"" + text + "\"");
}

template <typename E, std::size_t N>
std::string_view enumString(E value, const EnumTable<E, N>& table) {
    for (const auto& [e, name] : table)
        if (e == value) return name;
    return table.front().second;
}

template <typename E, std::size_t N>
E readEnum(const Json& object, std::string_view key, const EnumTable<E, N>& table) {
    try {
        return decodeEnum(requireKey(object, key), table);
    } catch (const DecodingError& e) {
        throw DecodingError(std::string(key) + ": " + e.what());
    }
}

template <typename E, std::size_t N>
std::optional<E> readOptionalEnum(const Json& object, std::string_view key, const EnumTable<E, N>& table) {
    const Json* value = optionalKey(object, key);
    if (!value) return std::nullopt;
    try {
        return decodeEnum(*value, table);
    } catch (const DecodingError& e) {
        throw DecodingError(std::string(key) + ": " + e.what());
    }
}

// --- writing values ---
Json encodePoint(Point p);
Json encodeSize(Size s);
Json encodeRect(const Rect& r);
inline Json encodeUuid(const Uuid& id) { return id.toString(); }

// --- whole documents ---
// Parses text (accepting "\/" and every other standard escape).
Result<Json, std::string> parseJson(std::string_view text);
// Runs a decoder, turning any DecodingError or JSON type error into a failure.
template <typename F>
auto decodeJson(const Json& json, F&& decoder) -> Result<decltype(decoder(json)), std::string> {
    try {
        return decoder(json);
    } catch (const DecodingError& e) {
        return fail(std::string(e.what()));
    } catch (const nlohmann::json::exception& e) {
        return fail(std::string(e.what()));
    }
}
// True when every number in the document is finite.
bool allNumbersFinite(const Json& json);
// Compact text; fails when a number is not finite (nothing would be written).
Result<std::string, std::string> dumpJson(const Json& json);
