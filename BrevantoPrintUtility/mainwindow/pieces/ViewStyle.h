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
#include <QIcon>
#include <QList>
#include <QPalette>
#include <QPixmap>
#include <QRectF>
#include <QString>

class QAbstractButton;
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
    // The colour for symbols, dots and fills: at least 3 : 1 against the
    // window of either palette.
    QColor resolve(const QPalette& palette) const;
    // The colour for text: the same hue, darkened or lightened as far as it
    // takes to stand out from every surface a text sits on (see textColour).
    QColor resolveText(const QPalette& palette) const;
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

// Contrast as WCAG 2 measures it: the relative luminance of an opaque colour
// (0 black … 1 white) and the ratio of two (1 … 21). Text needs 4.5 : 1
// against what it stands on, symbols and other marks 3 : 1.
constexpr qreal textContrast = 4.5;
constexpr qreal symbolContrast = 3.0;
qreal relativeLuminance(const QColor& colour);
qreal contrastRatio(const QColor& a, const QColor& b);
// `top` laid over the opaque `bottom` by its alpha.
QColor composited(const QColor& top, const QColor& bottom);
// The surfaces text stands on in the views: the window, the fields' base, a
// card and a selected card (paintCardSurface over the window).
QList<QColor> textSurfaces(const QPalette& palette);
// `colour` moved toward the palette's text colour (darker on a light
// palette, lighter on a dark one) until it has `ratio` against each of
// `surfaces`; as it is when it has already.
QColor readableOn(const QColor& colour, const QList<QColor>& surfaces, const QPalette& palette,
                  qreal ratio = textContrast);
// `colour` readable as text on every surface of textSurfaces().
QColor textColour(const QColor& colour, const QPalette& palette);

// `fill` darkened until white text on it has textContrast (a badge's count).
QColor underWhiteText(QColor fill);

// A bordered, prominent button: the accent filled, white text. Fusion paints
// a button lighter and greyer than its palette's colour, so the colour given
// to it is darkened until the face Fusion draws still carries white text;
// it follows the palette when the appearance changes.
void setProminent(QAbstractButton* button);
// The colour Fusion fills a button of palette colour `button` with at the
// top of its gradient, its lightest part.
QColor fusionButtonFace(const QColor& button);

// The system symbol `name` (see the icons' symbol map) as a pixmap of side
// `pointSize`, glyph centred, in `colour`; null when no glyph can be drawn.
// Cached: the same request gives the same pixmap.
QPixmap symbolPixmap(const QString& name, qreal pointSize, const QColor& colour, qreal devicePixelRatio);
// The symbol as a button's or a tab's icon, tinted in `colour` against the
// application's palette each time it is drawn: a switch between the light and
// dark appearance recolours it where a pixmap tinted once would keep the old
// appearance's colour. Greyed as the style greys icons while disabled.
QIcon symbolIcon(const QString& name, qreal pointSize, ViewColour colour);

// The colour of a card's outline, the secondary colour at 20 %: every line
// that parts a view (Divider) takes it too.
QColor cardOutlineColour(const QPalette& palette);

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
