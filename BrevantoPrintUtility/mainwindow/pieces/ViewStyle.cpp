/*
 * Turns the application font and a palette into the fonts, colours, symbols and card surfaces that
 * widgets draw with. Text colours start from a role and move toward the window's text colour until
 * they contrast with the surfaces text can lie on. Symbols are tinted, cached as pixmaps and also
 * served through an icon engine. Two shared event filters recompute the palettes of marked widgets
 * when the surrounding palette changes. The cache and the filters are static and unlocked, so
 * these functions belong on the GUI thread.
 */
#include "BrevantoPrintUtility/mainwindow/pieces/ViewStyle.h"

#include <QAbstractButton>
#include <QApplication>
#include <QHash>
#include <QIconEngine>
#include <QStyle>
#include <QStyleOption>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QEvent>
#include <QTextDocument>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <QFontMetricsF>

#include "BrevantoPrintUtility/icons/SymbolCatalogue.h"

namespace brevanto::utility {

QFont textStyleFont(TextStyle style, QFont::Weight weight) {
    QFont font = QApplication::font();
    qreal scale = 1.0;
    QFont::Weight least = QFont::Normal;
    switch (style) {
    case TextStyle::largeTitle: scale = 2.0; break;
    case TextStyle::title2: scale = 1.35; break;
    case TextStyle::title3: scale = 1.18; break;
    case TextStyle::headline: least = QFont::DemiBold; break;
    case TextStyle::body: break;
    case TextStyle::callout: scale = 0.95; break;
    case TextStyle::caption: scale = 0.86; break;
    case TextStyle::caption2: scale = 0.8; break;
    }
    // A font holds either a point size or a pixel size, and Qt reports the unset one as -1, so the
    // scale goes to the one in use. With a 15 pixel font, caption gives 15 * 0.86 + 0.5 = 13.4,
    // cut to 13 pixels.
    if (font.pointSizeF() > 0) font.setPointSizeF(font.pointSizeF() * scale);
    else font.setPixelSize(std::max(1, int(font.pixelSize() * scale + 0.5)));
    // The style's weight is a floor: a headline asked for as normal becomes demi-bold, one asked
    // for as bold stays bold.
    font.setWeight(std::max(weight, least));
    return font;
}

QFont withMonospacedDigits(QFont font) {
    // Qt 6.4 cannot ask a font for its tabular figures; the app's faces
    // (DejaVu, Liberation, Noto) draw digits of one width already, so only a
    // face without them is swapped for the fixed-pitch one.
    const QFontMetricsF fm(font);
    if (fm.horizontalAdvance(QLatin1Char('1')) != fm.horizontalAdvance(QLatin1Char('0')))
        font.setStyleHint(QFont::Monospace), font.setFamily(QStringLiteral("monospace"));
    return font;
}

bool isDarkPalette(const QPalette& palette) { return palette.color(QPalette::Window).lightness() < 128; }

QColor accentColour(const QPalette& palette) { return palette.color(QPalette::Highlight); }

namespace {
// The text colour halfway to the window's: the tint of card surfaces and
// outlines, and where secondary text starts from.
QColor halfwayColour(const QPalette& palette) {
    return mixColours(palette.color(QPalette::WindowText), palette.color(QPalette::Window), 0.5);
}
} // namespace

QColor secondaryColour(const QPalette& palette) { return textColour(halfwayColour(palette), palette); }

// Luminance as in the WCAG contrast formula: 0 for black, 1 for white, as the weights add up to 1.
// Alpha is ignored, so a translucent colour has to be composited first.
qreal relativeLuminance(const QColor& colour) {
    auto linear = [](float c) { return c <= 0.04045f ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); };
    const QColor rgb = colour.toRgb();
    return 0.2126 * linear(rgb.redF()) + 0.7152 * linear(rgb.greenF()) + 0.0722 * linear(rgb.blueF());
}

