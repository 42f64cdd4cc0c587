// A stored record's fields, declared once: each field's JSON key, its member,
// whether the key may be absent and, for a number, the range its checked value
// keeps to. The record's decoder, its encoder, its checked accessors and any
// reader that needs its keys all go through the one table; a field's default is
// its member's initialiser.
#pragma once

#include <algorithm>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <vector>

#include "model/checked_number.h"
#include "model/json_coding.h"
#include "model/json_list.h"
#include "model/optional_text.h"

enum class Presence {
    required,  // a missing or null key fails the record
    optional,  // a missing or null key keeps the member's default
};

// The bounds of a number's checked value: a value outside them is held to the
// nearer bound or, with `outsideGivesDefault`, replaced by the member's default.
struct Range {
    double lo = 0;
    double hi = 0;
    bool outsideGivesDefault = false;
};

namespace field_table_detail {

template <typename T>
struct ListOf {};
template <typename T>
struct ListOf<std::vector<T>> {
    using Element = T;
};
template <typename T>
inline constexpr bool kIsList = false;
template <typename T>
inline constexpr bool kIsList<std::vector<T>> = true;
template <typename T>
inline constexpr bool kIsOptional = false;
template <typename T>
inline constexpr bool kIsOptional<std::optional<T>> = true;
template <>
inline constexpr bool kIsOptional<OptionalText> = true;
// What an optional member holds when it holds something.
template <typename T>
struct OptionalValue {
    using Type = typename T::value_type;
};
template <>
struct OptionalValue<OptionalText> {
    using Type = std::string;
};

// Runs a decoding step, naming the key in its error.
template <typename F>
auto underKey(std::string_view key, F&& step) {
    try {
        return step();
    } catch (const DecodingError& e) {
        throw DecodingError(std::string(key) + ": " + e.what());
    }
}

}  // namespace field_table_detail

// The stored form of a value as the model stores it: sizes and rectangles as nested
// arrays, identifiers as their strings, lists as arrays of records, records by their
// own toJson.
struct PlainCodec {
    template <typename V>
    Json encode(const V& value) const {
        if constexpr (std::is_same_v<V, Size>) return encodeSize(value);
        else if constexpr (std::is_same_v<V, Rect>) return encodeRect(value);
        else if constexpr (std::is_same_v<V, Uuid>) return encodeUuid(value);
        else if constexpr (field_table_detail::kIsList<V>) return encodeList(value);
        else if constexpr (std::is_arithmetic_v<V> || std::is_same_v<V, std::string>) return Json(value);
        else return toJson(value);
    }
    template <typename V>
    V decode(const Json& value) const {
        return decodeValue<V>(value);
    }
};

// An enumeration stored as its string from the enum's table (a member of a type
// that converts to and from the enum is stored the same way).
template <typename E, std::size_t N>
struct EnumCodec {
    const EnumTable<E, N>* strings;

    Json encode(E value) const { return enumString(value, *strings); }
    template <typename V>
    V decode(const Json& value) const {
        return V(decodeEnum(value, *strings));
    }
};

template <typename R, typename V, typename Codec = PlainCodec>
struct Field {
    using Record = R;
    using Value = V;

    std::string_view key;
    V R::*member;
    Codec codec{};
    Presence presence = Presence::required;
    std::optional<Range> range;

    constexpr Field optional() const {
        Field f = *this;
        f.presence = Presence::optional;
        return f;
    }
    constexpr Field within(double lo, double hi) const {
        Field f = *this;
        f.range = Range{lo, hi, false};
        return f;
    }
    // The checked value is the stored one only inside lo…hi; outside (or not a
    // number) it is the member's default.
    constexpr Field onlyWithin(double lo, double hi) const {
        Field f = *this;
        f.range = Range{lo, hi, true};
        return f;
    }

    // An empty optional member (std::optional, OptionalText) is left out; everything
    // else is always written.
    void write(const R& record, Json& json) const {
        const V& value = record.*member;
        if constexpr (field_table_detail::kIsOptional<V>) {
            if (value) json[std::string(key)] = codec.encode(*value);
        } else {
            json[std::string(key)] = codec.encode(value);
        }
    }

