#pragma once
// A label size offered for a printer. Read strictly: all four keys are
// required, so a half-written size never becomes a 0 × 0 paper size.
#include "shared-model/RecordCoding.h"
#include "shared-model/UUID.h"

namespace brevanto::model {

struct LabelSizeConfig {
    std::string id = makeUUIDString();
    std::string name;
    std::int64_t width = 0;  // hundredths of a millimetre
    std::int64_t height = 0; // hundredths of a millimetre

    static std::optional<LabelSizeConfig> fromJSON(const Json& v);
    Json toJSON() const;
    std::size_t hash() const;
    friend bool operator==(const LabelSizeConfig&, const LabelSizeConfig&) = default;

    template <class Self, class F>
    static void forEachField(Self& s, F&& f) {
        f("id", s.id);
        f("name", s.name);
        f("width", s.width);
        f("height", s.height);
    }
};

} // namespace brevanto::model
