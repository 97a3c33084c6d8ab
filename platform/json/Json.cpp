/*
 * Wraps nlohmann::json so that bad input shows in the return value instead of as an exception. The
 * typed readers are layered: member finds a usable entry, a strict converter checks its type, and
 * the reader turns a failure of either into the caller's default or nullopt. Lists pass the same
 * converters to the header's readList, so an element follows the same rules as a single value.
 */
#include "platform/json/Json.h"

#include <algorithm>
#include <string>

namespace brevanto::json {

std::optional<Json> parse(std::string_view text) {
    // The false turns exceptions off, and a syntax error then yields a discarded value. That
    // differs from JSON null: the text "null" parses successfully.
    Json j = Json::parse(text.begin(), text.end(), nullptr, false);
    if (j.is_discarded()) return std::nullopt;
    return j;
}

std::string ParseError::describe() const {
    return "line " + std::to_string(line) + ", column " + std::to_string(column) + ": " + reason;
}

ParseError ParseError::at(std::string_view text, std::size_t index, std::string reason) {
    ParseError error;
    error.reason = std::move(reason);
    const std::size_t end = std::min(index, text.size());
    for (std::size_t i = 0; i < end; ++i) {
        if (text[i] == '\n') {
            ++error.line;
            error.column = 1;
        } else {
            ++error.column;
        }
    }
    return error;
}

std::expected<Json, ParseError> parseReportingErrors(std::string_view text) {
    try {
        return Json::parse(text.begin(), text.end());
    } catch (const Json::parse_error& e) {
        // "[json.exception.parse_error.101] parse error at line 1, column 3: <reason>"
        std::string_view what = e.what();
        // The first ": " ends the library's own position, which is dropped because describe() adds
        // one. Later colons, as in "last read: 'x'", belong to the reason.
        const std::size_t colon = what.find(": ");
        // e.byte is the 1-based position of the last character read.
        return std::unexpected(ParseError::at(text, e.byte == 0 ? 0 : e.byte - 1,
                                              std::string(colon == std::string_view::npos ? what : what.substr(colon + 2))));
    }
}

std::string writePretty(const Json& value) {
    // The false leaves non-ASCII characters unescaped. With the replace handler, invalid UTF-8
    // does not throw as it would under the strict default.
    return value.dump(2, ' ', false, Json::error_handler_t::replace);
}

std::string writeCompact(const Json& value) {
    // An indent of -1 puts everything on one line.
    return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

std::optional<std::string> writeCompactExactly(const Json& value) {
    try {
        return value.dump(-1, ' ', false, Json::error_handler_t::strict);
    } catch (const Json::type_error&) {
        return std::nullopt;
    }
}

std::optional<std::string> asString(const Json& v) {
    if (!v.is_string()) return std::nullopt;
    return v.get<std::string>();
}

std::optional<std::int64_t> asInt(const Json& v) {
    // nlohmann counts unsigned numbers as integers too: test them first, or
    // 2^63 and above would wrap to negative numbers.
    if (v.is_number_unsigned()) {
        auto u = v.get<std::uint64_t>();
        if (u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return std::nullopt;
        return static_cast<std::int64_t>(u);
    }
    if (v.is_number_integer()) return v.get<std::int64_t>();
    if (v.is_number_float()) {
        double d = v.get<double>();
        // 3.0 passes as 3, while 3.5, NaN and the infinities are refused.
        if (!std::isfinite(d) || std::trunc(d) != d) return std::nullopt;
        // Both bounds are 2^63, which a double holds exactly. -2^63 is a valid int64 but 2^63 is
        // not, hence < on one side and >= on the other; casting a double outside the range would
        // be undefined.
        if (d < -9.2233720368547758e18 || d >= 9.2233720368547758e18) return std::nullopt;
        return static_cast<std::int64_t>(d);
    }
    return std::nullopt;
}

// Integers are accepted too, and those beyond 2^53 may be rounded.
std::optional<double> asDouble(const Json& v) {
    if (!v.is_number()) return std::nullopt;
    return v.get<double>();
}

std::optional<bool> asBool(const Json& v) {
    if (!v.is_boolean()) return std::nullopt;
    return v.get<bool>();
}

// A key set to null counts as absent. The pointer refers into obj, so it must not outlive obj or
// the removal of that entry.
const Json* member(const Json& obj, std::string_view key) {
    if (!obj.is_object()) return nullptr;
    auto it = obj.find(key);
    if (it == obj.end() || it->is_null()) return nullptr;
    return &*it;
}

// A missing key, a null and a wrong type all end at def. Nothing is converted: the number 5 does
// not become "5".
std::string readString(const Json& obj, std::string_view key, std::string def) {
    if (const Json* v = member(obj, key))
        if (auto s = asString(*v)) return *s;
    return def;
}

// Follows asInt, so 3.0 reads as 3, but the string "3" gives def.
std::int64_t readInt(const Json& obj, std::string_view key, std::int64_t def) {
    if (const Json* v = member(obj, key))
        if (auto i = asInt(*v)) return *i;
    return def;
}

double readDouble(const Json& obj, std::string_view key, double def) {
    if (const Json* v = member(obj, key))
        if (auto d = asDouble(*v)) return *d;
    return def;
}

bool readBool(const Json& obj, std::string_view key, bool def) {
    if (const Json* v = member(obj, key))
        if (auto b = asBool(*v)) return *b;
    return def;
}

// nullopt stands for missing, null and wrongly typed alike; a caller that must tell them apart has
// to look at obj itself.
std::optional<std::string> readOptionalString(const Json& obj, std::string_view key) {
    const Json* v = member(obj, key);
    return v ? asString(*v) : std::nullopt;
}
std::optional<std::int64_t> readOptionalInt(const Json& obj, std::string_view key) {
    const Json* v = member(obj, key);
    return v ? asInt(*v) : std::nullopt;
}
std::optional<double> readOptionalDouble(const Json& obj, std::string_view key) {
    const Json* v = member(obj, key);
    return v ? asDouble(*v) : std::nullopt;
}
std::optional<bool> readOptionalBool(const Json& obj, std::string_view key) {
    const Json* v = member(obj, key);
    return v ? asBool(*v) : std::nullopt;
}

// One bad element rejects the whole list: ["a", 1] gives def, not ["a"]. An empty array is valid
// and gives an empty list, not def.
std::vector<std::string> readStringList(const Json& obj, std::string_view key, std::vector<std::string> def) {
    return readList<std::string>(obj, key, std::move(def), [](const Json& e) { return asString(e); });
}

// [1, 2.0] reads as 1 and 2, while [1, 2.5] gives def.
std::vector<std::int64_t> readIntList(const Json& obj, std::string_view key, std::vector<std::int64_t> def) {
    return readList<std::int64_t>(obj, key, std::move(def), [](const Json& e) { return asInt(e); });
}

} // namespace brevanto::json