qreal contrastRatio(const QColor& a, const QColor& b) {
    const qreal la = relativeLuminance(a), lb = relativeLuminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The bottom is taken as opaque and its alpha is not read. Black at 6 % over white gives 0.94 in
// each channel.
QColor composited(const QColor& top, const QColor& bottom) {
    const float a = top.alphaF();
    auto over = [a](float t, float b) { return t * a + b * (1 - a); };
    return QColor::fromRgbF(over(top.redF(), bottom.redF()), over(top.greenF(), bottom.greenF()),
                            over(top.blueF(), bottom.blueF()));
}

// The window, the base, and the fills of an unselected and a selected card. The opacities 0.06 and
// 0.10 repeat those in paintCardSurface; if one place changes alone, text is checked against a
// surface that is not drawn.
QList<QColor> textSurfaces(const QPalette& palette) {
    const QColor window = palette.color(QPalette::Window);
    return {window, palette.color(QPalette::Base), composited(withOpacity(halfwayColour(palette), 0.06), window),
            composited(withOpacity(accentColour(palette), 0.10), window)};
}

// Tries the colour itself first, then mixes in the window's text colour in steps of 5 %, and
// returns the first mix that reaches the ratio on every surface. If none does, the result is the
// text colour, whatever contrast that has.
QColor readableOn(const QColor& colour, const QList<QColor>& surfaces, const QPalette& palette, qreal ratio) {
    QColor opaque = colour;
    opaque.setAlphaF(1);
    const QColor toward = palette.color(QPalette::WindowText);
    for (int step = 0; step <= 20; ++step) {
        const QColor c = mixColours(opaque, toward, step / 20.0);
        if (std::all_of(surfaces.begin(), surfaces.end(), [&](const QColor& s) { return contrastRatio(c, s) >= ratio; }))
            return c;
    }
    return toward;
}

QColor textColour(const QColor& colour, const QPalette& palette) {
    return readableOn(colour, textSurfaces(palette), palette);
}

QColor underWhiteText(QColor fill) {
    // Each step divides the brightness by 1.06; the limit of 30 steps ends the loop at about a
    // sixth of the starting brightness even if the contrast is not reached.
    for (int i = 0; i < 30 && contrastRatio(Qt::white, fill) < textContrast; ++i) fill = fill.darker(106);
    return fill;
}

QColor fusionButtonFace(const QColor& button) {
    // Fusion lightens a button's colour by up to a quarter, takes a quarter
    // of its saturation and draws the gradient from a further 24 % lighter.
    QColor c = button.toRgb();
    // The max keeps the factor above 100 for light colours: white has grey 255 and would give 88,
    // which darkens. A grey of 120 gives 60 / 6 = 10, so 110.
    c = c.lighter(100 + std::max(1, (180 - qGray(c.rgb())) / 6));
    c.setHsv(c.hue(), int(c.saturation() * 0.75), c.value());
    return c.lighter(124);
}

QColor withOpacity(QColor colour, qreal opacity) {
    colour.setAlphaF(float(colour.alphaF() * std::clamp(opacity, 0.0, 1.0)));
    return colour;
}

QColor mixColours(const QColor& a, const QColor& b, qreal t) {
    t = std::clamp(t, 0.0, 1.0);
    auto mix = [t](float x, float y) { return x + (y - x) * float(t); };
    return QColor::fromRgbF(mix(a.redF(), b.redF()), mix(a.greenF(), b.greenF()), mix(a.blueF(), b.blueF()),
                            mix(a.alphaF(), b.alphaF()));
}

QColor ViewColour::resolve(const QPalette& palette) const {
    const bool dark = isDarkPalette(palette);
    switch (kind_) {
    case accent: return accentColour(palette);
    case secondary: return secondaryColour(palette);
    case text: return palette.color(QPalette::WindowText);
    case white: return Qt::white;
    // On the light palette the deeper tones, which keep 3 : 1 on the window.
    case blue: return dark ? QColor(10, 132, 255) : QColor(0, 88, 208);
    case orange: return dark ? QColor(255, 159, 10) : QColor(178, 80, 0);
    case red: return dark ? QColor(255, 69, 58) : QColor(205, 0, 22);
    case green: return dark ? QColor(50, 215, 75) : QColor(28, 128, 52);
    case custom: return colour_;
    }
    return colour_;
}

QColor ViewColour::resolveText(const QPalette& palette) const {
    if (kind_ == white) return Qt::white; // on a filled accent
    return textColour(resolve(palette), palette);
}

QPixmap symbolPixmap(const QString& name, qreal pointSize, const QColor& colour, qreal devicePixelRatio) {
    static QHash<QString, QPixmap> cache;
    const int side = std::max(1, int(pointSize * devicePixelRatio + 0.5));
    // The key joins name, point size in hundredths, colour with alpha, and side in device pixels.
    // For 16 points at a ratio of 1.5 the side is 24, and QColor(10, 132, 255) gives
    // name|1600|ff0a84ff|24.
    const QString key = name + QLatin1Char('|') + QString::number(int(pointSize * 100)) + QLatin1Char('|') +
                        QString::number(colour.rgba(), 16) + QLatin1Char('|') + QString::number(side);
    if (auto it = cache.constFind(key); it != cache.constEnd()) return *it;

    QPixmap out;
    if (auto glyph = systemSymbolImage(name, pointSize * devicePixelRatio)) {
        QImage tinted = glyph->convertToFormat(QImage::Format_ARGB32_Premultiplied);
        {
            QPainter p(&tinted);
            // SourceIn keeps the glyph's alpha and replaces its colour. The inner block ends this
            // painter before the image is drawn from.
            p.setCompositionMode(QPainter::CompositionMode_SourceIn);
            p.fillRect(tinted.rect(), colour);
        }
        // The glyph's outline is tight; the em box of an icon font leaves
        // about a twelfth free on each side, which the square keeps.
        QImage canvas(side, side, QImage::Format_ARGB32_Premultiplied);
        canvas.fill(Qt::transparent);
        QSizeF fit = QSizeF(tinted.size());
        const qreal room = side * 0.92;
        // Glyphs are shrunk and not enlarged: for a side of 24 the room is 22.08, so a 24 by 18
        // glyph becomes 22.08 by 16.56.
        if (fit.width() > room || fit.height() > room) fit.scale(room, room, Qt::KeepAspectRatio);
        QPainter p(&canvas);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.drawImage(QRectF((side - fit.width()) / 2, (side - fit.height()) / 2, fit.width(), fit.height()), tinted);
        p.end();
        out = QPixmap::fromImage(canvas);
        out.setDevicePixelRatio(devicePixelRatio);
    }
    // A null result is stored as well, so a name without a glyph is not looked up at each drawing.
    // Dropping everything above 2000 entries bounds the memory; pixmaps already handed out stay
    // valid, as they share their data.
    if (cache.size() > 2000) cache.clear();
    cache.insert(key, out);
    return out;
}

namespace {

// Keeps the name, size and role instead of pixels, so an icon made once takes the current
// application palette each time it is rendered.
class SymbolIconEngine : public QIconEngine {
public:
    SymbolIconEngine(QString name, qreal pointSize, ViewColour colour)
        : name_(std::move(name)), pointSize_(pointSize), colour_(colour) {}

    QIconEngine* clone() const override { return new SymbolIconEngine(*this); }
    QString key() const override { return QStringLiteral("brevantoSymbol"); }
    QString iconName() override { return name_; }
    QSize actualSize(const QSize& size, QIcon::Mode, QIcon::State) override { return size; }
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        return scaledPixmap(size, mode, state, 1.0);
    }
    // `size` in device pixels: the glyph at its point size, centred in it,
    // as a pixmap of that size would be drawn.
    QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State, qreal scale) override {
        const QPalette palette = QApplication::palette();
        // The size is in device pixels, the point size is not. For 32 by 32 at scale 2 and 20
        // points this is min(20, 16, 16) = 16, and the glyph's square is 32 pixels wide.
        const qreal fitting = std::min({pointSize_, size.width() / scale, size.height() / scale});
        const QPixmap glyph = symbolPixmap(name_, fitting, colour_.resolve(palette), scale);
        QPixmap canvas(size);
        canvas.fill(Qt::transparent);
        if (!glyph.isNull()) {
            // In device pixels on both sides: a glyph of a scale above 1
            // painted at its own ratio on the plain canvas would come out a
            // fraction of its size, in the canvas's corner.
            QPixmap device = glyph;
            device.setDevicePixelRatio(1.0);
            QPainter p(&canvas);
            p.drawPixmap((size.width() - device.width()) / 2, (size.height() - device.height()) / 2, device);
        }
        if (mode == QIcon::Disabled) {
            QStyleOption option;
            option.palette = palette;
            canvas = QApplication::style()->generatedIconPixmap(QIcon::Disabled, canvas, &option);
        }
        canvas.setDevicePixelRatio(scale);
        return canvas;
    }
    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override {
        const qreal scale = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
        painter->drawPixmap(rect, scaledPixmap(rect.size() * scale, mode, state, scale));
    }
    void virtual_hook(int id, void* data) override {
        if (id == QIconEngine::ScaledPixmapHook) {
            auto& arg = *static_cast<QIconEngine::ScaledPixmapArgument*>(data);
            arg.pixmap = scaledPixmap(arg.size, arg.mode, arg.state, arg.scale);
            return;
        }
        QIconEngine::virtual_hook(id, data);
    }

private:
    QString name_;
    qreal pointSize_;
    ViewColour colour_;
};

} // namespace

