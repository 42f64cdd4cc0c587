/*
 * Implements the checked readers and writers behind every record's JSON form. Each decoder checks
 * the value's type and throws DecodingError with a short reason, which callers such as read()
 * prefix with the key. Points and sizes travel as two-element arrays, and a rect nests a point and
 * a size. parseJson builds the tree through JsonDomBuilder so that nesting depth stays bounded,
 * and dumpJson refuses non-finite numbers before writing compact text.
 */
#include "model/json_coding.h"

#include "model/json_sax.h"

double decodeDouble(const Json& value) {
    if (!value.is_number()) throw DecodingError("expected a number");
    return value.get<double>();
}

std::int64_t decodeInt(const Json& value) {
    if (value.is_number_integer()) {
        // An integer held as unsigned and above INT64_MAX cannot be returned as int64, so it is
        // refused here instead of being read as some other number.
        if (value.is_number_unsigned() && value.get<std::uint64_t>() > static_cast<std::uint64_t>(INT64_MAX))
            throw DecodingError("number out of range for an integer");
        return value.get<std::int64_t>();
    }
    if (value.is_number_float()) {
        double d = value.get<double>();
        // A float reads as an integer only when it is finite, whole and inside these bounds: 3.0
        // gives 3, while 3.5, NaN and infinity all throw.
        if (!std::isfinite(d) || std::trunc(d) != d || d < -9.2233720368547758e18 || d >= 9.2233720368547758e18)
            throw DecodingError("expected an integer");
        return static_cast<std::int64_t>(d);
    }
    throw DecodingError("expected an integer");
}

bool decodeBool(const Json& value) {
    if (!value.is_boolean()) throw DecodingError("expected a boolean");
    return value.get<bool>();
}

std::string decodeString(const Json& value) {
    if (!value.is_string()) throw DecodingError("expected a string");
    return value.get<std::string>();
}

// Checks only the shape of the value; the caller decodes both elements with its own reader.
static const Json& pairArray(const Json& value) {
    if (!value.is_array() || value.size() != 2) throw DecodingError("expected an array of two elements");
    return value;
}

Point decodePoint(const Json& value) {
    const Json& a = pairArray(value);
    return {decodeDouble(a[0]), decodeDouble(a[1])};
}

Size decodeSize(const Json& value) {
    const Json& a = pairArray(value);
    return {decodeDouble(a[0]), decodeDouble(a[1])};
}

Rect decodeRect(const Json& value) {
    const Json& a = pairArray(value);
    // The first element is the origin and the second the size, so [[0, 0], [10, 5]] gives a rect
    // at the origin, 10 wide and 5 high.
    return Rect(decodePoint(a[0]), decodeSize(a[1]));
}

Uuid decodeUuid(const Json& value) {
    auto id = Uuid::parse(decodeString(value));
    if (!id) throw DecodingError("invalid UUID string");
    return *id;
}

const Json& requireObject(const Json& value) {
    if (!value.is_object()) throw DecodingError("expected an object");
    return value;
}

const Json& requireArray(const Json& value) {
    if (!value.is_array()) throw DecodingError("expected an array");
    return value;
}

const Json& requireKey(const Json& object, std::string_view key) {
    requireObject(object);
    auto it = object.find(key);
    if (it == object.end()) throw DecodingError("missing key \"" + std::string(key) + "\"");
    // A required key rejects null, matching optionalKey, which reads a null value the same as a
    // missing one.
    if (it->is_null()) throw DecodingError("null value for key \"" + std::string(key) + "\"");
    return *it;
}

const Json* optionalKey(const Json& object, std::string_view key) {
    requireObject(object);
    auto it = object.find(key);
    if (it == object.end() || it->is_null()) return nullptr;
    return &*it;
}

Json encodePoint(Point p) { return Json::array({p.x, p.y}); }
Json encodeSize(Size s) { return Json::array({s.width, s.height}); }
Json encodeRect(const Rect& r) { return Json::array({encodePoint(r.origin), encodeSize(r.size)}); }

Result<Json, std::string> parseJson(std::string_view text) {
    Json json;
    JsonDomBuilder builder(json);
    // A parse can stop without a finished value, so isComplete is checked as well. Only the depth
    // limit gets its own message; every other failure gets the general one.
    if (!Json::sax_parse(text.begin(), text.end(), &builder) || !builder.isComplete()) {
        return fail(builder.tooDeep() ? kJsonTooDeepMessage : kInvalidJsonMessage);
    }
    return json;
}

bool allNumbersFinite(const Json& json) {
    // Only floats can be infinite or NaN, so integers pass; arrays and objects are checked through
    // each element or member value.
    if (json.is_number_float()) return std::isfinite(json.get<double>());
    if (json.is_structured()) {
        for (const auto& element : json)
            if (!allNumbersFinite(element)) return false;
    }
    return true;
}

Result<std::string, std::string> dumpJson(const Json& json) {
    if (!allNumbersFinite(json)) return fail(std::string("Unable to encode a number that is not finite."));
    // Compact output, with non-ASCII text written as is; invalid UTF-8 in a string is replaced
    // rather than making the dump throw.
    return json.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}
