// Lists of records in the stored JSON forms: an array of objects, each element
// read by the record's own decoder; a failing element names its index.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "model/json_coding.h"

template <typename T, typename F>
std::vector<T> decodeList(const Json& array, F&& decodeElement) {
    requireArray(array);
    std::vector<T> list;
    list.reserve(array.size());
    for (std::size_t i = 0; i < array.size(); ++i) {
        try {
            list.push_back(decodeElement(array[i]));
        } catch (const DecodingError& e) {
            throw DecodingError("[" + std::to_string(i) + "] " + e.what());
        }
    }
    return list;
}

// The list under a key; `required` false reads a missing or null key as an empty list.
template <typename T, typename F>
std::vector<T> readList(const Json& object, std::string_view key, bool required, F&& decodeElement) {
    const Json* value = required ? &requireKey(object, key) : optionalKey(object, key);
    if (!value) return {};
    try {
        return decodeList<T>(*value, std::forward<F>(decodeElement));
    } catch (const DecodingError& e) {
        throw DecodingError(std::string(key) + ": " + e.what());
    }
}

template <typename T>
Json encodeList(const std::vector<T>& list) {
    Json array = Json::array();
    for (const T& element : list) array.push_back(toJson(element));
    return array;
}
