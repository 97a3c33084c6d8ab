// The shared view pieces: the badge's numbers and looks, headers and
// captions, bar buttons, cards and tiles with their selection, groups and
// rows, and the pop-up's item identity. Under Xvfb it also keeps a gallery
// of every piece in the light and the dark palette.
#include <QAbstractItemView>
#include <QAccessible>
#include <QApplication>
#include <QBoxLayout>
#include <QButtonGroup>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QSignalSpy>
#include <QStyleFactory>
#include <QToolButton>
#include <QtTest>

#include "BrevantoPrintUtility/app/AppAppearance.h"
#include "BrevantoPrintUtility/mainwindow/pieces/AccessibleInterfaces.h"
#include "BrevantoPrintUtility/mainwindow/pieces/CaptionLabel.h"
#include "BrevantoPrintUtility/mainwindow/pieces/CardGroup.h"
#include "BrevantoPrintUtility/mainwindow/pieces/CardSurface.h"
#include "BrevantoPrintUtility/mainwindow/pieces/CardToggleRow.h"
#include "BrevantoPrintUtility/mainwindow/pieces/CardValueRow.h"
#include "BrevantoPrintUtility/mainwindow/pieces/ChoiceCard.h"
#include "BrevantoPrintUtility/mainwindow/pieces/ElidedLabel.h"
#include "BrevantoPrintUtility/mainwindow/pieces/FieldText.h"
#include "BrevantoPrintUtility/mainwindow/pieces/IconBadge.h"
#include "BrevantoPrintUtility/mainwindow/pieces/LayoutTabOrder.h"
#include "BrevantoPrintUtility/mainwindow/pieces/ListBarButton.h"
#include "BrevantoPrintUtility/mainwindow/pieces/PanelHeader.h"
#include "BrevantoPrintUtility/mainwindow/pieces/StretchPopup.h"
#include "BrevantoPrintUtility/mainwindow/pieces/SymbolLabel.h"
#include "BrevantoPrintUtility/mainwindow/pieces/TileChoice.h"
#include "BrevantoPrintUtility/mainwindow/tests/ViewTestSupport.h"

using namespace brevanto::utility;
using brevanto::utility::test::image;
using brevanto::utility::test::near;
using brevanto::utility::test::over;

namespace {


// A window holding the widgets in a column of a given width.
struct Column {
    // The window is a member by value and stands before the layout, so it is already built when
    // the constructor passes its address to the layout. Widgets put in through add() become
    // children of this window and are deleted with it, so tests create them with a plain new and
    // never delete them.
    QWidget window;
    QVBoxLayout* layout;
    explicit Column(int width) : layout(new QVBoxLayout(&window)) {
        // The width is fixed and the margins are zero, so a widget that stretches gets exactly the
        // number given here. With Column(360) a card is expected to be 360 wide, with nothing
        // taken off at the sides.
        window.setFixedWidth(width);
        layout->setContentsMargins(0, 0, 0, 0);
    }
    template <class W>
    W* add(W* w) {
        // The layout makes the window the widget's parent. The pointer comes back in its own type,
        // so a test can create, insert and keep a widget in one expression without a cast.
        layout->addWidget(w);
        return w;
    }
    void show() {
        // Waiting for exposure lets the platform deliver the show and layout events first, so the
        // sizes, visibility and pixels that tests read afterwards are settled. QVERIFY needs a
        // function returning void.
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
    }
};

// Reads the checked state from the accessible interface, as a screen reader does, and not from
// selected() or isChecked(). A test that uses both therefore proves that the two agree. The
// interface is used without a null check, so pass only widgets that have one.
bool accessiblyChecked(QWidget* w) { return QAccessible::queryAccessibleInterface(w)->state().checked; }

} // namespace

