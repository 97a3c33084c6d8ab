#pragma once
// Room for the marks the interface languages set above capitals and below
// the line ("É", "Ä", "Å", "Й", "Ç", "Ş"). Many faces (DejaVu among them)
// draw them beyond the ascent and descent their metrics give, so a text in a
// box of QFontMetrics::height() loses them: "GERÄT" shows as "GERAT". Every
// height that holds a line of text comes from lineHeight(); labels get the
// room from the filter install() puts on the application.
//
//   const int h = lineHeight(font);              // a painted line's box
//   drawText(QRect(x, y + inkRoom(font).above, w, QFontMetrics(font).height()), …);
#include <QObject>

class QFont;

namespace brevanto::utility {

struct InkRoom {
    int above = 0; // pixels of ink above the font's ascent
    int below = 0; // and below its descent
};

// How far the marks of every interface language reach beyond `font`'s
// ascent and descent (0 where they stay inside). Cached per font.
InkRoom inkRoom(const QFont& font);
// The height a single line of `font` needs so that no mark is cut off.
int lineHeight(const QFont& font);

// Gives every QLabel of the application the ink room of its font, when it
// is polished, whenever its font changes and when it takes or drops a text
// document: as extra top and bottom contents margins where QLabel draws the
// text itself, as top and bottom margins of the document's frame where it
// draws through one (which it clips to the document's own height). Its size follows the font's real ink either way.
class TextRoom : public QObject {
    Q_OBJECT
public:
    // Installs the filter on the application once; later calls do nothing.
    static void install();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    using QObject::QObject;
};

} // namespace brevanto::utility
