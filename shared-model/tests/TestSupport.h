/*
 * Small helpers for tests that parse JSON, then damage it by removing a key or changing a value's
 * type.
 */
#pragma once
#include <regex>
#include <string>

#include "platform/json/Json.h"

namespace brevanto::model::testsupport {

using Json = brevanto::json::Json;

// Accepts only version 4 in upper case: the third group starts with 4, the fourth with 8, 9, A or
// B.
inline bool isUUID(const std::string& s) {
    static const std::regex re("^[0-9A-F]{8}-[0-9A-F]{4}-4[0-9A-F]{3}-[89AB][0-9A-F]{3}-[0-9A-F]{12}$");
    return std::regex_match(s, re);
}

// Works on its own copy, so one valid document can serve many missing-key cases.
inline Json without(Json j, const std::string& key) {
    j.erase(key);
    return j;
}

inline Json parseOrDie(const std::string& text) {
    auto j = json::parse(text);
    if (!j) throw std::runtime_error("bad test JSON: " + text);
    return *j;
}

// A value of another JSON type than `v`, for the wrong-type cases.
inline Json wrongTypeFor(const Json& v) {
    if (v.is_string()) return 5;
    if (v.is_boolean()) return 1; // 0/1 are not flags
    if (v.is_number()) return "5";
    if (v.is_array()) return "not a list";
    if (v.is_object()) return Json::array({1, 2, 3});
    // Reached by null, which fits none of the checks above.
    return Json::object();
}

} // namespace brevanto::model::testsupport