QIcon symbolIcon(const QString& name, qreal pointSize, ViewColour colour) {
    return QIcon(new SymbolIconEngine(name, pointSize, colour));
}

QColor cardOutlineColour(const QPalette& palette) { return withOpacity(halfwayColour(palette), 0.20); }

void paintCardSurface(QPainter& painter, const QRectF& rect, const QPalette& palette, qreal selected,
                      qreal cornerRadius) {
    const QColor accent = accentColour(palette);
    const QColor secondary = halfwayColour(palette);
    const QColor fill = mixColours(withOpacity(secondary, 0.06), withOpacity(accent, 0.10), selected);
    const QColor line = mixColours(cardOutlineColour(palette), accent, selected);
    // Selection moves the line from 1 to 2 wide. Halfway it is 1.5, so its path lies 0.75 inside
    // the edge and the corner radius shrinks by as much. The value has to lie in 0 to 1, since the
    // width is not clamped as the colours are.
    const qreal width = 1.0 + selected;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(rect, cornerRadius, cornerRadius);
    painter.fillPath(path, fill);
    // The line is centred on the edge; the half outside would be clipped by
    // the widget, so it is drawn just inside by half its width.
    const qreal half = width / 2;
    QPainterPath outline;
    outline.addRoundedRect(rect.adjusted(half, half, -half, -half), std::max(0.0, cornerRadius - half),
                           std::max(0.0, cornerRadius - half));
    painter.setPen(QPen(line, width));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(outline);
    painter.restore();
}

