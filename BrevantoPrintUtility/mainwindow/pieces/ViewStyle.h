#pragma once
// The look shared by every view of the app: the named text styles, the
// colours that follow the light or dark palette, system symbols as tinted
// pixmaps, the card surface and plain-text tooltips.
//
// Use:
//   label->setFont(textStyleFont(TextStyle::caption, QFont::Bold));
//   QColor c = ViewColour(ViewColour::orange).resolve(palette());
//   painter.drawPixmap(at, symbolPixmap("printer.fill", 16, c, devicePixelRatioF()));
//   paintCardSurface(painter, rect(), palette(), /*selected*/ 0.0, 12);
// Lengths are Qt's device-independent pixels; symbol sizes are the point
// size of the glyph, drawn centred in a square of that side.
#include <QColor>
#include <QFont>
#include <QPalette>
#include <QPixmap>
#include <QRectF>
#include <QString>

class QPainter;
class QWidget;

namespace brevanto::utility {

enum class TextStyle { largeTitle, title2, title3, headline, body, callout, caption, caption2 };

// The application font scaled to the style; headline is semibold unless a
// heavier weight is asked for.
QFont textStyleFont(TextStyle style, QFont::Weight weight = QFont::Normal);
// Digits of equal width, for counts that change in place.
QFont withMonospacedDigits(QFont font);

// A colour named by its role, resolved against a palette when drawn, so a
// switch between the light and dark palette recolours every view.
class ViewColour {
public:
    enum Kind { accent, secondary, text, white, blue, orange, red, green, custom };
    ViewColour(Kind kind = accent) : kind_(kind) {}
    ViewColour(const QColor& colour) : kind_(custom), colour_(colour) {}
    Kind kind() const { return kind_; }
    QColor resolve(const QPalette& palette) const;
    friend bool operator==(const ViewColour&, const ViewColour&) = default;

private:
    Kind kind_;
    QColor colour_;
};

bool isDarkPalette(const QPalette& palette);
// The accent (the palette's highlight) and the secondary colour (the text
// colour halfway to the window's).
QColor accentColour(const QPalette& palette);
QColor secondaryColour(const QPalette& palette);
QColor withOpacity(QColor colour, qreal opacity);
// a → b by t in 0…1.
QColor mixColours(const QColor& a, const QColor& b, qreal t);

// The system symbol `name` (see the icons' symbol map) as a pixmap of side
// `pointSize`, glyph centred, in `colour`; null when no glyph can be drawn.
// Cached: the same request gives the same pixmap.
QPixmap symbolPixmap(const QString& name, qreal pointSize, const QColor& colour, qreal devicePixelRatio);

// The one card look: a rounded rectangle filled with the secondary colour at
// 6 % and outlined at 20 %, 1 px; `selected` 1 is the accent at 10 % and a
// 2 px accent outline, values between blend the two (for the 0.15 s change).
// The outline is centred on the rectangle's edge.
void paintCardSurface(QPainter& painter, const QRectF& rect, const QPalette& palette, qreal selected,
                      qreal cornerRadius);

// Draws `widget`'s text in a colour role (for example the secondary text
// style: setForeground(label, ViewColour::secondary)), again whenever the
// palette around it changes.
void setForeground(QWidget* widget, ViewColour colour);

// A tooltip that shows `text` exactly: text that Qt would take for markup is
// escaped.
QString plainToolTip(const QString& text);

} // namespace brevanto::utility
