#pragma once
// Windows and sheets that fit the screen they open on, whatever its size and
// the desktop's scale: a size and minimum size of at most the screen's free
// area, and contents that scroll where they need more room than that.
#include <QSize>

class QScrollArea;
class QWidget;

namespace brevanto::utility {

// The room a window of `window`'s screen (its parent's, before it is shown)
// may take: the screen's available area less the desktop's title bar.
QSize usableScreenSize(const QWidget* window);

// Gives a top-level window the `preferred` size and the `minimum` size, each
// at most the usable screen, now and each time it is shown (the screen or the
// scale may have changed). With `fixed` the window keeps one size, the
// preferred one where it fits. When even the least size its contents can
// take does not fit, the contents move into a scroll area that scrolls up and
// down, with the rows of the window's own buttons (Done, Cancel…) left above
// or below it in view, unless `scrollsItself` says that parts of them
// already scroll (a main window's bars stay where they are anyway).
void fitToScreen(QWidget* window, QSize preferred, QSize minimum, bool fixed = false, bool scrollsItself = false);

// A frameless scroll area around `content`, which follows the area's size
// down to its own minimum and scrolls below it; it shows the background of
// the window it is in.
QScrollArea* scrollingArea(QWidget* content);

} // namespace brevanto::utility
