#pragma once
// Reading stored records key by key: each reader type-checks strictly and
// falls back to the caller's default, so one bad key never loses the record.
#include <cmath>
#include <cstdint>
#include <expected>
#include <limits>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace brevanto::json {

using Json = nlohmann::json; // objects keep their keys sorted

// Parses UTF-8 JSON text; nullopt on any syntax error.
std::optional<Json> parse(std::string_view text);

// Where and why a text does not parse, the position counted from 1.
struct ParseError {
    std::size_t line = 1, column = 1;
    std::string reason; // "syntax error while parsing value - invalid literal; last read: 'x'"
    // "line 3, column 7: <reason>"
    std::string describe() const;
    // The error at byte `index` of `text`.
    static ParseError at(std::string_view text, std::size_t index, std::string reason);
};
// The same, with the first error's position.
std::expected<Json, ParseError> parseReportingErrors(std::string_view text);

// Pretty-printed (two-space indent) with object keys sorted, no trailing newline.
std::string writePretty(const Json& value);
// Compact, keys sorted.
std::string writeCompact(const Json& value);
// The same text, or nullopt when a string in `value` is not valid UTF-8:
// writeCompact would put U+FFFD in its place, so that text would not read
// back as `value`.
std::optional<std::string> writeCompactExactly(const Json& value);

// Strict conversions of one JSON value.
std::optional<std::string> asString(const Json& v);
// Integers; a floating-point number counts only when it is integral and in range.
std::optional<std::int64_t> asInt(const Json& v);
std::optional<double> asDouble(const Json& v);
std::optional<bool> asBool(const Json& v); // true/false only, never 0/1

// The value under `key` when `obj` is an object holding it and it is not null.
const Json* member(const Json& obj, std::string_view key);

std::string readString(const Json& obj, std::string_view key, std::string def = {});
std::int64_t readInt(const Json& obj, std::string_view key, std::int64_t def = 0);
double readDouble(const Json& obj, std::string_view key, double def = 0);
bool readBool(const Json& obj, std::string_view key, bool def = false);
std::optional<std::string> readOptionalString(const Json& obj, std::string_view key);
std::optional<std::int64_t> readOptionalInt(const Json& obj, std::string_view key);
std::optional<double> readOptionalDouble(const Json& obj, std::string_view key);
std::optional<bool> readOptionalBool(const Json& obj, std::string_view key);

// A list under `key` whose every element decodes; one element that fails
// (decode returns nullopt) gives `def` for the whole list.
template <class T, class Decode>
std::vector<T> readList(const Json& obj, std::string_view key, std::vector<T> def, Decode decode) {
    const Json* v = member(obj, key);
    if (!v || !v->is_array()) return def;
    std::vector<T> out;
    out.reserve(v->size());
    for (const auto& el : *v) {
        std::optional<T> d = decode(el);
        if (!d) return def;
        out.push_back(std::move(*d));
    }
    return out;
}

// Same, for a JSON value that is itself the array.
template <class T, class Decode>
std::optional<std::vector<T>> decodeArray(const Json& v, Decode decode) {
    if (!v.is_array()) return std::nullopt;
    std::vector<T> out;
    out.reserve(v.size());
    for (const auto& el : v) {
        std::optional<T> d = decode(el);
        if (!d) return std::nullopt;
        out.push_back(std::move(*d));
    }
    return out;
}

std::vector<std::string> readStringList(const Json& obj, std::string_view key, std::vector<std::string> def = {});
std::vector<std::int64_t> readIntList(const Json& obj, std::string_view key, std::vector<std::int64_t> def = {});

} // namespace brevanto::json
