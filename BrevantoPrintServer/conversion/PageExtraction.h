#pragma once
// Cutting rendered pages into the labels an extraction group describes:
// several labels laid out on one sheet, or one label placed on a larger page.
#include <cstdint>
#include <optional>
#include <string_view>

#include "platform/graphics/Image.h"
#include "shared-model/ExtractionGroupConfig.h"
#include "shared-model/PrinterConfig.h"

namespace brevanto::server {

// The group a job is cut by: the first group installed as a printer of its
// own (whatever the media), else the first group installed as paper sizes
// whose size key ("w288h432", in points) or name (lower-cased, blanks as "_")
// appears in the lower-cased media name. Groups without regions never count.
std::optional<model::ExtractionGroupConfig> findExtractionGroup(const model::PrinterConfig& printer,
                                                                std::optional<std::string_view> media);

// "w" + width + "h" + height, the group's page size in whole points.
std::string extractionSizeKey(const model::ExtractionGroupConfig& group);

// One label cut from a page bitmap (one pixel per dot at dpiX × dpiY): the
// kept part of the page after the crops, scaled, rotated clockwise and moved
// by the offsets, on a white label of the region's size. Never fails: when
// the label cannot be made the page comes back as it is.
graphics::Image extractRegion(const graphics::Image& page, const model::ExtractionRegionConfig& region,
                              std::int64_t dpiX, std::int64_t dpiY);

} // namespace brevanto::server
