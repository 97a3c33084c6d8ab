#pragma once
// A before- or after-print action. Its parameters are read by the action
// runner; "regions" of a "pdfRegion" action holds a MoveRegion list.
#include "shared-model/RecordCoding.h"
#include "shared-model/UUID.h"

namespace brevanto::model {

struct PrintActionConfig {
    std::string id = makeUUIDString();
    std::string name;
    std::string type = "saveToFolder";
    std::map<std::string, std::string> parameters;
    std::string timing = "after"; // "before"; any other value runs after printing
    std::int64_t order = 0;

    // Only the exact text "before" runs an action ahead of the job.
    bool runsBeforePrinting() const { return timing == "before"; }

    static std::optional<PrintActionConfig> fromJSON(const Json& v);
    Json toJSON() const;
    std::size_t hash() const;
    friend bool operator==(const PrintActionConfig&, const PrintActionConfig&) = default;

    template <class Self, class F>
    static void forEachField(Self& s, F&& f) {
        f("id", s.id);
        f("name", s.name);
        f("type", s.type);
        f("parameters", s.parameters);
        f("timing", s.timing);
        f("order", s.order);
    }
};

// The numbers of an action's parameters, written by the app and read by the
// action runner. A number is the whole text as a decimal number with "."
// (never the locale's separator), finite; none for anything else, blanks
// around it included.
std::optional<double> actionNumber(std::string_view text);
// An integer parameter: an optional sign and decimal digits only, within
// 64 bits.
std::optional<std::int64_t> actionInteger(std::string_view text);
// The shortest text that reads back as the same number: whole numbers keep
// one decimal ("20.0"), magnitudes below 0.0001 and from 1e16 take an
// exponent of at least two digits ("1e-05", "1e+16").
std::string actionNumberText(double value);

} // namespace brevanto::model
