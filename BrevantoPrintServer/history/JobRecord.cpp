/*
 * Turns a job record into JSON and back, splits and joins the text form of an action issue, and
 * hashes records. Reading runs each key through one of two helpers, which pass the value to a
 * typed reader and store the result only when that reader succeeds; one failure rejects the whole
 * record. States and dates travel as text, so both directions rely on the same state table and
 * date format. Nothing here touches a file or keeps state between calls.
 */
#include "BrevantoPrintServer/history/JobRecord.h"

#include <array>

#include "platform/time/Time.h"

namespace brevanto::server {

namespace {

// Indexed by the numeric value of JobRecord::State, so the order must match the enum's
// declaration: held is 2 and kStateRaw[2] is "held". Both directions use this table, and changing
// a text makes records already saved with the old one fail to decode.
constexpr std::array<std::string_view, 6> kStateRaw = {"printing", "waiting", "held",
                                                      "completed", "failed", "cancelled"};

// A required key: present, not null, and of the reader's type.
template <class T, class Read>
bool required(const json::Json& obj, std::string_view key, T& out, Read read) {
    const json::Json* v = json::member(obj, key);
    if (!v) return false;
    std::optional<T> r = read(*v);
    if (!r) return false;
    out = std::move(*r);
    return true;
}

// An optional key: missing or null is absent; present, it must read.
template <class T, class Read>
bool optional(const json::Json& obj, std::string_view key, std::optional<T>& out, Read read) {
    const json::Json* v = json::member(obj, key);
    if (!v) {
        // Clears whatever the caller had in it, so absence never leaves an earlier value standing.
        out.reset();
        return true;
    }
    std::optional<T> r = read(*v);
    // A present value of the wrong type is not treated as absent: it fails the record.
    if (!r) return false;
    out = std::move(*r);
    return true;
}

std::optional<std::string> readText(const json::Json& v) { return json::asString(v); }

std::optional<std::vector<std::string>> readTexts(const json::Json& v) {
    return json::decodeArray<std::string>(v, [](const json::Json& e) { return json::asString(e); });
}

std::optional<JobRecord::State> readState(const json::Json& v) {
    auto s = json::asString(v);
    if (!s) return std::nullopt;
    return jobStateFromRaw(*s);
}

template <class T>
void hashCombine(std::size_t& seed, const T& v) {
    // The shifted old seed makes the result depend on order. With a plain xor, a record whose name
    // equals its printerName would cancel both out.
    seed ^= std::hash<T>{}(v) + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
}

} // namespace

std::string_view toRaw(JobRecord::State state) { return kStateRaw[static_cast<std::size_t>(state)]; }

std::optional<JobRecord::State> jobStateFromRaw(std::string_view raw) {
    return enumFromRaw<JobRecord::State>(kStateRaw, raw);
}

bool JobRecord::isActive() const {
    return state == State::printing || state == State::waiting || state == State::held;
}

std::string encodeRecordDate(WallTime t) { return timefmt::iso8601(t); }

std::optional<WallTime> decodeRecordDate(const json::Json& value) {
    auto s = json::asString(value);
    if (!s) return std::nullopt;
    return timefmt::parseISO8601(*s);
}

json::Json JobRecord::toJSON() const {
    json::Json o = json::Json::object();
    o["id"] = id;
    o["printerID"] = printerID;
    o["printerName"] = printerName;
    o["name"] = name;
    o["submitted"] = encodeRecordDate(submitted);
    // An empty optional leaves its key out, which fromJSON reads back as empty. An actionIssues
    // list with no entries is still written, as an empty array, and so stays distinct from none.
    if (finished) o["finished"] = encodeRecordDate(*finished);
    o["state"] = std::string(toRaw(state));
    o["reason"] = reason;
    o["message"] = message;
    o["attempts"] = attempts;
    if (payloadFile) o["payloadFile"] = *payloadFile;
    if (actionIssues) o["actionIssues"] = *actionIssues;
    if (reprintFile) o["reprintFile"] = *reprintFile;
    return o;
}

std::optional<JobRecord> JobRecord::fromJSON(const json::Json& v) {
    if (!v.is_object()) return std::nullopt;
    JobRecord r;
    // The chain stops at the first key that fails, leaving r partly filled, so r is returned only
    // when all of them passed. Keys not named here are ignored.
    bool ok = required(v, "id", r.id, readText) && required(v, "printerID", r.printerID, readText) &&
              required(v, "printerName", r.printerName, readText) && required(v, "name", r.name, readText) &&
              required(v, "submitted", r.submitted, decodeRecordDate) &&
              optional(v, "finished", r.finished, decodeRecordDate) && required(v, "state", r.state, readState) &&
              required(v, "reason", r.reason, readText) && required(v, "message", r.message, readText) &&
              required(v, "attempts", r.attempts, json::asInt) &&
              optional(v, "payloadFile", r.payloadFile, readText) &&
              optional(v, "actionIssues", r.actionIssues, readTexts) &&
              optional(v, "reprintFile", r.reprintFile, readText);
    if (!ok) return std::nullopt;
    return r;
}

// Later bars stay in the message: "a|b|c|d" gives kind "a", name "b" and message "c|d". An entry
// without a bar is all kind.
ActionIssue ActionIssue::parse(std::string_view entry) {
    ActionIssue issue;
    std::size_t first = entry.find('|');
    if (first == std::string_view::npos) {
        issue.kind = std::string(entry);
        return issue;
    }
    issue.kind = std::string(entry.substr(0, first));
    std::string_view rest = entry.substr(first + 1);
    std::size_t second = rest.find('|');
    if (second == std::string_view::npos) {
        issue.name = std::string(rest);
        return issue;
    }
    issue.name = std::string(rest.substr(0, second));
    issue.message = std::string(rest.substr(second + 1));
    return issue;
}

// Always writes both bars, so "a" parsed and joined becomes "a||". Parsing the result restores the
// three parts only if kind and name contain no bar.
std::string ActionIssue::joined() const { return kind + "|" + name + "|" + message; }

} // namespace brevanto::server

