/*
 * Converts the server's status and its printer entries to JSON and back, and judges whether a
 * heartbeat is recent. Writing nests each printer's object in the status object. Reading is strict
 * at the top, where a bad heartbeat, pid or list rejects the whole status, but a printer entry
 * that fails is just skipped. State names pass through one table in both directions.
 */
#include "BrevantoPrintServer/history/ServerStatus.h"

#include <algorithm>
#include <array>
#include <limits>

namespace brevanto::server {

namespace {
// Indexed by the enum's numeric value, so the order must match PrinterStatus::State: error is 2
// and gives "error".
constexpr std::array<std::string_view, 3> kPrinterStateRaw = {"ready", "offline", "error"};
} // namespace

std::string_view toRaw(PrinterStatus::State state) { return kPrinterStateRaw[static_cast<std::size_t>(state)]; }

std::optional<PrinterStatus::State> printerStateFromRaw(std::string_view raw) {
    return enumFromRaw<PrinterStatus::State>(kPrinterStateRaw, raw);
}

json::Json PrinterStatus::toJSON() const {
    json::Json o = json::Json::object();
    o["printerID"] = printerID;
    o["state"] = std::string(toRaw(state));
    o["message"] = message;
    o["updated"] = encodeRecordDate(updated);
    return o;
}

std::optional<PrinterStatus> PrinterStatus::fromJSON(const json::Json& v) {
    if (!v.is_object()) return std::nullopt;
    const json::Json* id = json::member(v, "printerID");
    const json::Json* state = json::member(v, "state");
    const json::Json* message = json::member(v, "message");
    const json::Json* updated = json::member(v, "updated");
    if (!id || !state || !message || !updated) return std::nullopt;
    auto idText = json::asString(*id);
    auto stateText = json::asString(*state);
    auto messageText = json::asString(*message);
    auto updatedDate = decodeRecordDate(*updated);
    if (!idText || !stateText || !messageText || !updatedDate) return std::nullopt;
    auto st = printerStateFromRaw(*stateText);
    // A name outside the table, such as "paused", rejects this entry instead of falling back to a
    // default state.
    if (!st) return std::nullopt;
    return PrinterStatus{std::move(*idText), *st, std::move(*messageText), *updatedDate};
}

// An age of 11 s passes and exactly 12 s does not; a heartbeat 5 s ahead gives -5 s and passes.
bool ServerStatus::isFresh(WallTime now) const { return now - heartbeat < heartbeatLimit; }

json::Json ServerStatus::toJSON() const {
    json::Json o = json::Json::object();
    o["heartbeat"] = encodeRecordDate(heartbeat);
    o["pid"] = pid;
    json::Json list = json::Json::array();
    for (const auto& p : printers) list.push_back(p.toJSON());
    o["printers"] = std::move(list);
    return o;
}

std::optional<ServerStatus> ServerStatus::fromJSON(const json::Json& v) {
    if (!v.is_object()) return std::nullopt;
    const json::Json* heartbeat = json::member(v, "heartbeat");
    const json::Json* pid = json::member(v, "pid");
    const json::Json* printers = json::member(v, "printers");
    if (!heartbeat || !pid || !printers) return std::nullopt;
    auto beat = decodeRecordDate(*heartbeat);
    auto pidValue = json::asInt(*pid);
    if (!beat || !pidValue) return std::nullopt;
    // Checked before the cast below, because narrowing 4294967297 to 32 bits would yield the
    // plausible pid 1.
    if (*pidValue < std::numeric_limits<std::int32_t>::min() || *pidValue > std::numeric_limits<std::int32_t>::max())
        return std::nullopt;
    if (!printers->is_array()) return std::nullopt;
    // Each entry on its own: one this program cannot read (a state a newer
    // server knows) says nothing about the heartbeat or the other printers.
    std::vector<PrinterStatus> list;
    // The cap keeps an overlong list in the file from reserving memory for entries that would be
    // dropped.
    list.reserve(std::min(printers->size(), maxPrinters));
    for (const auto& entry : *printers) {
        // Counts the entries kept so far, so unreadable ones do not use up the limit.
        if (list.size() == maxPrinters) break;
        if (auto printer = PrinterStatus::fromJSON(entry)) list.push_back(std::move(*printer));
    }
    return ServerStatus{*beat, static_cast<std::int32_t>(*pidValue), std::move(list)};
}

} // namespace brevanto::server

// Covers the same four fields as operator==, so equal statuses hash equally.
std::size_t std::hash<brevanto::server::PrinterStatus>::operator()(const brevanto::server::PrinterStatus& s) const noexcept {
    std::size_t h = std::hash<std::string>{}(s.printerID);
    auto mix = [&h](std::size_t v) { h ^= v + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2); };
    mix(static_cast<std::size_t>(s.state));
    mix(std::hash<std::string>{}(s.message));
    mix(std::hash<long long>{}(static_cast<long long>(s.updated.time_since_epoch().count())));
    return h;
}