namespace {

const char* const kForegroundProperty = "brevantoForeground";

// Calls `apply` on `o` when the palette around it changed. The application's
// palette reaches every widget in no set order, and an event filter sees the
// event before the widget takes the new palette: the colours are worked out
// once the change has reached them all.
void followPalette(QObject* o, QEvent* e, void (*apply)(QObject*)) {
    // A new parent brings another base palette. The queued call below has the widget as its
    // context, so Qt drops it if the widget is destroyed first.
    if (e->type() == QEvent::PaletteChange || e->type() == QEvent::ParentChange) apply(o);
    else if (e->type() == QEvent::ApplicationPaletteChange)
        QMetaObject::invokeMethod(o, [o, apply] { apply(o); }, Qt::QueuedConnection);
}

// One filter serves all marked widgets; what differs per widget is kept in its dynamic properties.
class ForegroundFollower : public QObject {
public:
    static ForegroundFollower& shared() {
        static ForegroundFollower* instance = new ForegroundFollower;
        return *instance;
    }
    static void apply(QWidget* w) {
        const auto colour = w->property(kForegroundProperty).value<int>();
        const QColor custom = w->property("brevantoForegroundColour").value<QColor>();
        const ViewColour role = colour == ViewColour::custom ? ViewColour(custom) : ViewColour(ViewColour::Kind(colour));
        // Worked out from the parent's palette, because the widget's own text colour may be the
        // one set here earlier and would feed back into the result.
        const QPalette base = w->parentWidget() ? w->parentWidget()->palette() : QApplication::palette();
        const QColor c = role.resolveText(base);
        QPalette p = w->palette();
        // Setting the palette sends another PaletteChange through this filter; this test ends the
        // loop once the colours are in place.
        if (p.color(QPalette::WindowText) == c && p.color(QPalette::Text) == c && p.color(QPalette::ButtonText) == c)
            return;
        p.setColor(QPalette::WindowText, c);
        p.setColor(QPalette::Text, c);
        p.setColor(QPalette::ButtonText, c); // a flat button's text
        w->setPalette(p);
    }
    bool eventFilter(QObject* o, QEvent* e) override {
        followPalette(o, e, [](QObject* w) { apply(static_cast<QWidget*>(w)); });
        return false;
    }
};

class ProminentFollower : public QObject {
public:
    static ProminentFollower& shared() {
        static ProminentFollower* instance = new ProminentFollower;
        return *instance;
    }
    static void apply(QAbstractButton* b) {
        QColor face = accentColour(b->palette());
        // The contrast is measured on the face Fusion draws, not on the colour handed to it, so
        // the button colour ends darker than the accent where needed.
        for (int i = 0; i < 30 && contrastRatio(Qt::white, fusionButtonFace(face)) < textContrast; ++i)
            face = face.darker(106);
        // A disabled button keeps the palette's disabled look, so that it
        // does not pass for one that can be pressed.
        QPalette p = b->palette();
        if (p.color(QPalette::Active, QPalette::Button) == face && p.color(QPalette::Inactive, QPalette::Button) == face &&
            p.color(QPalette::Active, QPalette::ButtonText) == QColor(Qt::white) && p.isBrushSet(QPalette::Active, QPalette::Button) &&
            !p.isBrushSet(QPalette::Disabled, QPalette::Button))
            return;
        QPalette own = b->parentWidget() ? b->parentWidget()->palette() : QApplication::palette();
        // Clearing the mask marks no role as set, so only the two colours below count as the
        // button's own and the rest still follows the parent.
        own.setResolveMask(0);
        for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
            own.setColor(group, QPalette::Button, face);
            own.setColor(group, QPalette::ButtonText, Qt::white);
        }
        b->setPalette(own);
    }
    bool eventFilter(QObject* o, QEvent* e) override {
        followPalette(o, e, [](QObject* w) { apply(static_cast<QAbstractButton*>(w)); });
        return false;
    }
};

} // namespace

