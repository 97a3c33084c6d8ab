#pragma once
// One rectangle that a "pdfRegion" print action moves on each PDF page.
// Fractions of the page's media box, origin top-left, y growing downwards;
// the destination has the size of the source.
#include "shared-model/RecordCoding.h"
#include "shared-model/UUID.h"

namespace brevanto::model {

struct MoveRegion {
    std::string id = makeUUIDString();
    std::string name = "Region";
    double srcX = 0;
    double srcY = 0;
    double srcW = 0;
    double srcH = 0;
    double dstX = 0;
    double dstY = 0;

    static std::optional<MoveRegion> fromJSON(const Json& v);
    Json toJSON() const;
    std::size_t hash() const;
    friend bool operator==(const MoveRegion&, const MoveRegion&) = default;

    // The "regions" parameter text: a JSON array of regions. Any text that
    // is not such an array (empty, not JSON, an element not an object)
    // gives the empty list, and the action then moves nothing.
    static std::vector<MoveRegion> decodeList(std::string_view text);
    // Compact JSON array; never fails.
    static std::string encodeList(const std::vector<MoveRegion>& regions);

    template <class Self, class F>
    static void forEachField(Self& s, F&& f) {
        f("id", s.id);
        f("name", s.name);
        f("srcX", s.srcX);
        f("srcY", s.srcY);
        f("srcW", s.srcW);
        f("srcH", s.srcH);
        f("dstX", s.dstX);
        f("dstY", s.dstY);
    }
};

} // namespace brevanto::model
