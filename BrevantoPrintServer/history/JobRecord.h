#pragma once
// One entry of the job history (history.json), shared by the server, which
// writes it, and the configuration app, which reads it. Decoding is strict:
// a record with a missing or mistyped required field fails whole, so the two
// programs never disagree about a half-read job.
#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/json/Json.h"

namespace brevanto::server {

using WallTime = std::chrono::system_clock::time_point;

struct JobRecord {
    enum class State { printing, waiting, held, completed, failed, cancelled };

    std::string id;
    std::string printerID;
    std::string printerName;
    std::string name;
    WallTime submitted{};
    std::optional<WallTime> finished;
    State state = State::printing;
    std::string reason;  // "", "offline", "transmit", "convert", "interrupted", "expired"
    std::string message; // "" when there is nothing to say
    std::int64_t attempts = 0;
    std::optional<std::string> payloadFile;
    std::optional<std::vector<std::string>> actionIssues; // "kind|name|message"
    std::optional<std::string> reprintFile;

    bool operator==(const JobRecord&) const = default;

    // printing, waiting and held: the job has not ended.
    bool isActive() const;

    json::Json toJSON() const;
    static std::optional<JobRecord> fromJSON(const json::Json& value);
};

// The raw texts of an enumeration, indexed by its cases in declaration order:
// the case whose text equals `raw` exactly, else none.
template <class E, std::size_t N>
std::optional<E> enumFromRaw(const std::array<std::string_view, N>& texts, std::string_view raw) {
    for (std::size_t i = 0; i < N; ++i)
        if (texts[i] == raw) return static_cast<E>(i);
    return std::nullopt;
}

std::string_view toRaw(JobRecord::State state);
std::optional<JobRecord::State> jobStateFromRaw(std::string_view raw);

// History order: later `submitted` first.
inline bool historyOrderBefore(const JobRecord& a, const JobRecord& b) { return a.submitted > b.submitted; }

// An entry of `actionIssues`, split at its first two "|" only; missing parts are "".
struct ActionIssue {
    std::string kind;
    std::string name;
    std::string message;
    bool operator==(const ActionIssue&) const = default;
    static ActionIssue parse(std::string_view entry);
    std::string joined() const; // kind|name|message
};

// Dates of the history and status files: ISO 8601 in UTC, whole seconds, "Z".
std::string encodeRecordDate(WallTime t);
// Only the form that encodeRecordDate writes; a fraction of a second fails.
std::optional<WallTime> decodeRecordDate(const json::Json& value);

} // namespace brevanto::server

template <>
struct std::hash<brevanto::server::JobRecord> {
    std::size_t operator()(const brevanto::server::JobRecord& r) const noexcept;
};
