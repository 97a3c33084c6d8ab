#pragma once
// The region editor's rules for a list of region moves: drawing a source by
// dragging across the displayed page, dragging the destination into place,
// adding a region, and the regions its backdrop applies.
#include <QPointF>
#include <QSizeF>

#include <optional>
#include <vector>

#include "shared-model/MoveRegion.h"

namespace brevanto::utility {

// The source spanned by a drag from `start` to `current` on a page displayed
// at `page` size, clamped to the page. The drag's first change (`first`)
// also puts the destination on the source's corner.
void dragRegionSource(model::MoveRegion& region, QPointF start, QPointF current, QSizeF page, bool first);
// The destination moved from `startCorner` (fractions) by a translation in
// displayed points, kept inside the page.
void dragRegionDestination(model::MoveRegion& region, QPointF startCorner, QPointF translation, QSizeF page);

// The region to append to `regions`: a new upper-case UUID, all numbers 0,
// named "Region n" for a list of n − 1, or, when a region of the list
// already has that name (one was removed before it), the next "Region k"
// above n that none has, so that no two rows read alike.
model::MoveRegion newRegion(const std::vector<model::MoveRegion>& regions);

// The regions before the selected one (all without a selection), those
// that move nothing left out.
std::vector<model::MoveRegion> backdropRegions(const std::vector<model::MoveRegion>& regions,
                                               std::optional<std::size_t> selected);

} // namespace brevanto::utility
