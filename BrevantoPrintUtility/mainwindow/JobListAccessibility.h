#pragma once
// The jobs list as assistive technologies see it: one list item per card,
// named by the card's text (Qt::AccessibleTextRole), holding the buttons the
// card shows (Try Now, Retry, Reprint, Cancel), so a screen reader can press
// them. Qt's own item-view interface offers the rows but none of the
// widgets standing on them.
class QListView;

namespace brevanto::utility {

// Gives `list` (whose rows may carry a persistent editor of buttons) that
// interface. Call before its accessible interface is first asked for.
void exposeCardButtons(QListView* list);
// Tells assistive technologies which card the keyboard is on as the list's
// current row moves (the arrow keys) and as the list takes the focus, where
// it lands on its first card. Call once the list has its model.
void announceCurrentCard(QListView* list);

} // namespace brevanto::utility
