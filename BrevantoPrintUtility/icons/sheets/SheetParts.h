#pragma once
// Small widgets both icon sheets are built from.
#include <QFrame>

namespace brevanto::utility::sheetparts {

// A line between the parts of a sheet.
inline QFrame* divider(Qt::Orientation orientation = Qt::Horizontal) {
    auto* line = new QFrame;
    line->setFrameShape(orientation == Qt::Horizontal ? QFrame::HLine : QFrame::VLine);
    line->setFrameShadow(QFrame::Sunken);
    return line;
}

} // namespace brevanto::utility::sheetparts
