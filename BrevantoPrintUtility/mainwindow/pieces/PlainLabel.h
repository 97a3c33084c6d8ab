#pragma once
// A label whose text shows exactly as given, never taken for rich text, so
// that markup in a job, device or file name reads as typed.
//   auto* title = plainLabel(localised("Grid"), TextStyle::headline, QFont::Bold);
//   auto* name = plainLabel(folder.name, QStringLiteral("folderName")); // named; its text is its accessible name
#include <QFont>
#include <QString>

#include "BrevantoPrintUtility/mainwindow/pieces/ViewStyle.h"

class QLabel;

namespace brevanto::utility {

QLabel* plainLabel(const QString& text, TextStyle style, QFont::Weight weight = QFont::Normal);
QLabel* plainLabel(const QString& text, const QString& objectName);

} // namespace brevanto::utility
