#pragma once
// The rules of the page layout editor and its preview strip that are not
// drawing: keyboard nudges, the texts under the diagram and on the PDF card,
// the diagram's frame at a zoom, and the scale and regions of the cut labels.
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "BrevantoPrintUtility/pagelayout/PageLayoutModel.h"

namespace brevanto::utility {

enum class NudgeKey { left, right, up, down };

// Where an arrow key moves the label (or the grid's first label): 0.5 mm,
// 5 mm with Shift, kept on the page; a grid larger than the page stays at 0.
std::pair<double, double> nudgeTarget(const PageLayoutModel& layout, double labelWidthMM, double labelHeightMM,
                                      NudgeKey key, bool shift);

// "A4 · 210 × 297 mm": the page-size text and its size; a custom page's size alone.
std::string pdfPageLine(const PageLayoutModel& layout);
// "1 label" / "%lld labels".
std::string labelCountText(long long count);

// The diagram's side in points at a zoom: the space less its padding, never
// below 40.
double diagramFrameSide(double available, double zoom);

namespace strip {
inline constexpr double minSize = 0.5, maxSize = 2.0;
// Points per millimetre of a cut label: it fits 440 × 260 points at zoom 1;
// a side of 1 mm or less counts as 1 mm.
double cellScale(double labelWidthMM, double labelHeightMM, double size);
// The regions the layout cuts for the label, in their order.
std::vector<model::ExtractionRegionConfig> regions(const PageLayoutModel& layout, double labelWidthMM,
                                                   double labelHeightMM);
} // namespace strip

} // namespace brevanto::utility
