#pragma once
// One colour of a printer's icon. Read strictly: a colour with a missing or
// mistyped component does not decode, and the printer record then uses its
// own default for the whole colour.
#include "shared-model/RecordCoding.h"

namespace brevanto::model {

struct RGBColor {
    double red = 0;   // 0 to 1
    double green = 0;
    double blue = 0;

    static std::optional<RGBColor> fromJSON(const Json& v);
    Json toJSON() const;
    std::size_t hash() const;
    friend bool operator==(const RGBColor&, const RGBColor&) = default;

    template <class Self, class F>
    static void forEachField(Self& s, F&& f) {
        f("red", s.red);
        f("green", s.green);
        f("blue", s.blue);
    }
};

} // namespace brevanto::model
