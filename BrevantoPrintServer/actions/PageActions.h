#pragma once
// The two print actions that change the job's PDF instead of acting beside
// it: "watermark" stamps an image on every page, "pdfRegion" moves
// rectangles of every page elsewhere on it. Both redraw the pages into a new
// PDF (text and vectors kept) and give none when they cannot, so the caller
// goes on with the document it had: a raw command file, for one.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "BrevantoPrintServer/delivery/DeliveryLog.h"
#include "shared-model/MoveRegion.h"
#include "shared-model/PrintActionConfig.h"

namespace brevanto::server {

// A number of a watermark setting (see PrintActionConfig.h).
using model::actionNumber;

// "image" (a file in `watermarkFolder`), drawn stretched to "w" × "h" points
// (default 144 × 72) with its top-left corner "x", "y" points from the
// page's top-left corner, at "opacity" (default 1), turned "rotation"
// degrees clockwise about its centre. Every page comes out the size of the
// first.
std::optional<std::string> applyWatermark(const model::PrintActionConfig& action, std::string_view document,
                                          std::int32_t jobID, const std::filesystem::path& watermarkFolder,
                                          const LogFunction& log);

// The action's "regions", each applied to the result of the one before.
std::optional<std::string> moveRegions(const model::PrintActionConfig& action, std::string_view document,
                                       std::int32_t jobID, const LogFunction& log);

// One region moved on every page: the destination shows what the source
// held, and what is left of the source outside the destination is white.
std::optional<std::string> moveRegion(const model::MoveRegion& region, std::string_view document);

} // namespace brevanto::server
