#pragma once
// Small widgets both icon sheets are built from.
#include "BrevantoPrintUtility/mainwindow/pieces/Divider.h"

namespace brevanto::utility::sheetparts {

// A line between the parts of a sheet.
inline QFrame* divider(Qt::Orientation orientation = Qt::Horizontal) { return new Divider(orientation); }

} // namespace brevanto::utility::sheetparts