void setProminent(QAbstractButton* button) {
    // Removing the filter first leaves a single one after repeated calls, and apply gives the look
    // at once without waiting for a palette event.
    button->removeEventFilter(&ProminentFollower::shared());
    button->installEventFilter(&ProminentFollower::shared());
    ProminentFollower::apply(button);
}

void setForeground(QWidget* widget, ViewColour colour) {
    // Inside a button a widget would draw in the button's text role.
    widget->setForegroundRole(QPalette::WindowText);
    // Stored before apply, which reads the role back from the property, as do later palette
    // events. A custom colour is stored separately, since its kind alone does not name it.
    widget->setProperty(kForegroundProperty, int(colour.kind()));
    if (colour.kind() == ViewColour::custom) widget->setProperty("brevantoForegroundColour", colour.resolve({}));
    widget->removeEventFilter(&ForegroundFollower::shared());
    widget->installEventFilter(&ForegroundFollower::shared());
    ForegroundFollower::apply(widget);
}

QString plainToolTip(const QString& text) {
    // Qt shows a tool tip as rich text when it looks like markup. Such a text is escaped so that
    // it appears letter for letter, and pre-wrap keeps its line breaks.
    if (!Qt::mightBeRichText(text)) return text;
    return QStringLiteral("<p style='white-space:pre-wrap'>") + text.toHtmlEscaped() + QStringLiteral("</p>");
}

} // namespace brevanto::utility