// Must stay consistent with the defaulted operator==: hash only fields that it compares, or equal
// records could get different hashes.
std::size_t std::hash<brevanto::server::JobRecord>::operator()(const brevanto::server::JobRecord& r) const noexcept {
    std::size_t h = 0;
    auto date = [](brevanto::server::WallTime t) { return t.time_since_epoch().count(); };
    brevanto::server::hashCombine(h, r.id);
    brevanto::server::hashCombine(h, r.printerID);
    brevanto::server::hashCombine(h, r.printerName);
    brevanto::server::hashCombine(h, r.name);
    brevanto::server::hashCombine(h, date(r.submitted));
    // Hashing the presence flag first keeps an absent value distinct from a present one that is
    // empty or zero.
    brevanto::server::hashCombine(h, r.finished.has_value());
    if (r.finished) brevanto::server::hashCombine(h, date(*r.finished));
    brevanto::server::hashCombine(h, static_cast<int>(r.state));
    brevanto::server::hashCombine(h, r.reason);
    brevanto::server::hashCombine(h, r.message);
    brevanto::server::hashCombine(h, r.attempts);
    brevanto::server::hashCombine(h, r.payloadFile.has_value());
    if (r.payloadFile) brevanto::server::hashCombine(h, *r.payloadFile);
    brevanto::server::hashCombine(h, r.actionIssues.has_value());
    if (r.actionIssues)
        for (const auto& s : *r.actionIssues) brevanto::server::hashCombine(h, s);
    brevanto::server::hashCombine(h, r.reprintFile.has_value());
    if (r.reprintFile) brevanto::server::hashCombine(h, *r.reprintFile);
    return h;
}
