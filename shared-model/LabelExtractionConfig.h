/*
 * Stores a label extraction with its size nested inside. Loading starts from the member defaults,
 * then forEachField hands each key and member to the shared coding helpers, which also write and
 * hash through it.
 */
#pragma once
// One label cut out of a larger sheet. The numbers other than scale are
// stored and copied without interpretation.
#include "shared-model/LabelSizeConfig.h"

namespace brevanto::model {

struct LabelExtractionConfig {
    // Each new record gets its own id, so a stored extraction without one gets another id at every
    // load.
    std::string id = makeUUIDString();
    std::string name;
    std::int64_t paperWidth = 0;
    std::int64_t paperHeight = 0;
    LabelSizeConfig labelSize{};
    std::int64_t scale = 100; // percent
    std::int64_t xOffset = 0;
    std::int64_t yOffset = 0;
    std::int64_t rotation = 0;
    std::int64_t multiLabelHGap = 0;
    std::int64_t multiLabelVGap = 0;

    static std::optional<LabelExtractionConfig> fromJSON(const Json& v);
    Json toJSON() const;
    std::size_t hash() const;
    friend bool operator==(const LabelExtractionConfig&, const LabelExtractionConfig&) = default;

    // A member left out here would still count in == but would be neither saved nor hashed.
    // Changing a key string makes stored values under the old key fall back to the default.
    template <class Self, class F>
    static void forEachField(Self& s, F&& f) {
        f("id", s.id);
        f("name", s.name);
        f("paperWidth", s.paperWidth);
        f("paperHeight", s.paperHeight);
        f("labelSize", s.labelSize);
        f("scale", s.scale);
        f("xOffset", s.xOffset);
        f("yOffset", s.yOffset);
        f("rotation", s.rotation);
        f("multiLabelHGap", s.multiLabelHGap);
        f("multiLabelVGap", s.multiLabelVGap);
    }
};

} // namespace brevanto::model
