#pragma once
// Where the two page-changing print actions put things on a page: the
// watermark's rectangle and the source and destination of each region move,
// in the page's own units, origin top-left, y growing downwards. The print
// server draws them into the job's PDF and the app into its page preview, so
// both read the parameters, defaults and order alike.
#include <string>
#include <vector>

#include "shared-model/MoveRegion.h"
#include "shared-model/PrintActionConfig.h"

namespace brevanto::model {

// The actions of one timing ("before" exactly, or all others) in the order
// they run: by `order`, equal orders as listed.
std::vector<PrintActionConfig> actionsInRunOrder(const std::vector<PrintActionConfig>& actions, bool before);

// A "watermark" action's settings; an unreadable or missing number takes
// its default: x 0, y 0, w 144, h 72 (points), opacity 1, rotation 0
// (degrees clockwise about the rectangle's centre). No image, no watermark.
struct WatermarkPlacement {
    std::string image;
    double x = 0;
    double y = 0;
    double width = 144;
    double height = 72;
    double opacity = 1;
    double rotation = 0;
};
WatermarkPlacement watermarkPlacement(const PrintActionConfig& action);

// A "pdfRegion" action's regions that move something (positive source
// width and height), in the order they apply.
std::vector<MoveRegion> movingRegions(const PrintActionConfig& action);

struct PageRect {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;
    friend bool operator==(const PageRect&, const PageRect&) = default;
};

// The source and destination of a region on a page `pageWidth` × `pageHeight`
// (points or pixels); the destination has the source's size.
struct RegionMoveRects {
    PageRect source;
    PageRect destination;
};
RegionMoveRects regionMoveRects(const MoveRegion& region, double pageWidth, double pageHeight);

} // namespace brevanto::model
