#pragma once
// The one place that knows how a field of a stored record is read, written
// and hashed. Records list their fields once (forEachField) and these
// overloads do the rest, so the tolerant rule cannot drift between records:
// a field keeps its default unless the stored value reads cleanly.
#include <concepts>
#include <cstdint>
#include <functional>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/json/Json.h"

namespace brevanto::model {

using Json = brevanto::json::Json;

// A record of the configuration: decodes from a JSON value (nullopt when it
// does not), encodes to a JSON object and hashes consistently with ==.
template <class T>
concept StoredRecord = requires(const T& t, const Json& j) {
    { T::fromJSON(j) } -> std::same_as<std::optional<T>>;
    { t.toJSON() } -> std::same_as<Json>;
    { t.hash() } -> std::same_as<std::size_t>;
};

namespace coding {

// ---- strict conversion of one value -------------------------------------

inline std::optional<std::string> decodeValue(const Json& v, std::string*) { return json::asString(v); }
inline std::optional<std::int64_t> decodeValue(const Json& v, std::int64_t*) { return json::asInt(v); }
inline std::optional<std::int32_t> decodeValue(const Json& v, std::int32_t*) {
    auto i = json::asInt(v);
    if (!i || *i < std::numeric_limits<std::int32_t>::min() || *i > std::numeric_limits<std::int32_t>::max())
        return std::nullopt;
    return static_cast<std::int32_t>(*i);
}
inline std::optional<double> decodeValue(const Json& v, double*) { return json::asDouble(v); }
inline std::optional<bool> decodeValue(const Json& v, bool*) { return json::asBool(v); }

template <StoredRecord T>
std::optional<T> decodeValue(const Json& v, T*) { return T::fromJSON(v); }

template <class T>
std::optional<std::vector<T>> decodeValue(const Json& v, std::vector<T>*) {
    return json::decodeArray<T>(v, [](const Json& e) { return decodeValue(e, static_cast<T*>(nullptr)); });
}

inline std::optional<std::map<std::string, std::string>> decodeValue(const Json& v, std::map<std::string, std::string>*) {
    if (!v.is_object()) return std::nullopt;
    std::map<std::string, std::string> out;
    for (auto it = v.begin(); it != v.end(); ++it) {
        auto s = json::asString(it.value());
        if (!s) return std::nullopt;
        out.emplace(it.key(), std::move(*s));
    }
    return out;
}

// ---- tolerant read of one key ---------------------------------------------

// Overwrites `field` only when `key` holds a value that converts; a missing
// key, null or a wrong type leaves the field at its default.
template <class T>
void read(const Json& obj, std::string_view key, T& field) {
    if (const Json* v = json::member(obj, key))
        if (auto d = decodeValue(*v, static_cast<T*>(nullptr))) field = std::move(*d);
}

// An optional field: absent unless the key holds a value that converts.
template <class T>
void read(const Json& obj, std::string_view key, std::optional<T>& field) {
    field.reset();
    if (const Json* v = json::member(obj, key)) field = decodeValue(*v, static_cast<T*>(nullptr));
}

// Strict read: every key required, the first failure fails the record.
template <class T>
bool readRequired(const Json& obj, std::string_view key, T& field) {
    const Json* v = json::member(obj, key);
    if (!v) return false;
    auto d = decodeValue(*v, static_cast<T*>(nullptr));
    if (!d) return false;
    field = std::move(*d);
    return true;
}

// ---- writing --------------------------------------------------------------

inline Json encodeValue(const std::string& v) { return v; }
inline Json encodeValue(std::int64_t v) { return v; }
inline Json encodeValue(std::int32_t v) { return v; }
inline Json encodeValue(double v) { return v; }
inline Json encodeValue(bool v) { return v; }
template <StoredRecord T>
Json encodeValue(const T& v) { return v.toJSON(); }
template <class T>
Json encodeValue(const std::vector<T>& list) {
    Json out = Json::array();
    for (const auto& e : list) out.push_back(encodeValue(e));
    return out;
}
inline Json encodeValue(const std::map<std::string, std::string>& m) {
    Json out = Json::object();
    for (const auto& [k, v] : m) out[k] = v;
    return out;
}

template <class T>
void write(Json& obj, std::string_view key, const T& field) { obj[std::string(key)] = encodeValue(field); }

// Optional fields are written only when they hold a value.
template <class T>
void write(Json& obj, std::string_view key, const std::optional<T>& field) {
    if (field) obj[std::string(key)] = encodeValue(*field);
}

// ---- hashing --------------------------------------------------------------

inline void combine(std::size_t& seed, std::size_t h) {
    seed ^= h + 0x9e3779b97f4a7c15ULL + (seed << 12) + (seed >> 4);
}

inline std::size_t hashValue(const std::string& v) { return std::hash<std::string>{}(v); }
inline std::size_t hashValue(std::int64_t v) { return std::hash<std::int64_t>{}(v); }
inline std::size_t hashValue(std::int32_t v) { return std::hash<std::int32_t>{}(v); }
inline std::size_t hashValue(double v) { return std::hash<double>{}(v); } // 0.0 and -0.0 alike
inline std::size_t hashValue(bool v) { return v ? 1u : 2u; }
template <StoredRecord T>
std::size_t hashValue(const T& v) { return v.hash(); }
template <class T>
std::size_t hashValue(const std::vector<T>& list) {
    std::size_t seed = list.size();
    for (const auto& e : list) combine(seed, hashValue(e));
    return seed;
}
// Maps hash their entries independently of order, like their equality.
inline std::size_t hashValue(const std::map<std::string, std::string>& m) {
    std::size_t acc = m.size();
    for (const auto& [k, v] : m) {
        std::size_t e = hashValue(k);
        combine(e, hashValue(v));
        acc ^= e;
    }
    return acc;
}
template <class T>
std::size_t hashValue(const std::optional<T>& v) {
    std::size_t seed = v ? 1 : 0;
    if (v) combine(seed, hashValue(*v));
    return seed;
}

// ---- whole records --------------------------------------------------------

// Tolerant decoding of a record that lists its fields with forEachField:
// starts from the record's defaults and overwrites each field that reads.
template <class T>
std::optional<T> decodeTolerant(const Json& v) {
    if (!v.is_object()) return std::nullopt;
    T out{};
    T::forEachField(out, [&](std::string_view key, auto& field) { read(v, key, field); });
    return out;
}

// Strict decoding: every listed key must be present and of the right type.
template <class T>
std::optional<T> decodeStrict(const Json& v) {
    if (!v.is_object()) return std::nullopt;
    T out{};
    bool ok = true;
    T::forEachField(out, [&](std::string_view key, auto& field) {
        if (ok) ok = readRequired(v, key, field);
    });
    if (!ok) return std::nullopt;
    return out;
}

template <class T>
Json encodeRecord(const T& record) {
    Json out = Json::object();
    T::forEachField(record, [&](std::string_view key, const auto& field) { write(out, key, field); });
    return out;
}

template <class T>
std::size_t hashRecord(const T& record) {
    std::size_t seed = 0;
    T::forEachField(record, [&](std::string_view, const auto& field) { combine(seed, hashValue(field)); });
    return seed;
}

} // namespace coding
} // namespace brevanto::model

// std::hash for every stored record, so they can key unordered containers.
template <brevanto::model::StoredRecord T>
struct std::hash<T> {
    std::size_t operator()(const T& v) const noexcept { return v.hash(); }
};