    // A list that may be absent reads as empty (a list with a codec of its own is
    // read whole by it); an optional member is always optional.
    void read(const Json& json, R& record) const {
        using field_table_detail::underKey;
        V& value = record.*member;
        if constexpr (field_table_detail::kIsList<V> && std::is_same_v<Codec, PlainCodec>) {
            using Element = typename field_table_detail::ListOf<V>::Element;
            value = readList<Element>(json, key, presence == Presence::required,
                                      [this](const Json& e) { return codec.template decode<Element>(e); });
        } else if constexpr (field_table_detail::kIsOptional<V>) {
            const Json* stored = optionalKey(json, key);
            if (!stored) {
                value = std::nullopt;
                return;
            }
            using Held = typename field_table_detail::OptionalValue<V>::Type;
            value = underKey(key, [&] { return codec.template decode<Held>(*stored); });
        } else if (presence == Presence::required) {
            value = underKey(key, [&] { return codec.template decode<V>(requireKey(json, key)); });
        } else if (const Json* stored = optionalKey(json, key)) {
            value = underKey(key, [&] { return codec.template decode<V>(*stored); });
        }
    }
};

// A field stored in the plain form of its type.
template <typename R, typename V>
constexpr Field<R, V> field(std::string_view key, V R::*member) {
    return {key, member, PlainCodec{}, Presence::required, std::nullopt};
}

// An enumeration field stored as its string.
template <typename R, typename V, typename E, std::size_t N>
constexpr Field<R, V, EnumCodec<E, N>> field(std::string_view key, V R::*member, const EnumTable<E, N>& strings) {
    return {key, member, EnumCodec<E, N>{&strings}, Presence::required, std::nullopt};
}

// A field with a stored form of its own: the codec's encode(V) and decode<V>(json).
template <typename R, typename V, typename Codec>
requires requires(const Codec& c, const V& v, const Json& j) {
    c.encode(v);
    c.template decode<V>(j);
}
constexpr Field<R, V, Codec> field(std::string_view key, V R::*member, Codec codec) {
    return {key, member, codec, Presence::required, std::nullopt};
}

template <typename R, typename... Fields>
struct FieldTable {
    std::tuple<Fields...> fields;

    // Every field in table order.
    Json write(const R& record) const {
        Json json = Json::object();
        std::apply([&](const auto&... f) { (f.write(record, json), ...); }, fields);
        return json;
    }

    // The record from an object: keys in any order, keys of no field ignored.
    R read(const Json& json) const {
        requireObject(json);
        R record;
        std::apply([&](const auto&... f) { (f.read(json, record), ...); }, fields);
        return record;
    }

    // Whether a field is stored under `key`.
    constexpr bool hasKey(std::string_view key) const {
        return std::apply([&](const auto&... f) { return ((f.key == key) || ...); }, fields);
    }

    // The key a member is stored under; a member without a field does not compile
    // where the answer is needed at compile time.
    template <typename V>
    constexpr std::string_view keyOf(V R::*member) const {
        std::string_view found;
        forMember(member, [&](const auto& f) { found = f.key; });
        if (found.empty()) throw DecodingError("member has no field");
        return found;
    }

    // Calls visit(key) for every field, in table order.
    template <typename F>
    void forEachKey(F&& visit) const {
        std::apply([&](const auto&... f) { (visit(f.key), ...); }, fields);
    }

    // The declared range of a member; asking for one that has none does not compile
    // where the answer is needed at compile time (see checkedField).
    template <typename V>
    constexpr Range rangeOf(V R::*member) const {
        std::optional<Range> found;
        forMember(member, [&](const auto& f) { found = f.range; });
        if (!found) throw DecodingError("field has no range");
        return *found;
    }

private:
    // Calls onField(field) for the field of `member`.
    template <typename V, typename F>
    constexpr void forMember(V R::*member, F&& onField) const {
        std::apply(
            [&](const auto&... f) {
                (
                    [&] {
                        if constexpr (std::is_same_v<typename std::decay_t<decltype(f)>::Value, V>) {
                            if (f.member == member) onField(f);
                        }
                    }(),
                    ...);
            },
            fields);
    }
};

template <typename First, typename... Rest>
constexpr FieldTable<typename First::Record, First, Rest...> fieldTable(First first, Rest... rest) {
    return {std::tuple<First, Rest...>{first, rest...}};
}

// The member's value held to the range its table declares; a floating-point value
// that is not a number gives the member's default, and so does any value outside a
// range declared with onlyWithin.
template <const auto& Table, auto Member, typename R>
auto checkedField(const R& record) {
    constexpr Range range = Table.rangeOf(Member);
    using V = std::remove_cvref_t<decltype(record.*Member)>;
    if constexpr (range.outsideGivesDefault) {
        const V value = record.*Member;
        // The comparisons are false for NaN.
        return value >= range.lo && value <= range.hi ? value : R{}.*Member;
    } else if constexpr (std::is_floating_point_v<V>) {
        return checkedNumber(record.*Member, range.lo, range.hi, R{}.*Member);
    } else {
        return std::clamp<V>(record.*Member, static_cast<V>(range.lo), static_cast<V>(range.hi));
    }
}
