#pragma once
// A printer found on the local network, and the event that announces it.
#include <cstddef>
#include <map>
#include <string>
#include <vector>

namespace brevanto::model {

struct BonjourPrinter {
    // The TXT record's "UUID" when it has one, else name + "|" + domain, so
    // one printer seen under several service types is one entry.
    std::string id;
    std::string name;                  // service instance name
    std::vector<std::string> serviceTypes; // order matters for equality
    std::string domain;
    std::map<std::string, std::string> txtRecord;

    // Equal values hash alike; the TXT entries are hashed independently of order.
    std::size_t hash() const;
    friend bool operator==(const BonjourPrinter&, const BonjourPrinter&) = default;
};

struct BonjourPrinterEvent {
    enum class Kind { added, removed };
    Kind kind = Kind::added;
    BonjourPrinter printer;

    static BonjourPrinterEvent added(BonjourPrinter p) { return {Kind::added, std::move(p)}; }
    static BonjourPrinterEvent removed(BonjourPrinter p) { return {Kind::removed, std::move(p)}; }
    friend bool operator==(const BonjourPrinterEvent&, const BonjourPrinterEvent&) = default;
};

} // namespace brevanto::model

template <>
struct std::hash<brevanto::model::BonjourPrinter> {
    std::size_t operator()(const brevanto::model::BonjourPrinter& p) const noexcept { return p.hash(); }
};
