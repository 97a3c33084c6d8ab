#pragma once
// Tab and Shift+Tab move through a window's controls in the order they are
// laid out (each layout's items in turn, top to bottom and leading to
// trailing), not in the order they were made: a page that builds its
// sections in one order and shows them in another, or that replaces its
// tiles, still walks from its top to its bottom, and a sheet from its first
// field to its default button.
// Where a control keeps Tab for itself (a text editor that types tabs, a
// table that walks its cells) Qt's own handling stays. In a list with a
// widget on its current row (a job card's buttons), those widgets follow
// the list.
#include <vector>

class QWidget;

namespace brevanto::utility {

// Installs the handling for every window of the application.
void installLayoutTabOrder();

// The controls Tab stops at under `root`, in layout order: shown, enabled
// and taking focus by Tab.
std::vector<QWidget*> layoutTabStops(QWidget* root);

} // namespace brevanto::utility
