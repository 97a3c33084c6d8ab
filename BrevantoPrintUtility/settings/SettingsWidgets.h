#pragma once
// Small helpers the settings windows share for their plain labels.
#include <QFont>
#include <QLabel>
#include <QString>

class QFrame;
class QVBoxLayout;

#include "BrevantoPrintUtility/app/Localised.h"
#include "BrevantoPrintUtility/mainwindow/pieces/PlainLabel.h"

namespace brevanto::utility {

// The app's text styles (see ViewStyle): secondary colour, caption size,
// the bold second-level title and the headline.
void setSecondary(QWidget* widget);
void setCaption(QWidget* widget);
QFont titleFont();
QFont headlineFont();
// A thin line between rows (horizontal) or panes (vertical).
QFrame* divider(Qt::Orientation orientation = Qt::Horizontal);
// The red notice a tab shows when a change could not be saved; hidden while
// `text` is empty.
QLabel* problemLabel(const QString& objectName);
void showProblem(QLabel* label, const QString& text);
// A vertically scrolling page of a settings tab: a column 18 apart with a
// margin of 24; the returned layout is the column.
QVBoxLayout* scrollingColumn(QWidget* tab);
// A card's switch row, it and its switch named for tests and assistive technologies.
class CardToggleRow* toggleRow(const QString& title, const QString& objectName, bool on = false);
// The application's icon at size × size.
QWidget* appIcon(int size);

} // namespace brevanto::utility
