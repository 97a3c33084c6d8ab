// Every text the views draw stands out from what it stands on by 4.5 : 1,
// symbols and marks by 3 : 1, in the light and the dark palette: the
// palette's own pairs of roles, each named colour as text on the window, a
// field, a card and a selected card, the colours views set by hand, and a
// prominent button as Fusion really paints it (measured from its pixels), and
// buttons made in one appearance drawn as those made in the other once the
// appearance switches.
#include <QApplication>
#include <QHBoxLayout>
#include <QPushButton>
#include <QToolButton>
#include <QStyleFactory>
#include <QtTest>

#include <functional>
#include <memory>

#include "BrevantoPrintUtility/app/AppAppearance.h"
#include "BrevantoPrintUtility/icons/PrinterIcon.h"
#include "BrevantoPrintUtility/mainwindow/PrinterRowDelegate.h"
#include "BrevantoPrintUtility/model/PrinterSettings.h"
#include "BrevantoPrintUtility/mainwindow/pieces/ViewStyle.h"
#include "BrevantoPrintUtility/mainwindow/tests/InkContrast.h"

using namespace brevanto::utility;
using brevanto::utility::test::inkContrast;

namespace {

struct Look {
    const char* name;
    QPalette palette;
};

std::vector<Look> looks() {
    return {{"light", AppAppearance::lightPalette()}, {"dark", AppAppearance::darkPalette()}};
}

QString describe(const QColor& fg, const QColor& bg) {
    return QStringLiteral("%1 on %2: %3 : 1").arg(fg.name(), bg.name()).arg(contrastRatio(fg, bg), 0, 'f', 2);
}

const std::vector<std::pair<ViewColour::Kind, const char*>> kinds = {
    {ViewColour::accent, "accent"}, {ViewColour::secondary, "secondary"}, {ViewColour::text, "text"},
    {ViewColour::blue, "blue"},     {ViewColour::orange, "orange"},       {ViewColour::red, "red"},
    {ViewColour::green, "green"}};

// The kinds of buttons whose colours the views choose: a destructive text
// button, a prominent one (also disabled), symbols in a colour role.
struct ButtonKind {
    const char* name;
    std::function<QAbstractButton*()> make;
};

std::vector<ButtonKind> buttonKinds() {
    auto symbol = [](const char* name, ViewColour colour) {
        auto* b = new QToolButton;
        b->setAutoRaise(true);
        b->setIcon(symbolIcon(QString::fromLatin1(name), 16, colour));
        return b;
    };
    return {{"destructive text",
             [] {
                 auto* b = new QPushButton(QStringLiteral("Discard"));
                 b->setFlat(true);
                 setForeground(b, ViewColour::red);
                 return b;
             }},
            {"prominent",
             [] {
                 auto* b = new QPushButton(QStringLiteral("Approve & Print"));
                 setProminent(b);
                 return b;
             }},
            {"prominent, disabled",
             [] {
                 auto* b = new QPushButton(QStringLiteral("Continue"));
                 setProminent(b);
                 b->setEnabled(false);
                 return b;
             }},
            {"destructive symbol", [symbol] { return symbol("trash", ViewColour::red); }},
            {"accent symbol", [symbol] { return symbol("pencil", ViewColour::accent); }},
            {"text symbol", [symbol] { return symbol("plus", ViewColour::text); }}};
}

// The button in a window of the current appearance, drawn.
struct ShownButton {
    std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
    QAbstractButton* button;
    explicit ShownButton(const ButtonKind& kind) : button(kind.make()) {
        auto* layout = new QHBoxLayout(window.get());
        layout->addWidget(button);
        window->setFixedSize(200, 50);
        window->show();
    }
    QImage image() {
        // The palette's change reaches the followers in posted events.
        for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
        return button->grab().toImage().convertToFormat(QImage::Format_RGB32);
    }
};

} // namespace

class ContrastTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion"))); }

    void theRatioIsWCAGs() {
        QCOMPARE(qRound(contrastRatio(Qt::black, Qt::white) * 100), 2100);
        QCOMPARE(contrastRatio(Qt::white, Qt::white), 1.0);
        QCOMPARE(contrastRatio(Qt::white, Qt::black), contrastRatio(Qt::black, Qt::white));
        // #767676 is the lightest grey that passes on white, #777777 fails.
        QVERIFY(contrastRatio(QColor(0x76, 0x76, 0x76), Qt::white) >= 4.5);
        QVERIFY(contrastRatio(QColor(0x77, 0x77, 0x77), Qt::white) < 4.5);
        QCOMPARE(composited(QColor(0, 0, 0, 0), QColor(0x12, 0x34, 0x56)), QColor(0x12, 0x34, 0x56));
        QCOMPARE(composited(QColor(255, 255, 255, 255), Qt::black), QColor(Qt::white));
    }

    void thePalettesPairsOfRoles() {
        QStringList low;
        for (const Look& look : looks()) {
            const QPalette& p = look.palette;
            const std::vector<std::tuple<const char*, QPalette::ColorRole, QPalette::ColorRole>> pairs = {
                {"window text", QPalette::WindowText, QPalette::Window},
                {"text in a field", QPalette::Text, QPalette::Base},
                {"placeholder", QPalette::PlaceholderText, QPalette::Base},
                {"link", QPalette::Link, QPalette::Base},
                {"link on the window", QPalette::Link, QPalette::Window},
                {"selected row", QPalette::HighlightedText, QPalette::Highlight},
                {"tooltip", QPalette::ToolTipText, QPalette::ToolTipBase}};
            for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive})
                for (const auto& [what, fg, bg] : pairs)
                    if (contrastRatio(p.color(group, fg), p.color(group, bg)) < textContrast)
                        low << QStringLiteral("%1, %2 (group %3): %4")
                                   .arg(look.name, what)
                                   .arg(int(group))
                                   .arg(describe(p.color(group, fg), p.color(group, bg)));
            const QColor face = fusionButtonFace(p.color(QPalette::Button));
            if (contrastRatio(p.color(QPalette::ButtonText), face) < textContrast)
                low << QStringLiteral("%1, button: %2").arg(look.name, describe(p.color(QPalette::ButtonText), face));
        }
        QVERIFY2(low.isEmpty(), qPrintable(low.join(QLatin1Char('\n'))));
    }

    // A text in a named colour (a green note, a grey caption, a red problem)
    // on each surface; a symbol or dot in it on the window and a field.
    void namedColoursAsTextAndAsSymbols() {
        QStringList low;
        for (const Look& look : looks()) {
            const QPalette& p = look.palette;
            const QList<QColor> surfaces = textSurfaces(p);
            for (const auto& [kind, name] : kinds) {
                const QColor text = ViewColour(kind).resolveText(p);
                for (const QColor& s : surfaces)
                    if (contrastRatio(text, s) < textContrast)
                        low << QStringLiteral("%1, %2 text: %3").arg(look.name, name, describe(text, s));
                const QColor mark = ViewColour(kind).resolve(p);
                for (const QColor& s : {p.color(QPalette::Window), p.color(QPalette::Base)})
                    if (contrastRatio(mark, s) < symbolContrast)
                        low << QStringLiteral("%1, %2 symbol: %3").arg(look.name, name, describe(mark, s));
            }
            for (const QColor& s : surfaces)
                if (contrastRatio(secondaryColour(p), s) < textContrast)
                    low << QStringLiteral("%1, secondary colour: %2").arg(look.name, describe(secondaryColour(p), s));
            // White on the filled accent and on a red count badge.
            for (const QColor& fill : {accentColour(p), underWhiteText(ViewColour(ViewColour::red).resolve(p))})
                if (contrastRatio(Qt::white, fill) < textContrast)
                    low << QStringLiteral("%1, white on a fill: %2").arg(look.name, describe(Qt::white, fill));
        }
        QVERIFY2(low.isEmpty(), qPrintable(low.join(QLatin1Char('\n'))));
    }

    // A label given a colour role keeps it readable when the appearance
    // changes under it.
    void aForegroundFollowsTheAppearance() {
        QWidget window;
        auto* label = new QWidget(&window);
        setForeground(label, ViewColour::green);
        for (const Look& look : looks()) {
            QApplication::setPalette(look.palette);
            QCoreApplication::processEvents();
            const QColor c = label->palette().color(QPalette::WindowText);
            for (const QColor& s : textSurfaces(look.palette))
                QVERIFY2(contrastRatio(c, s) >= textContrast, qPrintable(QString::fromLatin1(look.name) + describe(c, s)));
        }
        QApplication::setPalette(QPalette());
    }

    // A new printer's black symbol on the sidebar, plain and selected; a
    // tiled icon keeps its own colours.
    void thePrinterIconOnTheSidebar() {
        std::unique_ptr<PrinterSettings> printer(PrinterSettings::initNewPrinter(QStringLiteral("Dock")));
        const QImage icon = renderPrinterIcon(*printer, 60);
        for (const Look& look : looks())
            for (bool selected : {false, true}) {
                const QColor background = look.palette.color(selected ? QPalette::Highlight : QPalette::Base);
                const QImage shown = PrinterRowDelegate::iconOnRow(
                    icon, *printer, background, look.palette.color(selected ? QPalette::HighlightedText : QPalette::Text));
                // The ink: the most opaque pixel.
                QColor ink(Qt::transparent);
                for (int y = 0; y < shown.height(); ++y)
                    for (int x = 0; x < shown.width(); ++x)
                        if (const QColor c = shown.pixelColor(x, y); c.alpha() > ink.alpha()) ink = c;
                QVERIFY(ink.alpha() > 200);
                QVERIFY2(contrastRatio(ink, background) >= symbolContrast,
                         qPrintable(QStringLiteral("%1%2: %3").arg(look.name, selected ? " selected" : "",
                                                                   describe(ink, background))));
            }
        printer->setIconStyle(QStringLiteral("square"));
        const QImage tiled = renderPrinterIcon(*printer, 60);
        QCOMPARE(PrinterRowDelegate::iconOnRow(tiled, *printer, QColor(0x1e, 0x1e, 0x1e), Qt::white), tiled);
    }

    // "Try Now", "Add Size", "Set Up a Printer": the lightest row of the
    // face Fusion paints, read from the button's pixels, carries white text.
    void aProminentButtonAsPainted() {
        for (const Look& look : looks()) {
            QApplication::setPalette(look.palette);
            QWidget window;
            auto* button = new QPushButton(QStringLiteral("Try Now"), &window);
            setProminent(button);
            button->resize(120, 30);
            for (bool hovered : {false, true}) {
                if (hovered) button->setAttribute(Qt::WA_UnderMouse);
                const QImage image = button->grab().toImage();
                qreal least = 21;
                QColor lightest;
                // The padding left of the text: face only.
                for (int y = 3; y < image.height() - 3; ++y) {
                    const QColor c = image.pixelColor(4, y);
                    if (contrastRatio(Qt::white, c) < least) least = contrastRatio(Qt::white, c), lightest = c;
                }
                QVERIFY2(least >= textContrast, qPrintable(QStringLiteral("%1%2: %3").arg(
                                                    look.name, hovered ? " hovered" : "", describe(Qt::white, lightest))));
            }
        }
        QApplication::setPalette(QPalette());
    }

    // A button made in one appearance is drawn, after a switch to the
    // other, exactly as one made in the new appearance, and its text or
    // symbol stands out from its face.
    void buttonsFollowAnAppearanceSwitch() {
        for (const ButtonKind& kind : buttonKinds())
            for (const Look& from : looks())
                for (const Look& to : looks()) {
                    if (from.name == to.name) continue;
                    const QString what = QStringLiteral("%1, %2 to %3").arg(kind.name, from.name, to.name);
                    QApplication::setPalette(from.palette);
                    ShownButton switched(kind);
                    const QImage before = switched.image();
                    QApplication::setPalette(to.palette);
                    const QImage after = switched.image();
                    ShownButton fresh(kind);
                    const QImage expected = fresh.image();
                    QVERIFY2(before != expected, qPrintable(what + QStringLiteral(": both appearances look alike")));
                    QVERIFY2(after == expected, qPrintable(what + QStringLiteral(": keeps colours of the old appearance")));
                    const bool symbol = QString::fromLatin1(kind.name).endsWith(QLatin1String("symbol"));
                    const bool disabled = !switched.button->isEnabled();
                    if (!disabled)
                        QVERIFY2(inkContrast(after) >= (symbol ? symbolContrast : textContrast),
                                 qPrintable(what + QStringLiteral(": %1 : 1").arg(inkContrast(after), 0, 'f', 2)));
                }
        QApplication::setPalette(QPalette());
    }
};

QTEST_MAIN(ContrastTest)
#include "tst_Contrast.moc"