// QtTest calls the private slots by name. A slot ending in _data fills a table, and the slot of
// the same name without the ending then runs once for each row. The test functions build their own
// widgets, so they share only what is set for the whole application.
class ViewPiecesTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Runs once before the test functions. Style and accessible interfaces both belong to the
    // whole application, and a fixed style keeps sizes and looks from depending on the desktop.
    // The interfaces go in before any widget is queried, so that the queries below meet them.
    void initTestCase() {
        QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
        installAccessibleInterfaces();
    }

    // The tiles of one parent are one choice: radio buttons of one group,
    // whose arrow keys move the choice; another parent's tiles are another.
    void exclusiveChoices() {
        Column column(420);
        auto* row = column.add(new QWidget);
        auto* rowLayout = new QHBoxLayout(row);
        std::vector<TileChoice*> tiles;
        // No tile has the index -1, so a value of 0 or more proves that an action ran.
        int chosen = -1;
        for (int i = 0; i < 3; ++i) {
            auto* tile = new TileChoice(QStringLiteral("ruler"), QStringLiteral("Tile %1").arg(i), i == 0, true, {});
            // The action makes the choice: it selects its own tile and clears the others. It holds
            // tiles by reference because the vector is still being filled here, and i by value
            // because each tile needs its own index.
            tile->setAction([&chosen, &tiles, i] {
                chosen = i;
                for (std::size_t j = 0; j < tiles.size(); ++j) tiles[j]->setSelected(int(j) == i);
            });
            rowLayout->addWidget(tile);
            tiles.push_back(tile);
        }
        auto* other = column.add(new QWidget);
        auto* otherTile = new TileChoice(QStringLiteral("ruler"), QStringLiteral("Elsewhere"), false, true, {});
        (new QHBoxLayout(other))->addWidget(otherTile);
        column.show();

        for (TileChoice* t : tiles) {
            QAccessibleInterface* a = QAccessible::queryAccessibleInterface(t);
            QCOMPARE(a->role(), QAccessible::RadioButton);
            QVERIFY(t->group());
            QCOMPARE(t->group(), tiles[0]->group());
        }
        // A group exists even for a tile that is alone under its parent, and it is not the group
        // of the first row. Arrow keys therefore have a boundary they can't cross.
        QVERIFY(otherTile->group() && otherTile->group() != tiles[0]->group());
        // The Qt group isn't exclusive although the tiles are one choice. Exactly one tile stays
        // selected because the action sets all of them, so an action that forgot to clear the
        // others would leave two selected.
        QVERIFY(!tiles[0]->group()->exclusive());
        QVERIFY(accessiblyChecked(tiles[0]));

        // A widget has the keyboard focus only while its window is active, and activation arrives
        // as an event. Hence the window is activated first, and the focus is awaited instead of
        // checked at once.
        column.window.activateWindow();
        tiles[0]->setFocus();
        QTRY_VERIFY(tiles[0]->hasFocus());
        QTest::keyClick(tiles[0], Qt::Key_Right);
        QVERIFY(tiles[1]->hasFocus());
        // The arrow key moves the focus and also runs the action of the tile it lands on, before
        // keyClick() returns. From tile 0, Right gives focus on tile 1 and chosen == 1.
        QCOMPARE(chosen, 1);
        QVERIFY(accessiblyChecked(tiles[1]));
        QVERIFY(!accessiblyChecked(tiles[0]));
        QTest::keyClick(tiles[1], Qt::Key_Left);
        QCOMPARE(chosen, 0);
        QVERIFY(tiles[0]->hasFocus());
        // Round at the ends, never into another choice.
        QTest::keyClick(tiles[0], Qt::Key_Up);
        // Up acts as Left and Down as Right. With three tiles, one step back from tile 0 lands on
        // tile 2, and one step on from tile 2 lands on tile 0 again.
        QVERIFY(tiles[2]->hasFocus());
        QCOMPARE(chosen, 2);
        QTest::keyClick(tiles[2], Qt::Key_Down);
        QVERIFY(tiles[0]->hasFocus());
        QVERIFY(!otherTile->hasFocus());

        // A tile moved to another parent joins that parent's choice.
        otherTile->setParent(row);
        // The tile was given a new parent but was not added to rowLayout, so the group follows the
        // parent and not the layout.
        QCOMPARE(otherTile->group(), tiles[0]->group());
    }

    // An exclusive choice is one Tab stop, as a group of radio buttons is:
    // Tab enters it at the chosen button (the one the keyboard is on when
    // none is chosen), the arrows move within it and Tab leaves it. A group
    // of switches that is no choice keeps a stop for each.
    void choiceIsOneTabStop() {
        installLayoutTabOrder();
        Column column(420);
        auto* first = column.add(new QLineEdit);
        auto* tileRow = column.add(new QWidget);
        auto* tileLayout = new QHBoxLayout(tileRow);
        std::vector<TileChoice*> tiles;
        // The middle tile is the selected one, so the Tab entry at tiles[1] below can only come
        // from the selection and not from the position in the row.
        for (int i = 0; i < 3; ++i) {
            auto* tile = new TileChoice(QStringLiteral("ruler"), QStringLiteral("Tile %1").arg(i), i == 1, true, {});
            tile->setAction([&tiles, i] {
                for (std::size_t j = 0; j < tiles.size(); ++j) tiles[j]->setSelected(int(j) == i);
            });
            tileLayout->addWidget(tile);
            tiles.push_back(tile);
        }
        auto* radioRow = column.add(new QWidget);
        auto* radioLayout = new QHBoxLayout(radioRow);
        // A QButtonGroup is exclusive unless told otherwise, so these three radio buttons are one
        // choice and share one Tab stop. None is checked yet, which the first comparison below
        // relies on.
        auto* radios = new QButtonGroup(radioRow);
        std::vector<QRadioButton*> radio;
        for (int i = 0; i < 3; ++i) {
            radio.push_back(new QRadioButton(QStringLiteral("Radio %1").arg(i)));
            radios->addButton(radio.back());
            radioLayout->addWidget(radio.back());
        }
        auto* switchRow = column.add(new QWidget);
        auto* switchLayout = new QHBoxLayout(switchRow);
        auto* switches = new QButtonGroup(switchRow);
        // This flag is what tells the switches from a choice. If the group stayed exclusive, A and
        // B would count as one choice and the expected order would lose a stop.
        switches->setExclusive(false);
        auto* switchA = new QCheckBox(QStringLiteral("A"));
        auto* switchB = new QCheckBox(QStringLiteral("B"));
        for (QCheckBox* b : {switchA, switchB}) {
            switches->addButton(b);
            switchLayout->addWidget(b);
        }
        auto* last = column.add(new QLineEdit);
        column.show();
        column.window.activateWindow();
        // QApplication::focusWidget() is null while no window of the application is active, and
        // the key helper below sends its events to that widget. The test has to wait here before
        // it presses anything.
        QTRY_VERIFY(column.window.isActiveWindow());

        // Nothing chosen among the radio buttons: the first is the entry.
        QCOMPARE(layoutTabStops(&column.window),
                 (std::vector<QWidget*>{first, tiles[1], radio[0], switchA, switchB, last}));
        // Checking the last radio button moves the entry from radio[0] to radio[2] and leaves the
        // other stops alone. The list is worked out afresh at each call, so it follows a choice
        // made after the window was shown.
        radio[2]->setChecked(true);
        QCOMPARE(layoutTabStops(&column.window),
                 (std::vector<QWidget*>{first, tiles[1], radio[2], switchA, switchB, last}));

        // Sends the key to whichever widget has the focus at that moment, so each press goes on
        // from where the last one ended. The order of the presses below matters: leaving one out
        // shifts all the expectations after it.
        const auto press = [](int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key(key), modifiers);
        };
        first->setFocus();
        QTRY_VERIFY(first->hasFocus());
        press(Qt::Key_Tab);
        QVERIFY(tiles[1]->hasFocus());
        press(Qt::Key_Right);
        QVERIFY(tiles[2]->hasFocus());
        // The arrow key ran the tile's action, so the choice has moved from tile 1 to tile 2.
        // Later returns to this row must enter at tiles[2], which shows that the entry follows the
        // current choice.
        QVERIFY(tiles[2]->selected());
        press(Qt::Key_Tab);
        QVERIFY(radio[2]->hasFocus());
        press(Qt::Key_Left);
        QVERIFY(radio[1]->hasFocus());
        // In an exclusive group of radio buttons Qt moves the check mark along with the focus, so
        // Left from radio[2] both focuses and checks radio[1].
        QVERIFY(radio[1]->isChecked());
        // Qt reports Shift+Tab as the key Backtab with the Shift modifier, so both are given here.
        press(Qt::Key_Backtab, Qt::ShiftModifier);
        QVERIFY(tiles[2]->hasFocus());
        press(Qt::Key_Tab);
        QVERIFY(radio[1]->hasFocus());
        press(Qt::Key_Tab);
        QVERIFY(switchA->hasFocus());
        press(Qt::Key_Tab);
        QVERIFY(switchB->hasFocus());
        press(Qt::Key_Tab);
        QVERIFY(last->hasFocus());
        // Back through the choices, each entered at its chosen button.
        press(Qt::Key_Backtab, Qt::ShiftModifier);
        // From the last field three steps back pass switch B and switch A and reach the radio
        // group, where the entry is radio[1]. The group takes one step although it has three
        // buttons.
        press(Qt::Key_Backtab, Qt::ShiftModifier);
        press(Qt::Key_Backtab, Qt::ShiftModifier);
        QVERIFY(radio[1]->hasFocus());
        press(Qt::Key_Backtab, Qt::ShiftModifier);
        QVERIFY(tiles[2]->hasFocus());
        press(Qt::Key_Backtab, Qt::ShiftModifier);
        QVERIFY(first->hasFocus());
    }

    // Fields take text from keys and from an assistive technology alike,
    // and the program's own writes are not taken for edits.
    void fieldEdits() {
        Column column(300);
        auto* edited = column.add(new QLineEdit);
        auto* committed = column.add(new QLineEdit);
        // Both lists of results are filled by callbacks that hold them by reference. One field
        // records each edit with its text, the other only counts commits, so the two kinds of
        // notice can be told apart.
        QStringList edits;
        int commits = 0;
        onFieldEdited(edited, edited, [&](const QString& t) { edits << t; });
        onFieldCommitted(committed, committed, [&] { ++commits; });
        column.show();
        // Replaces the whole text through the accessible interface, from 0 to the present
        // character count, and sends no key event. This is how dictation or a screen reader writes
        // into a field. The lambda returns nothing because QVERIFY leaves it with a plain return.
        auto setByAssistiveTechnology = [](QLineEdit* field, const QString& text) {
            QAccessibleInterface* a = QAccessible::queryAccessibleInterface(field);
            QVERIFY(a && a->editableTextInterface() && a->textInterface());
            a->editableTextInterface()->replaceText(0, a->textInterface()->characterCount(), text);
        };

        QTest::keyClicks(edited, QStringLiteral("ab"));
        // Each typed character is an edit of its own and brings the whole text so far, not just
        // the new character.
        QCOMPARE(edits, (QStringList{QStringLiteral("a"), QStringLiteral("ab")}));
        setByAssistiveTechnology(edited, QStringLiteral("Dock Labels"));
        QCOMPARE(edited->text(), QStringLiteral("Dock Labels"));
        QCOMPARE(edits.last(), QStringLiteral("Dock Labels"));
        showFieldText(edited, QStringLiteral("From the model"));
        QCOMPARE(edited->text(), QStringLiteral("From the model"));
        // Still the three edits "a", "ab" and "Dock Labels". showFieldText() changed what the
        // field shows without a fourth, so showing a value from the program can't come back as if
        // the user had typed it.
        QCOMPARE(edits.size(), 3);

        QTest::keyClicks(committed, QStringLiteral("12"));
        // Typing alone commits nothing; the Return key below does. Code that waits for a commit
        // therefore never sees the half-typed "1".
        QCOMPARE(commits, 0);
        QTest::keyClick(committed, Qt::Key_Return);
        QCOMPARE(commits, 1);
        showFieldText(committed, QStringLiteral("34"));
        QCOMPARE(commits, 1);
        setByAssistiveTechnology(committed, QStringLiteral("56"));
        // No Return follows a replacement by an assistive technology, so the replacement itself
        // counts as the commit. The count goes from 1 to 2 here, while the program's own write
        // just before left it at 1.
        QCOMPARE(commits, 2);
    }

    // A pop-up is named by its label, its title being its value, and a
    // plain top-level widget is a window named by its title.
    void accessibleNamesAndRoles() {
        Column column(300);
        auto* row = column.add(new QWidget);
        auto* rowLayout = new QHBoxLayout(row);
        auto* label = new QLabel(QStringLiteral("Dithering"));
        auto* popup = new StretchPopup;
        // The popup has no accessible name of its own at this point, so its name must come from
        // the label whose buddy it is.
        label->setBuddy(popup);
        rowLayout->addWidget(label);
        rowLayout->addWidget(popup);
        popup->present(QStringLiteral("Floyd–Steinberg"), {QStringLiteral("None"), QStringLiteral("Floyd–Steinberg")});
        column.window.setWindowTitle(QStringLiteral("Settings"));
        column.show();
        QAccessibleInterface* a = QAccessible::queryAccessibleInterface(popup);
        QCOMPARE(a->role(), QAccessible::ComboBox);
        QCOMPARE(a->text(QAccessible::Name), QStringLiteral("Dithering"));
        QCOMPARE(a->text(QAccessible::Value), QStringLiteral("Floyd–Steinberg"));
        popup->setAccessibleName(QStringLiteral("Dither"));
        // A name set on the widget itself wins over the label. The interface fetched earlier gives
        // the new name, so it reads the name when asked and doesn't keep the old one.
        QCOMPARE(a->text(QAccessible::Name), QStringLiteral("Dither"));
        QCOMPARE(a->childCount(), 1);
        QCOMPARE(a->child(0)->role(), QAccessible::List);
        // Its value is also the selected item of its closed list, where a
        // screen reader reads it, and follows a choice made with the keys.
        const auto selectedItem = [a] {
            // Walks the items of the list and returns the name of the first one marked selected.
            // If none is marked the result is an empty string, so a lost selection fails the
            // comparison below instead of passing unnoticed.
            QAccessibleInterface* list = a->child(0);
            for (int i = 0; i < list->childCount(); ++i)
                if (QAccessibleInterface* item = list->child(i); item && item->state().selected)
                    return item->text(QAccessible::Name);
            return QString();
        };
        QCOMPARE(selectedItem(), QStringLiteral("Floyd–Steinberg"));
        popup->setFocus();
        // An arrow key on the closed popup changes its value at once. Up goes from index 1 to
        // index 0, "None", without opening the list.
        QTest::keyClick(popup, Qt::Key_Up);
        QCOMPARE(popup->currentText(), QStringLiteral("None"));
        QCOMPARE(selectedItem(), QStringLiteral("None"));
        // Set by the program with its signals held back, as present() does.
        {
            // While the blocker lives, the popup sends no signal about its new index. The list
            // must still show the right item afterwards, so its selected state can't depend on
            // having heard of the change.
            const QSignalBlocker quiet(popup);
            popup->setCurrentIndex(1);
        }
        QCOMPARE(selectedItem(), QStringLiteral("Floyd–Steinberg"));
        // Opens the list through the accessible action instead of a click. The view is awaited
        // because it may take a moment to appear, and only then is the expanded state read.
        a->actionInterface()->doAction(QAccessibleActionInterface::showMenuAction());
        QTRY_VERIFY(popup->view()->isVisible());
        QVERIFY(a->state().expanded);
        // An open popup takes the keyboard and the mouse for itself, so it is closed before the
        // test goes on.
        popup->hidePopup();

        // Tool buttons that are one choice are radio buttons, also when
        // they were named (which makes their interface) before they were
        // made checkable and grouped; a lone checkable one is a check box.
        auto* choices = column.add(new QWidget);
        auto* choiceLayout = new QHBoxLayout(choices);
        auto* group = new QButtonGroup(choices);
        std::vector<QToolButton*> ways;
        for (const char* name : {"Portrait", "Landscape"}) {
            auto* b = new QToolButton;
            b->setAccessibleName(QString::fromLatin1(name));
            // The query makes the interface while the button is neither checkable nor in a group.
            // The role checked below must therefore be worked out when it is asked for, since one
            // fixed here would not be that of a radio button.
            QVERIFY(QAccessible::queryAccessibleInterface(b));
            b->setCheckable(true);
            group->addButton(b);
            choiceLayout->addWidget(b);
            ways.push_back(b);
        }
        auto* lone = new QToolButton;
        lone->setCheckable(true);
        // This button has no text and no accessible name, so the name "Pin" expected below can
        // come only from the tool tip.
        lone->setToolTip(QStringLiteral("Pin"));
        choiceLayout->addWidget(lone);
        ways[0]->setChecked(true);
        QAccessibleInterface* landscape = QAccessible::queryAccessibleInterface(ways[1]);
        QCOMPARE(QAccessible::queryAccessibleInterface(ways[0])->role(), QAccessible::RadioButton);
        QCOMPARE(landscape->role(), QAccessible::RadioButton);
        QVERIFY(QAccessible::queryAccessibleInterface(ways[0])->state().checked);
        QVERIFY(!landscape->state().checked);
        // The toggle action works like a press. Because the group is exclusive by Qt's default,
        // checking Landscape unchecks Portrait, and both changes are read from the buttons
        // themselves.
        landscape->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
        QVERIFY(ways[1]->isChecked());
        QVERIFY(!ways[0]->isChecked());
        QCOMPARE(QAccessible::queryAccessibleInterface(lone)->role(), QAccessible::CheckBox);
        QCOMPARE(QAccessible::queryAccessibleInterface(lone)->text(QAccessible::Name), QStringLiteral("Pin"));

        QAccessibleInterface* window = QAccessible::queryAccessibleInterface(&column.window);
        QCOMPARE(window->role(), QAccessible::Window);
        QCOMPARE(window->text(QAccessible::Name), QStringLiteral("Settings"));
    }

    void iconBadgeNumbers() {
        // The symbol is 0.48 of the badge's side and the corner radius 0.26 of it. For 46 that
        // makes 22.08 and 11.96, for 34 it makes 16.32 and 8.84. QCOMPARE allows for rounding when
        // it compares floating-point numbers.
        QCOMPARE(IconBadge::symbolSize(46), 22.08);
        QCOMPARE(IconBadge::cornerRadius(46), 11.96);
        QCOMPARE(IconBadge::symbolSize(34), 16.32);
        QCOMPARE(IconBadge::cornerRadius(34), 8.84);
        IconBadge badge(QStringLiteral("printer.fill"), 46, ViewColour::blue);
        QCOMPARE(badge.size(), QSize(46, 46));
        QVERIFY(QAccessible::queryAccessibleInterface(&badge)->state().invisible);
        QVERIFY(QAccessible::queryAccessibleInterface(&badge)->text(QAccessible::Name).isEmpty());
    }

    void iconBadgeLooks() {
        // Unfilled: the tint at 14 % on the square, the symbol in the tint;
        // filled: the square in the tint, the symbol white.
        QWidget host;
        auto* layout = new QHBoxLayout(&host);
        auto* pale = new IconBadge(QStringLiteral("printer.fill"), 60, ViewColour::red, false);
        auto* full = new IconBadge(QStringLiteral("printer.fill"), 60, ViewColour::red, true);
        layout->addWidget(pale);
        layout->addWidget(full);
        host.show();
        QVERIFY(QTest::qWaitForWindowExposed(&host));
        // The expected colours are resolved against the palette of the host and not written down
        // as numbers, so the test holds whatever palette the application starts with.
        const QColor red = ViewColour(ViewColour::red).resolve(host.palette());
        const QColor window = host.palette().color(QPalette::Window);
        QImage a = image(pale), b = image(full);
        // Just inside the top edge, away from the rounded corners and the symbol.
        QVERIFY(near(a.pixelColor(30, 3), over(red, 0.14, window), 4));
        // Halfway down the left edge the gradient is the tint itself.
        QVERIFY(near(b.pixelColor(3, 30), red, 40));
        // The tolerance of 40 is wide, so this also makes sure that the pixel is not simply the
        // bare window colour.
        QVERIFY(!near(b.pixelColor(3, 30), window, 40));
        // The corner lies outside the rounded square.
        QVERIFY(near(a.pixelColor(0, 0), window, 4));
        // Counts pixels in the middle 30 by 30 square. At a side of 60 the symbol is 28.8 wide
        // and, when centred, reaches from about 15.6 to 44.4, which is inside it. The loop reads
        // 900 pixels and asks for more than 40, enough to show that a symbol is drawn without
        // tying the test to its exact shape.
        int tinted = 0, white = 0;
        for (int y = 15; y < 45; ++y)
            for (int x = 15; x < 45; ++x) {
                tinted += near(a.pixelColor(x, y), red, 30);
                white += near(b.pixelColor(x, y), Qt::white, 30);
            }
        QVERIFY2(tinted > 40, qPrintable(QString::number(tinted)));
        QVERIFY2(white > 40, qPrintable(QString::number(white)));
    }

    // A symbol on a button is as large and as centred at 150 % and 200 % as
    // at 100 %: its ink fills about the same share of the pixmap Qt asks
    // for at the screen's ratio, around the pixmap's middle.
    void symbolIconAtEveryScale_data() {
        // The name and the type of the column must be the same as in the QFETCH of the test
        // function, or the value can't be fetched.
        QTest::addColumn<qreal>("scale");
        QTest::newRow("100 %") << 1.0;
        QTest::newRow("150 %") << 1.5;
        QTest::newRow("200 %") << 2.0;
    }
    void symbolIconAtEveryScale() {
        QFETCH(qreal, scale);
        // The size is given in logical pixels and the scale as the device pixel ratio. At 1.5 a
        // request for 16 by 16 stands for 24 by 24 real pixels, so all the limits below are
        // multiplied by the scale.
        const QPixmap pixmap = symbolIcon(QStringLiteral("trash"), 14, ViewColour::text).pixmap(QSize(16, 16), scale);
        QCOMPARE(pixmap.devicePixelRatio(), scale);
        const QImage shown = pixmap.toImage().convertToFormat(QImage::Format_ARGB32);
        // Starts as an empty rectangle and grows by union with each pixel whose alpha is above 64
        // of 255, which leaves out faint edges. The result is the bounding box of the ink, and it
        // stays empty if nothing was drawn.
        QRect ink;
        for (int y = 0; y < shown.height(); ++y)
            for (int x = 0; x < shown.width(); ++x)
                if (qAlpha(shown.pixel(x, y)) > 64) ink |= QRect(x, y, 1, 1);
        QVERIFY(!ink.isEmpty());
        const QString where = QDebug::toString(ink) + QStringLiteral(" in ") + QDebug::toString(shown.size());
        // At 200 % the ink must be at least 18 pixels high, and its centre may be at most 4 pixels
        // from the middle. A symbol drawn for 100 % and placed in the larger pixmap would be too
        // small or off centre.
        QVERIFY2(ink.height() >= 9 * scale, qPrintable(where));
        QVERIFY2(std::abs(ink.center().x() - shown.width() / 2) <= 2 * scale, qPrintable(where));
        QVERIFY2(std::abs(ink.center().y() - shown.height() / 2) <= 2 * scale, qPrintable(where));
    }

    void panelHeaderAndCaption() {
        PanelHeader header(QStringLiteral("list.bullet.rectangle"), QStringLiteral("<b>Jobs</b>"));
        header.show();
        QVERIFY(!header.subtitleLabel()->isVisible());
        // The title holds markup on purpose. With the plain text format it shows as typed, while a
        // QLabel left to decide for itself would take it for rich text.
        QCOMPARE(header.titleLabel()->textFormat(), Qt::PlainText);
        QVERIFY(header.titleLabel()->font().bold());
        // No size was given to the header, so 46 is the size it chooses for its badge.
        QCOMPARE(header.badge()->badgeSize(), 46.0);
        QVERIFY(header.badge()->filled());
        header.setSubtitle(QStringLiteral("Two lines"));
        QVERIFY(header.subtitleLabel()->isVisible());
        // Centred against the badge in either form.
        header.setSubtitle(std::nullopt);
        // Taking the subtitle away changes the height the header wants. The header is resized to
        // its new hint and the events are run, so the geometry read below belongs to the new
        // layout and not to the one with two lines.
        header.resize(400, header.sizeHint().height());
        QApplication::processEvents();
        const QRect t = header.titleLabel()->geometry(), b = header.badge()->geometry();
        QVERIFY(std::abs(t.center().y() - b.center().y()) <= 2);

        // Capitals are a display transform: the text keeps its case and
        // draws as the upper-cased text does.
        CaptionLabel mixed(QStringLiteral("Mixed Case")), upper(QStringLiteral("MIXED CASE"));
        QCOMPARE(mixed.text(), QStringLiteral("Mixed Case"));
        QCOMPARE(mixed.accessibleName(), QStringLiteral("Mixed Case"));
        QVERIFY(mixed.font().bold());
        mixed.resize(200, 30);
        upper.resize(200, 30);
        // Both labels have the same size, so equal images mean that the same capitals are drawn in
        // the same place, while text() and the accessible name above keep the mixed case.
        QCOMPARE(image(&mixed), image(&upper));
    }

    void listBarButton() {
        int clicks = 0;
        ListBarButton button(QStringLiteral("plus"), QStringLiteral("Add a Printer"), [&] { ++clicks; });
        QCOMPARE(button.toolTip(), QStringLiteral("Add a Printer"));
        QCOMPARE(button.accessibleName(), QStringLiteral("Add a Printer"));
        QVERIFY(button.text().isEmpty() || button.toolButtonStyle() == Qt::ToolButtonIconOnly);
        // An icon of 4 by 4 is smaller than the least size allowed, so a hint of 16 or more can
        // come only from the button's own lower limit. The minimum hint is held to the same limit,
        // so a tight layout can't squeeze the button below it.
        button.setIconSize(QSize(4, 4));
        QVERIFY(button.sizeHint().width() >= 16 && button.sizeHint().height() >= 16);
        QVERIFY(button.minimumSizeHint().width() >= 16 && button.minimumSizeHint().height() >= 16);
        button.show();
        QTest::mouseClick(&button, Qt::LeftButton);
        QCOMPARE(clicks, 1);
        // Markup in a title stays text.
        button.setTitle(QStringLiteral("<b>x</b>"));
        // Qt shows a tool tip as rich text when it looks like markup, so the title must be escaped
        // before it becomes one. A plain title such as "Add a Printer" passes unchanged.
        QVERIFY(button.toolTip().contains(QStringLiteral("&lt;b&gt;")));
    }

    void cardSurfaceLooks() {
        QWidget host;
        auto* layout = new QHBoxLayout(&host);
        auto* plain = new CardSurface(12, 14, false);
        auto* chosen = new CardSurface(12, 14, true);
        for (auto* c : {plain, chosen}) {
            // The fixed size of 80 by 60 makes the sample points known: x = 40 is the middle of
            // the width, y = 0 the top edge and (40, 30) the centre, away from the corners and the
            // outline.
            c->setFixedSize(80, 60);
            layout->addWidget(c);
        }
        host.show();
        QVERIFY(QTest::qWaitForWindowExposed(&host));
        const QColor accent = host.palette().color(QPalette::Highlight);
        const QColor window = host.palette().color(QPalette::Window);
        // The outline on the middle of the top edge; the fill in the centre.
        QVERIFY(near(image(chosen).pixelColor(40, 0), accent, 30));
        // The second row of pixels has the accent too, so the outline of a chosen surface is at
        // least two pixels thick.
        QVERIFY(near(image(chosen).pixelColor(40, 1), accent, 30));
        QVERIFY(!near(image(plain).pixelColor(40, 0), accent, 30));
        QVERIFY(near(image(chosen).pixelColor(40, 30), over(accent, 0.10, window), 4));
        QVERIFY(near(image(plain).pixelColor(40, 30), over(secondaryColour(host.palette()), 0.06, window), 4));
        // The second constructor argument comes back as the margin on all four sides, so what is
        // laid out inside the surface keeps 14 pixels from its edge.
        QCOMPARE(plain->contentsMargins(), QMargins(14, 14, 14, 14));
    }

    void choiceCardSelection() {
        Column column(360);
        bool chosen = false;
        // Both pointers are declared before either card exists because the first card's action
        // refers to both. It holds them by reference and runs only on a click, when both have been
        // set.
        ChoiceCard* card = nullptr;
        ChoiceCard* other = nullptr;
        card = column.add(new ChoiceCard(QStringLiteral("cable.connector"), QStringLiteral("USB"), std::nullopt, false,
                                         [&] {
                                             chosen = true;
                                             card->setSelected(true);
                                             other->setSelected(false);
                                         }));
        other = column.add(new ChoiceCard(QStringLiteral("network"), QStringLiteral("Network"),
                                          QStringLiteral("A printer on the network"), true, {}));
        column.show();
        QCOMPARE(card->width(), 360);
        QVERIFY(!card->subtitleLabel()->isVisible());
        QVERIFY(other->subtitleLabel()->isVisible());
        QCOMPARE(card->accessibleName(), QStringLiteral("USB"));
        QCOMPARE(other->accessibleDescription(), QStringLiteral("A printer on the network"));
        // Without a subtitle the title is centred against the badge.
        QVERIFY(std::abs(card->titleLabel()->geometry().center().y() - card->iconBadge()->geometry().center().y()) <= 2);
        QVERIFY(!card->checkmark()->isVisible());
        QVERIFY(other->checkmark()->isVisible());
        QVERIFY(!accessiblyChecked(card));
        QVERIFY(accessiblyChecked(other));

        // A click runs the action; what it changes blends over 0.15 s.
        QTest::mouseClick(card, Qt::LeftButton, {}, QPoint(card->width() / 2, card->height() / 2));
        QVERIFY(chosen);
        QVERIFY(card->selected());
        // These two must be read straight after the click, before any events run. The blend has
        // only begun, with one card on its way from 0 to 1 and the other from 1 to 0. The two
        // waits below then let it finish.
        QVERIFY(card->selectionProgress() < 1.0);
        QVERIFY(other->selectionProgress() > 0.0);
        QTRY_COMPARE(card->selectionProgress(), 1.0);
        QTRY_COMPARE(other->selectionProgress(), 0.0);
        QVERIFY(card->checkmark()->isVisible());
        QVERIFY(!other->checkmark()->isVisible());
        QVERIFY(accessiblyChecked(card));

        // A click whose action selects nothing leaves the card as it was,
        // and a change from outside shows at once.
        QTest::mouseClick(other, Qt::LeftButton, {}, QPoint(10, other->height() / 2));
        // This card was created with an empty action, so the click has nothing to run and the card
        // doesn't select itself.
        QVERIFY(!other->selected());
        other->setSelected(true);
        // The same setSelected() that blends when an action calls it during a click jumps straight
        // to the end when called from anywhere else. A value restored by the program therefore
        // appears without an animation.
        QCOMPARE(other->selectionProgress(), 1.0);
        // The corners outside the rounded rectangle are no click target.
        chosen = false;
        // Clears the selection and the flag, so that the corner click and then the toggle action
        // below start from a known state and any run of the action shows.
        card->setSelected(false);
        QTest::mouseClick(card, Qt::LeftButton, {}, QPoint(1, 1));
        QVERIFY(!chosen);

        // A screen reader's toggle action is a click: the action runs once
        // and the card shows what the action chose.
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(card);
        QVERIFY(accessible && accessible->actionInterface());
        QVERIFY(accessible->actionInterface()->actionNames().contains(QAccessibleActionInterface::toggleAction()));
        accessible->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
        QVERIFY(chosen);
        QVERIFY(card->selected());
        QVERIFY(accessiblyChecked(card));
        int runs = 0;
        // The new action only counts. The card was cleared a moment ago by the other card's
        // action, and it must stay so: the toggle action runs the card's action once and never
        // flips the selection by itself.
        other->setAction([&] { ++runs; });
        QAccessible::queryAccessibleInterface(other)->actionInterface()->doAction(
            QAccessibleActionInterface::toggleAction());
        QCOMPARE(runs, 1);
        QVERIFY(!other->selected());
        QVERIFY(!accessiblyChecked(other));
    }

    void tileForms_data() {
        QTest::addColumn<bool>("compact");
        QTest::addColumn<int>("leastHeight");
        // The least height is that of the content plus the inset above and below: 62 + 16 = 78 for
        // the regular form, 24 + 12 = 36 for the compact one. The test compares with >=, so a
        // larger font may make a tile higher.
        QTest::newRow("regular") << false << 62 + 2 * 8;
        QTest::newRow("compact") << true << 24 + 2 * 6;
    }
    void tileForms() {
        QFETCH(bool, compact);
        QFETCH(int, leastHeight);
        Column column(300);
        int clicks = 0;
        auto* tile = column.add(new TileChoice(QStringLiteral("cable.connector"), QStringLiteral("USB"), false, compact,
                                               [&] { ++clicks; }));
        column.show();
        QVERIFY(tile->height() >= leastHeight);
        QVERIFY(tile->minimumSizeHint().height() >= leastHeight);
        QCOMPARE(tile->width(), 300);
        QCOMPARE(tile->cornerRadius(), compact ? 8.0 : 12.0);
        QCOMPARE(tile->inset(), compact ? 6 : 8);
        QTest::mouseClick(tile, Qt::LeftButton);
        QCOMPARE(clicks, 1);
        // The click ran the action once, yet the tile is unselected, because selection is left to
        // whoever sets the action.
        QVERIFY(!tile->selected());
        QCOMPARE(tile->symbol()->colour(), ViewColour(ViewColour::secondary));
        tile->setSelected(true);
        // The colour of the symbol changes together with the selection, from secondary to accent,
        // with no extra call.
        QCOMPARE(tile->symbol()->colour(), ViewColour(ViewColour::accent));
        QVERIFY(accessiblyChecked(tile));
    }

    void tileTitlesOnOneLine() {
        const QString longTitle = QStringLiteral("Internet Printing Protocol over a long road");
        TileChoice compact(QStringLiteral("network"), longTitle, false, true, {});
        TileChoice regular(QStringLiteral("network"), longTitle, false, false, {});
        // The compact title keeps its natural width; the regular one shortens.
        QVERIFY(compact.minimumSizeHint().width() >= QFontMetrics(compact.font()).horizontalAdvance(longTitle) * 0.8);
        // 90 pixels are far too few for this title. The tile is shown and its events are run so
        // that it is laid out at this width before the shortened title is read.
        regular.resize(90, regular.sizeHint().height());
        regular.show();
        QApplication::processEvents();
        QVERIFY(regular.displayedTitle() != longTitle);
        QVERIFY(regular.displayedTitle().endsWith(QChar(0x2026)));
        // Only the drawn title is cut, at its end and with an ellipsis. The accessible name keeps
        // the whole title, so a screen reader doesn't lose the part that had no room.
        QCOMPARE(regular.accessibleName(), longTitle);
    }

    void cardGroupHeaders_data() {
        QTest::addColumn<bool>("title");
        QTest::addColumn<bool>("icon");
        QTest::addColumn<bool>("footer");
        QTest::newRow("neither") << false << false << false;
        QTest::newRow("icon only") << false << true << true;
        QTest::newRow("title only") << true << false << false;
        QTest::newRow("both") << true << true << true;
    }
    void cardGroupHeaders() {
        QFETCH(bool, title);
        QFETCH(bool, icon);
        QFETCH(bool, footer);
        // Each part is an optional, and a missing one is nullopt and not an empty string. The rows
        // of the table cover all four combinations of title and icon.
        CardGroup group(title ? std::optional(QStringLiteral("Sharing")) : std::nullopt,
                        icon ? std::optional(QStringLiteral("network")) : std::nullopt,
                        footer ? std::optional(QStringLiteral("A note under the card")) : std::nullopt);
        auto* row = new CardValueRow(QStringLiteral("Serial"), QStringLiteral("X1"));
        // The row is created on the heap and handed over here. Its parent becomes the card inside
        // the group and not the group itself, so it is deleted along with the card.
        group.addRow(row);
        group.show();
        // isVisible() is true only when the parents are shown as well, so these checks have to
        // come after group.show(). The header appears if it has either part, and each part only if
        // it was given.
        QCOMPARE(group.header()->isVisible(), title || icon);
        QCOMPARE(group.headerSymbol()->isVisible(), icon);
        QCOMPARE(group.headerCaption()->isVisible(), title);
        QCOMPARE(group.footerLabel()->isVisible(), footer);
        QCOMPARE(row->parentWidget(), group.card());
        QCOMPARE(group.card()->contentsMargins(), QMargins(14, 14, 14, 14));
        // With neither title nor icon the hidden header leaves no gap, and the card begins at the
        // very top of the group.
        if (!(title || icon)) QCOMPARE(group.card()->y(), 0);
    }

    void toggleRow() {
        Column column(260);
        auto* row = column.add(new CardToggleRow(
            QStringLiteral("Share this printer"),
            QStringLiteral("Other computers on the network can print to it, and it appears in their lists of "
                           "printers as it does here."),
            false));
        column.show();
        // The spy must exist before the click, since it records only the signals sent after it was
        // made.
        QSignalSpy toggled(row, &CardToggleRow::toggled);
        QTest::mouseClick(row->toggle(), Qt::LeftButton);
        QCOMPARE(toggled.count(), 1);
        QCOMPARE(toggled.at(0).at(0).toBool(), true);
        QVERIFY(row->isOn());
        row->setOn(false);
        // Still one signal, the one from the click. setOn() changes the switch silently, so a
        // caller can show a stored value without having it reported back as the user's change.
        QCOMPARE(toggled.count(), 1);
        QCOMPARE(row->toggle()->accessibleName(), QStringLiteral("Share this printer"));
        QVERIFY(row->toggle()->accessibleDescription().startsWith(QStringLiteral("Other computers")));
        // The subtitle wraps; the switch stays level with the title.
        QVERIFY(row->subtitleLabel()->height() > 2 * row->subtitleLabel()->fontMetrics().height());
        QVERIFY(std::abs(row->toggle()->y() - row->titleLabel()->y()) <= 4);
    }

    void valueRow() {
        Column column(220);
        auto* row = column.add(new CardValueRow(
            QStringLiteral("Address"), QStringLiteral("usb://Brevanto/LP-420?serial=0123456789ABCDEF&location=1234")));
        column.show();
        QLabel* value = row->valueLabel();
        QVERIFY(value->wordWrap());
        QVERIFY(value->alignment() & Qt::AlignRight);
        QVERIFY(value->textInteractionFlags() & Qt::TextSelectableByMouse);
        QCOMPARE(value->textFormat(), Qt::PlainText);
        // The row is announced as one phrase, the title and the value joined by a comma and a
        // space.
        QCOMPARE(row->accessibleName(),
                 QStringLiteral("Address, usb://Brevanto/LP-420?serial=0123456789ABCDEF&location=1234"));
    }

    void popupItemIdentity() {
        StretchPopup popup;
        QSignalSpy chosen(&popup, &StretchPopup::selectionChosen);
        const QStringList titles{QStringLiteral("Small"), QStringLiteral("Medium"), QStringLiteral("Large")};
        popup.present(QStringLiteral("Medium"), titles);
        QCOMPARE(popup.options(), titles);
        QCOMPARE(popup.selection(), QStringLiteral("Medium"));
        // The same titles keep the same items (a mark on an item stays) ...
        popup.setItemData(0, 42, Qt::UserRole);
        popup.present(QStringLiteral("Large"), titles);
        QCOMPARE(popup.itemData(0, Qt::UserRole).toInt(), 42);
        QCOMPARE(popup.selection(), QStringLiteral("Large"));
        // ... the same titles in another order are new items.
        const QStringList reordered{QStringLiteral("Large"), QStringLiteral("Small"), QStringLiteral("Medium")};
        popup.present(QStringLiteral("Large"), reordered);
        QCOMPARE(popup.options(), reordered);
        // "Small" was item 0 with the mark and is item 1 in the new order. The invalid value there
        // shows that the items were replaced and not just moved.
        QVERIFY(!popup.itemData(1, Qt::UserRole).isValid());
        // A selection from outside, or one no item has, never writes back.
        popup.present(QStringLiteral("Small"), reordered);
        popup.present(QStringLiteral("Huge"), reordered);
        QCOMPARE(popup.currentIndex(), -1);
        // None of the calls to present() so far has sent selectionChosen, not even the one that
        // ended with no current item.
        QCOMPARE(chosen.count(), 0);
        // The user's choice does.
        popup.present(QStringLiteral("Small"), reordered);
        // Stands in for the user picking an item. The signal carries index 2, "Medium" in the new
        // order, while "Small" was the last selection shown, so the title reported must come from
        // the index in the signal and not from the current item.
        Q_EMIT popup.activated(2);
        QCOMPARE(chosen.count(), 1);
        QCOMPARE(chosen.at(0).at(0).toString(), QStringLiteral("Medium"));
        popup.present({}, {});
        QCOMPARE(popup.count(), 0);
        QCOMPARE(popup.selection(), QString());
    }

    // Titles are often names from files, printers or the network (sizes,
    // devices, e-mail accounts, colour profiles): each item shows its title
    // on one line in its own direction, while the caller gets the title as
    // it gave it.
    void popupItemsShowTheirTitlesAsShownText() {
        // The first strong isolate and the pop directional isolate from Unicode. Put around a
        // title, they keep its direction from affecting the text beside it.
        const QString fsi(QChar(0x2068)), pdi(QChar(0x2069));
        struct Case {
            QString title, shown;
        };
        // A direction override, a lone surrogate and the control character 0x9F are shown as
        // U+FFFD. Carriage return, line feed and tab each become one space, so "\r\n" gives two.
        // NUL, escape and delete become their visible control pictures. A right-to-left title is
        // wrapped in the isolates, and the plain one with an ampersand stays as it is.
        const Case cases[] = {
            {QString::fromUtf8("Dock \u202Etxt.exe"), QString::fromUtf8("Dock \uFFFDtxt.exe")},
            {QStringLiteral("two\r\nlines\tx"), QStringLiteral("two  lines x")},
            {QStringLiteral("nul") + QChar(0) + QStringLiteral("\x1B\x7F") + QChar(0x9F), QString::fromUtf8("nul\u2400\u241B\u2421\uFFFD")},
            {QStringLiteral("lone ") + QChar(0xDC00), QString::fromUtf8("lone \uFFFD")},
            {QString::fromUtf8("\u0645\u0643\u062A\u0628 2"), fsi + QString::fromUtf8("\u0645\u0643\u062A\u0628 2") + pdi},
            {QStringLiteral("A & B"), QStringLiteral("A & B")},
        };
        QStringList titles;
        for (const Case& c : cases) titles << c.title;
        StretchPopup popup;
        QSignalSpy chosen(&popup, &StretchPopup::selectionChosen);
        popup.present(cases[0].title, titles);
        QCOMPARE(popup.count(), int(std::size(cases)));
        // The item text is the cleaned form, while options() and selection() below return the
        // titles exactly as they were given.
        for (int i = 0; i < popup.count(); ++i) QCOMPARE(popup.itemText(i), cases[i].shown);
        QCOMPARE(popup.options(), titles);
        QCOMPARE(popup.currentIndex(), 0);
        QCOMPARE(popup.selection(), cases[0].title);
        popup.present(cases[4].title, titles);
        // Case 4 is shown inside isolates, so its item text differs from its title. Its index is
        // found all the same, because the search uses the given titles.
        QCOMPARE(popup.currentIndex(), 4);
        Q_EMIT popup.activated(1);
        QCOMPARE(chosen.count(), 1);
        // The user's choice is reported with the original line break and tab, so the caller can
        // compare it with its own data.
        QCOMPARE(chosen.at(0).at(0).toString(), cases[1].title);
        // A title as shown is no title: nothing is selected by it.
        popup.present(cases[0].shown, titles);
        QCOMPARE(popup.currentIndex(), -1);
    }

    void popupFillsItsWidth() {
        Column column(400);
        auto* popup = column.add(new StretchPopup);
        popup->present(QStringLiteral("A"), {QStringLiteral("A"), QStringLiteral("B")});
        column.show();
        QCOMPARE(popup->width(), 400);
        // The popup grows to the width of the column but keeps its own height.
        QCOMPARE(popup->height(), popup->sizeHint().height());
        // Offered no width of its own, it keeps its intrinsic size.
        Column other(400);
        auto* alone = new StretchPopup;
        // Goes to the layout directly because add() passes no alignment. With one, the layout
        // gives a widget its hinted size instead of stretching it over the cell.
        other.layout->addWidget(alone, 0, Qt::AlignLeft);
        alone->present(QStringLiteral("A"), {QStringLiteral("A"), QStringLiteral("B")});
        other.show();
        QCOMPARE(alone->size(), alone->sizeHint());
        QVERIFY(alone->width() < 400);
    }

    void elidedLabel() {
        ElidedLabel label(QStringLiteral("Shipping label for order 12345 from the web shop"), Qt::ElideMiddle);
        label.resize(120, label.sizeHint().height());
        const QString shown = label.displayedText();
        QVERIFY(shown.contains(QChar(0x2026)));
        QVERIFY(shown.startsWith(QStringLiteral("Sh")));
        // Eliding in the middle keeps both ends, here "Sh" from "Shipping" and "op" from "shop".
        // The label is never shown, so the shortened text must be available from its size alone.
        QVERIFY(shown.endsWith(QStringLiteral("op")));
        QCOMPARE(label.accessibleName(), label.text());
    }

    void gallery_data() {
        QTest::addColumn<bool>("dark");
        QTest::newRow("light") << false;
        QTest::newRow("dark") << true;
    }
    void gallery() {
        QFETCH(bool, dark);
        QWidget window;
        // Child widgets take their palette from the window, so setting it once here darkens all
        // the pieces added below.
        if (dark) window.setPalette(AppAppearance::darkPalette());
        window.setAutoFillBackground(true);
        auto* grid = new QHBoxLayout(&window);
        grid->setContentsMargins(20, 20, 20, 20);
        grid->setSpacing(24);
        auto* left = new QVBoxLayout;
        left->setSpacing(14);
        auto* right = new QVBoxLayout;
        right->setSpacing(14);
        // Equal stretch shares the width evenly where the contents allow it: of 900 pixels, 40 go
        // to the margins and 24 to the spacing, which leaves 418 for each column.
        grid->addLayout(left, 1);
        grid->addLayout(right, 1);

        left->addWidget(new PanelHeader(QStringLiteral("list.bullet.rectangle"), QStringLiteral("Jobs"),
                                        QStringLiteral("Jobs sent to your printers appear here.")));
        left->addWidget(new PanelHeader(QStringLiteral("printer.fill"), QStringLiteral("Header without subtitle"),
                                        std::nullopt, ViewColour::orange));
        auto* badges = new QHBoxLayout;
        // The entries of a braced list must all have one type, so each tuple holds a character
        // pointer, a colour name and a flag in that order.
        for (auto [symbol, colour, filled] :
             {std::tuple{"printer.fill", ViewColour::blue, false}, std::tuple{"clock.fill", ViewColour::orange, false},
              std::tuple{"exclamationmark.triangle.fill", ViewColour::red, false},
              std::tuple{"checkmark.circle.fill", ViewColour::green, true},
              std::tuple{"printer.fill", ViewColour::accent, true}})
            badges->addWidget(new IconBadge(QString::fromLatin1(symbol), 38, colour, filled));
        badges->addStretch(1);
        left->addLayout(badges);
        auto* cards = new QVBoxLayout;
        ChoiceCard* a = nullptr;
        ChoiceCard* b = nullptr;
        // The cards and tiles of the gallery have empty actions, since nothing is clicked here and
        // their selected state is set when they are created.
        a = new ChoiceCard(QStringLiteral("cable.connector"), QStringLiteral("USB printer"),
                           QStringLiteral("Plugged into this computer"), true, {});
        b = new ChoiceCard(QStringLiteral("network"), QStringLiteral("Network printer"), std::nullopt, false, {});
        cards->addWidget(a);
        cards->addWidget(b);
        left->addLayout(cards);
        auto* tiles = new QHBoxLayout;
        tiles->addWidget(new TileChoice(QStringLiteral("cable.connector"), QStringLiteral("USB"), true, false, {}));
        tiles->addWidget(new TileChoice(QStringLiteral("network"), QStringLiteral("Network"), false, false, {}));
        tiles->addWidget(new TileChoice(QStringLiteral("doc.fill"), QStringLiteral("PDF"), false, false, {}));
        left->addLayout(tiles);
        auto* compactTiles = new QHBoxLayout;
        compactTiles->addWidget(new TileChoice(QStringLiteral("barcode"), QStringLiteral("ZPL"), true, true, {}));
        compactTiles->addWidget(new TileChoice(QStringLiteral("barcode"), QStringLiteral("ESC/Label"), false, true, {}));
        left->addLayout(compactTiles);
        left->addStretch(1);

        auto* group = new CardGroup(QStringLiteral("Sharing"), QStringLiteral("network"),
                                    QStringLiteral("Other computers see the printer over Bonjour."));
        group->addRow(new CardToggleRow(QStringLiteral("Share this printer"),
                                        QStringLiteral("Advertise it to the other computers on the network."), true));
        group->addRow(new CardToggleRow(QStringLiteral("AirPrint"), std::nullopt, false));
        right->addWidget(group);
        auto* values = new CardGroup(QStringLiteral("Device"));
        values->addRow(new CardValueRow(QStringLiteral("Serial number"), QStringLiteral("0123456789ABCDEF")));
        values->addRow(new CardValueRow(QStringLiteral("Address"),
                                        QStringLiteral("usb://Brevanto/LP-420?serial=0123456789ABCDEF&location=1")));
        right->addWidget(values);
        auto* popup = new StretchPopup;
        popup->present(QStringLiteral("4 × 6 in"), {QStringLiteral("2 × 1 in"), QStringLiteral("4 × 6 in")});
        right->addWidget(new CaptionLabel(QStringLiteral("Paper size")));
        right->addWidget(popup);
        auto* bar = new QHBoxLayout;
        bar->addWidget(new ListBarButton(QStringLiteral("gearshape"), QStringLiteral("Settings"), {}));
        bar->addStretch(1);
        bar->addWidget(new ListBarButton(QStringLiteral("plus"), QStringLiteral("Add"), {}));
        right->addLayout(bar);
        // The stretch at the foot of a column takes up the spare height, so the pieces keep their
        // natural heights at the top.
        right->addStretch(1);

        window.resize(900, 620);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // Each palette has a picture name of its own, so the dark run doesn't write over the light
        // one.
        QVERIFY(test::screenshot(&window, dark ? QStringLiteral("view-pieces-dark") : QStringLiteral("view-pieces")));
    }
};

// Supplies main(), which creates the QApplication that widgets need and then runs the test
// functions. The class is defined in a source file and not in a header, so the moc output has to
// be included after it.
QTEST_MAIN(ViewPiecesTest)
#include "tst_ViewPieces.moc"
