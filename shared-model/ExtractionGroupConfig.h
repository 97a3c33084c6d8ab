/*
 * Holds two plain records, a group and the regions it owns by value. Each forEachField pairs
 * members with their JSON keys for coding and hashing, while equality compares the members
 * directly. A new member therefore needs its line there too, or it counts in comparisons but is
 * not stored.
 */
#pragma once
// A page layout cut into several labels, and the regions it is cut into.
// Lengths in hundredths of a millimetre, scales in percent, rotations in degrees.
#include "shared-model/RecordCoding.h"
#include "shared-model/UUID.h"

namespace brevanto::model {

struct ExtractionRegionConfig {
    // Each default-constructed region draws a new id; a copy keeps its source's id.
    std::string id = makeUUIDString();
    std::string name = "Label";
    // 101.6 by 152.4 mm, which is 4 by 6 inches.
    std::int64_t labelWidth = 10160;
    std::int64_t labelHeight = 15240;
    std::int64_t offsetX = 0;
    std::int64_t offsetY = 0;
    std::int64_t scale = 100;
    std::int64_t rotation = 0;
    std::int64_t cropLeft = 0;
    std::int64_t cropRight = 0;
    std::int64_t cropTop = 0;
    std::int64_t cropBottom = 0;

    static std::optional<ExtractionRegionConfig> fromJSON(const Json& v);
    Json toJSON() const;
    std::size_t hash() const;
    friend bool operator==(const ExtractionRegionConfig&, const ExtractionRegionConfig&) = default;

    // Self is deduced as const or not, so one list serves both reading and writing. The keys are
    // the stored names: after a rename, values saved under the old key are no longer found.
    template <class Self, class F>
    static void forEachField(Self& s, F&& f) {
        f("id", s.id);
        f("name", s.name);
        f("labelWidth", s.labelWidth);
        f("labelHeight", s.labelHeight);
        f("offsetX", s.offsetX);
        f("offsetY", s.offsetY);
        f("scale", s.scale);
        f("rotation", s.rotation);
        f("cropLeft", s.cropLeft);
        f("cropRight", s.cropRight);
        f("cropTop", s.cropTop);
        f("cropBottom", s.cropBottom);
    }
};

struct ExtractionGroupConfig {
    std::string id = makeUUIDString();
    std::string name = "Extraction";
    // 210 by 297 mm, A4 upright.
    std::int64_t pageWidth = 21000;
    std::int64_t pageHeight = 29700;
    std::string installMode = "sizes"; // "sizes" or "printer"
    std::string nameMode = "append";   // "append" or "extraction"
    std::string customName;
    // Nothing in this record ties the grid to the regions: a new group has one cell and an empty
    // region list.
    std::int64_t gridAcross = 1;
    std::int64_t gridDown = 1;
    std::int64_t gridHGap = 0;
    std::int64_t gridVGap = 0;
    std::vector<ExtractionRegionConfig> regions;

    static std::optional<ExtractionGroupConfig> fromJSON(const Json& v);
    Json toJSON() const;
    std::size_t hash() const;
    friend bool operator==(const ExtractionGroupConfig&, const ExtractionGroupConfig&) = default;

    template <class Self, class F>
    static void forEachField(Self& s, F&& f) {
        f("id", s.id);
        f("name", s.name);
        f("pageWidth", s.pageWidth);
        f("pageHeight", s.pageHeight);
        f("installMode", s.installMode);
        f("nameMode", s.nameMode);
        f("customName", s.customName);
        f("gridAcross", s.gridAcross);
        f("gridDown", s.gridDown);
        f("gridHGap", s.gridHGap);
        f("gridVGap", s.gridVGap);
        f("regions", s.regions);
    }
};

} // namespace brevanto::model
