#pragma once
// A sample page as the printer's before-print actions will leave it:
// watermarks stamped and regions moved one after another in their run order,
// placed by the same rules the print server follows when it changes a job's
// PDF (shared-model/PageActionGeometry.h). Every other action leaves the page
// as it is. Synchronous, on the caller's thread; nothing is written.
#include <QImage>
#include <QList>
#include <QSizeF>

#include <filesystem>
#include <vector>

#include "BrevantoPrintUtility/model/PrintAction.h"
#include "shared-model/MoveRegion.h"
#include "shared-model/PrintActionConfig.h"

namespace brevanto::utility {

// `points` is the page's size in points, the space of a watermark's "x",
// "y", "w" and "h". With no before-print action the very image comes back.
QImage previewBeforeActions(const QImage& page, QSizeF points, const std::vector<model::PrintActionConfig>& actions,
                            const std::filesystem::path& watermarks);
QImage previewBeforeActions(const QImage& page, QSizeF points, const QList<PrintAction*>& actions,
                            const std::filesystem::path& watermarks);

// One watermark action; the page unchanged without a readable image.
QImage previewWatermark(const QImage& page, QSizeF points, const model::PrintActionConfig& action,
                        const std::filesystem::path& watermarks);
// Region moves in list order, each on the page the ones before it left;
// regions without a positive source size move nothing.
QImage previewRegionMoves(const QImage& page, const std::vector<model::MoveRegion>& regions);

model::PrintActionConfig actionConfig(const PrintAction& action);

} // namespace brevanto::utility
