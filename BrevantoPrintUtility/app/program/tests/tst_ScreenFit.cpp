// Every window and sheet fits the screen it opens on (the main window with its
// printers and its jobs, the page of every kind of printer, About, Help,
// Settings on each tab and with the mail account's form, the setup
// assistant on each step, the symbol picker, the command sheet, the delete
// and quit confirmations, and the printer page's sheets: sizes, preview,
// icon editor, extractions and their assistant, actions with the action form
// and the watermark and region editors): the window inside the screen's free
// area, and every button either inside the window and the
// screen or in a part of the window that scrolls, the fields of a card or
// of an assistant's step start at one x, a row's buttons keep the style's
// spacing and no scroll area hides what lies past its side; no button cut
// off by what it stands in, a scroll area's view or the screen, the window's
// own buttons never scrolling away, no scroll bar running sideways and none
// with nothing to scroll, every divider a hairline like the others, the
// rows of tiles spanning their card and a slider's range texts as far from
// either end of its groove. Run on the screen it is
// given (under Xvfb at 1920 × 1080 and 1024 × 700, and with QT_SCALE_FACTOR=2),
// in English and German, light and dark; under Xvfb it keeps a screenshot of
// each window in each of those.
#include <QAbstractButton>
#include <QApplication>
#include <QDialogButtonBox>
#include <QFrame>
#include <QLabel>
#include <QLayout>
#include <QListView>
#include <QListWidget>
#include <QMap>
#include <QMainWindow>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollBar>
#include <QSlider>
#include <QStyle>
#include <QTabWidget>
#include <QToolButton>
#include <QScreen>
#include <QScrollArea>
#include <QtTest>

#include <climits>
#include <functional>
#include <memory>

#include "BrevantoPrintUtility/actions/ActionFormView.h"
#include "BrevantoPrintUtility/actions/ActionsEditorSheet.h"
#include "BrevantoPrintUtility/actions/ActionsView.h"
#include "BrevantoPrintUtility/actions/RegionEditorSheet.h"
#include "BrevantoPrintUtility/actions/WatermarkEditorSheet.h"
#include "BrevantoPrintUtility/app/AppAppearance.h"
#include "BrevantoPrintUtility/app/AppDelegate.h"
#include "BrevantoPrintUtility/app/Localised.h"
#include "BrevantoPrintUtility/app/BrevantoPrintUtilityApp.h"
#include "BrevantoPrintUtility/app/LanguageSetting.h"
#include "BrevantoPrintUtility/app/QuitCheck.h"
#include "BrevantoPrintUtility/app/SettingsRouter.h"
#include "BrevantoPrintUtility/app/program/ProgramServices.h"
#include "BrevantoPrintUtility/app/program/Scenes.h"
#include "BrevantoPrintUtility/app/tests/AppTestHome.h"
#include "BrevantoPrintUtility/icons/sheets/SymbolPickerSheet.h"
#include "BrevantoPrintUtility/mainwindow/ContentView.h"
#include "BrevantoPrintUtility/mainwindow/PrinterListModel.h"
#include "BrevantoPrintUtility/mainwindow/pieces/CardGroup.h"
#include "BrevantoPrintUtility/mainwindow/pieces/CaptionLabel.h"
#include "BrevantoPrintUtility/mainwindow/pieces/CardSurface.h"
#include "BrevantoPrintUtility/mainwindow/pieces/ChoiceCard.h"
#include "BrevantoPrintUtility/mainwindow/pieces/CardToggleRow.h"
#include "BrevantoPrintUtility/mainwindow/pieces/CardValueRow.h"
#include "BrevantoPrintUtility/mainwindow/pieces/ElidedLabel.h"
#include "BrevantoPrintUtility/mainwindow/pieces/TileChoice.h"
#include "BrevantoPrintUtility/mainwindow/tests/MainWindowTestSupport.h"
#include "BrevantoPrintUtility/mainwindow/tests/ViewTestSupport.h"
#include "BrevantoPrintUtility/app/program/tests/ProgramTestSupport.h"
#include "BrevantoPrintUtility/app/program/tests/ClippedTexts.h"
#include "BrevantoPrintUtility/app/program/tests/WindowWalk.h"
#include "BrevantoPrintUtility/model/ConfigSync.h"
#include "BrevantoPrintUtility/model/ModelContainer.h"
#include "BrevantoPrintUtility/model/ModelContext.h"
#include "BrevantoPrintUtility/model/PrinterSettings.h"
#include "BrevantoPrintUtility/pagelayout/ExtractionAssistantSheet.h"
#include "BrevantoPrintUtility/pagelayout/ExtractionsSheet.h"
#include "BrevantoPrintUtility/pagelayout/LayoutControlWidgets.h"
#include "BrevantoPrintUtility/pagelayout/PageLayoutEditorView.h"
#include "BrevantoPrintUtility/printerpage/CustomCommandSheet.h"
#include "BrevantoPrintUtility/printerpage/OptionsSectionView.h"
#include "BrevantoPrintUtility/printerpage/PrinterDetailsView.h"
#include "BrevantoPrintUtility/printerpage/PrinterPageController.h"
#include "BrevantoPrintUtility/settings/SettingsRootView.h"
#include "BrevantoPrintUtility/setup/ConnectStepView.h"
#include "BrevantoPrintUtility/setup/LabelStepView.h"
#include "BrevantoPrintUtility/setup/PageStepView.h"
#include "BrevantoPrintUtility/setup/tests/SetupTestSupport.h"
#include "shared-model/ConfigStore.h"
#include "platform/testing/TempHome.h"

using namespace brevanto::utility;
using namespace brevanto::utility::test;
using brevanto::localisation::AppLanguage;

namespace {

bool insideAScrollArea(const QWidget* w, const QWidget* window) {
    for (const QWidget* p = w->parentWidget(); p && p != window; p = p->parentWidget())
        if (qobject_cast<const QAbstractScrollArea*>(p)) return true; // a scroll area's or a list's rows
    return false;
}

// What lies outside the screen or out of reach, one line each; empty when
// the window fits.
QStringList outOfReach(QWidget* window) {
    QStringList out;
    const QRect screen = window->screen()->availableGeometry();
    if (!screen.contains(window->frameGeometry()))
        out << QStringLiteral("window %1 outside the screen %2")
                   .arg(QDebug::toString(window->frameGeometry()), QDebug::toString(screen));
    const QRect inWindow = window->rect();
    for (QAbstractButton* b : window->findChildren<QAbstractButton*>()) {
        if (!b->isVisibleTo(window) || insideAScrollArea(b, window)) continue;
        const QRect r(b->mapTo(window, QPoint(0, 0)), b->size());
        const QRect global(b->mapToGlobal(QPoint(0, 0)), b->size());
        if (!inWindow.contains(r) || !screen.contains(global))
            out << QStringLiteral("button %1 \"%2\" at %3 out of reach").arg(b->objectName(), b->text(),
                                                                              QDebug::toString(global));
    }
    return out;
}

// The room a style keeps between two push buttons side by side.
int buttonSpacing(const QWidget* button) {
    QStyle* style = button->style();
    const int spacing = style->layoutSpacing(QSizePolicy::PushButton, QSizePolicy::PushButton, Qt::Horizontal);
    return spacing >= 0 ? spacing : style->pixelMetric(QStyle::PM_LayoutHorizontalSpacing);
}

// Push buttons of one row that touch or overlap (less than the style's
// spacing between them), and buttons outside a scroll area that a parent
// cuts off: what a button row squeezed below its size shows. One line each.
QStringList crowdedButtons(QWidget* window) {
    QStringList out;
    QMap<QWidget*, QList<QPushButton*>> rows;
    for (QPushButton* b : window->findChildren<QPushButton*>()) {
        if (!b->isVisibleTo(window)) continue;
        rows[b->parentWidget()] << b;
        if (insideAScrollArea(b, window)) continue;
        QRect shown(b->mapTo(window, QPoint(0, 0)), b->size());
        const QRect whole = shown;
        for (QWidget* p = b->parentWidget(); p && p != window; p = p->parentWidget())
            shown &= QRect(p->mapTo(window, QPoint(0, 0)), p->size());
        shown &= window->rect();
        if (shown != whole)
            out << QStringLiteral("button \"%1\" at %2 cut off to %3")
                       .arg(b->text(), QDebug::toString(whole), QDebug::toString(shown));
    }
    for (const QList<QPushButton*>& row : rows)
        for (int i = 0; i < row.size(); ++i)
            for (int j = i + 1; j < row.size(); ++j) {
                const QRect a = row[i]->geometry(), b = row[j]->geometry();
                if (a.bottom() < b.top() || b.bottom() < a.top()) continue; // not in one row
                const int gap = std::max(b.left() - a.right() - 1, a.left() - b.right() - 1);
                if (gap < buttonSpacing(row[i]))
                    out << QStringLiteral("buttons \"%1\" and \"%2\" %3 px apart, the style keeps %4")
                               .arg(row[i]->text(), row[j]->text())
                               .arg(gap)
                               .arg(buttonSpacing(row[i]));
            }
    return out;
}

// Scroll areas that never scroll sideways but hold contents wider than
// they are: what lies past their right edge cannot be reached. One line each.
QStringList cutOffSideways(QWidget* window) {
    QStringList out;
    for (QScrollArea* area : window->findChildren<QScrollArea*>()) {
        if (!area->isVisibleTo(window) || !area->widget() || area->horizontalScrollBarPolicy() != Qt::ScrollBarAlwaysOff)
            continue;
        const int needs = area->widget()->minimumSizeHint().width();
        if (needs > area->viewport()->width())
            out << QStringLiteral("%1 needs %2 px across, shows %3").arg(area->objectName()).arg(needs).arg(area->viewport()->width());
    }
    return out;
}

// The card a widget stands on: the nearest card surface (a card group's own
// or one of its own inside it) or the action form, which paints its own; or,
// outside any card, the form it is part of: a step of the setup assistant.
QWidget* cardOf(QWidget* w, QWidget* window) {
    for (QWidget* p = w->parentWidget(); p && p != window; p = p->parentWidget())
        if (qobject_cast<CardSurface*>(p) || qobject_cast<ActionFormView*>(p) || qobject_cast<SetupStepView*>(p))
            return p;
    return nullptr;
}

// The layout that holds `w` among those of `layout`, innermost first.
QLayout* layoutHolding(QLayout* layout, const QWidget* w) {
    for (int i = 0; layout && i < layout->count(); ++i) {
        QLayoutItem* item = layout->itemAt(i);
        if (item->widget() == w) return layout;
        if (QLayout* inner = layoutHolding(item->layout(), w)) return inner;
    }
    return nullptr;
}

// What the fields a title names line up within: the page layout editor sets
// its position and crop forms side by side, each a grid of its own whose
// fields start at one x, on a card or not; elsewhere the card.
QObject* fieldGroupOf(QLabel* label, QWidget* window) {
    for (QWidget* p = label->parentWidget(); p && p != window; p = p->parentWidget())
        if (qobject_cast<PageLayoutEditorView*>(p)) {
            if (QLayout* grid = layoutHolding(label->parentWidget()->layout(), label)) return grid;
            break;
        }
    return cardOf(label, window);
}

// What a card is called in a failure: its group's caption, or its name.
QString cardName(QWidget* card) {
    if (!card) return QString();
    for (QWidget* p = card; p; p = p->parentWidget())
        if (auto* group = qobject_cast<CardGroup*>(p); group && !group->headerCaption()->text().isEmpty())
            return group->headerCaption()->text() + (p == card->parentWidget() ? QString() : QStringLiteral(" › ") + card->objectName());
    return card->objectName();
}

// What a failure calls a widget: its name, or its class where it has none.
QString widgetName(const QWidget* w) {
    return w->objectName().isEmpty() ? QString::fromLatin1(w->metaObject()->className()) : w->objectName();
}

// The scroll area whose viewport `w` is, if it is one.
QAbstractScrollArea* areaOfViewport(QWidget* w) {
    auto* area = qobject_cast<QAbstractScrollArea*>(w->parentWidget());
    return area && area->viewport() == w ? area : nullptr;
}

bool canScroll(const QScrollBar* bar, const QWidget* window) {
    return bar->isVisibleTo(window) && bar->maximum() > bar->minimum();
}

// Scrolling that a window should not need, one line each: a scroll bar
// running sideways outside a strip (contents wrap or narrow instead), a bar
// with nothing to scroll, contents wider than an area that does not scroll
// sideways (their right edge cut off).
QStringList needlessScrolling(QWidget* window) {
    QStringList out;
    for (QAbstractScrollArea* area : window->findChildren<QAbstractScrollArea*>()) {
        if (!area->isVisibleTo(window)) continue;
        const QString name = widgetName(area);
        QScrollBar* across = area->horizontalScrollBar();
        // A strip that never scrolls up and down (a row of previews) is made to scroll sideways.
        const bool strip = area->verticalScrollBarPolicy() == Qt::ScrollBarAlwaysOff;
        if (across->isVisibleTo(window) && !strip)
            out << QStringLiteral("%1 scrolls sideways (%2 more)").arg(name).arg(across->maximum() - across->minimum());
        for (QScrollBar* bar : {across, area->verticalScrollBar()})
            if (bar->isVisibleTo(window) && bar->maximum() <= bar->minimum())
                out << QStringLiteral("%1 shows a %2 scroll bar with nothing to scroll")
                           .arg(name, bar == across ? QStringLiteral("horizontal") : QStringLiteral("vertical"));
        auto* scroll = qobject_cast<QScrollArea*>(area);
        if (scroll && scroll->widget() && !across->isVisibleTo(window) &&
            scroll->widget()->width() > scroll->viewport()->width())
            out << QStringLiteral("%1's contents are %2 wide in a view of %3, their side cut off")
                       .arg(name)
                       .arg(scroll->widget()->width())
                       .arg(scroll->viewport()->width());
    }
    return out;
}

// Buttons that cannot be seen whole, one line each: cut off by a widget they
// stand in (beyond its edge), by a scroll area's view at the side or where
// the area cannot scroll to them, or by the screen; and the window's own
// buttons (Done, Cancel, Save…) inside a scroll area rather than in a footer
// or header that stays in view.
QStringList hiddenButtons(QWidget* window) {
    QStringList out;
    const QRect screen = window->screen()->availableGeometry();
    for (QAbstractButton* b : window->findChildren<QAbstractButton*>()) {
        if (!b->isVisibleTo(window)) continue;
        const QString name = QStringLiteral("button %1 \"%2\"").arg(widgetName(b), b->text());
        QRect r = b->rect();
        bool scrolledAway = false;
        QWidget* child = b;
        for (QWidget* p = b->parentWidget(); p && child != window; child = p, p = p->parentWidget()) {
            r.translate(child->pos());
            if (QAbstractScrollArea* area = areaOfViewport(p)) {
                // An inline form's buttons, on its card, scroll with the list it is in.
                if (qobject_cast<QDialogButtonBox*>(b->parentWidget()) && !cardOf(b, window))
                    out << QStringLiteral("%1 scrolls with %2").arg(name, widgetName(area));
                if (r.left() < 0 || r.right() >= p->width())
                    out << QStringLiteral("%1 cut off at the side of %2").arg(name, widgetName(area));
                else if ((r.top() < 0 || r.bottom() >= p->height()) && !canScroll(area->verticalScrollBar(), window))
                    out << QStringLiteral("%1 cut off by %2, which does not scroll").arg(name, widgetName(area));
                // What follows sees only the part in view; the rest is a scroll away.
                r &= p->rect();
                if (r.isEmpty()) {
                    scrolledAway = true;
                    break;
                }
            } else if (!p->rect().contains(r)) {
                out << QStringLiteral("%1 at %2 cut off by %3 of %4").arg(name, QDebug::toString(r), widgetName(p),
                                                                          QDebug::toString(p->rect()));
                r &= p->rect();
            }
        }
        if (scrolledAway) continue;
        // A window's own buttons keep a margin to its sides.
        if (qobject_cast<QDialogButtonBox*>(b->parentWidget()) && (r.left() < 4 || r.right() > window->width() - 5))
            out << QStringLiteral("%1 at %2 touches the side of the window %3 wide").arg(name, QDebug::toString(r)).arg(window->width());
        const QRect global(window->mapToGlobal(r.topLeft()), r.size());
        if (!screen.contains(global))
            out << QStringLiteral("%1 at %2 outside the screen %3").arg(name, QDebug::toString(global), QDebug::toString(screen));
    }
    return out;
}

// Where the field a title names starts on its card: the first control right
// of the title in its row (a field with its unit or range before it), or,
// for a title above its field, the first control of the field's line from
// the title's x.
int fieldStart(QLabel* label, QWidget* card) {
    const QRect title(label->mapTo(card, QPoint(0, 0)), label->size());
    const QRect field(label->buddy()->mapTo(card, QPoint(0, 0)), label->buddy()->size());
    int beside = INT_MAX, below = field.left();
    for (QWidget* w : label->parentWidget()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (w == label || !w->isVisibleTo(card)) continue;
        const QRect r(w->mapTo(card, QPoint(0, 0)), w->size());
        if (r.left() >= title.right() && r.top() < title.bottom() && r.bottom() > title.top())
            beside = std::min(beside, r.left());
        if (r.top() > title.bottom() && r.top() < field.bottom() && r.bottom() > field.top() && r.left() >= title.left())
            below = std::min(below, r.left());
    }
    return beside != INT_MAX ? beside : below;
}

// Cards whose fields do not start at one x: every field that a title names
// (a label's buddy) on a card, set out by a form helper or by hand; a switch
// row's switch and a value row's value stand at the trailing edge by design.
// Each card's x's in a line.
QStringList unevenFieldColumns(QWidget* window) {
    QMap<QObject*, QMap<int, QStringList>> starts;
    for (QLabel* label : window->findChildren<QLabel*>()) {
        if (!label->buddy() || !label->isVisibleTo(window) || !label->buddy()->isVisibleTo(window)) continue;
        if (qobject_cast<CardToggleRow*>(label->parentWidget()) || qobject_cast<CardValueRow*>(label->parentWidget()))
            continue;
        QObject* group = fieldGroupOf(label, window);
        if (!group) continue;
        QWidget* card = qobject_cast<QWidget*>(group) ? static_cast<QWidget*>(group) : label->parentWidget();
        starts[group][fieldStart(label, card)] << label->text();
    }
    QStringList out;
    for (auto card = starts.begin(); card != starts.end(); ++card) {
        if (card.value().size() < 2) continue;
        QStringList at;
        for (auto it = card.value().begin(); it != card.value().end(); ++it)
            at << QStringLiteral("%1 at %2").arg(it.value().join(QLatin1Char('/'))).arg(it.key());
        auto* widget = qobject_cast<QWidget*>(card.key());
        out << (widget ? cardName(widget) : card.key()->parent()->objectName()) + QStringLiteral(": ") + at.join(QStringLiteral(", "));
    }
    return out;
}

// The jobs tiles' titles that are shortened: the row gives each tile the
// room for its whole title, in rows of their own if need be.
QStringList elidedTileTitles(QWidget* window) {
    QStringList out;
    for (QWidget* row : window->findChildren<QWidget*>(QStringLiteral("jobTiles")))
        for (ElidedLabel* title : row->findChildren<ElidedLabel*>())
            if (title->isVisibleTo(window) && title->displayedText() != title->text())
                out << QStringLiteral("“%1” shows as “%2”").arg(title->text(), title->displayedText());
    return out;
}

// Whether `layout` holds tiles and nothing else (no field beside them, no
// stretch that leaves room by design).
bool onlyTiles(QLayout* layout) {
    for (int i = 0; i < layout->count(); ++i)
        if (!qobject_cast<TileChoice*>(layout->itemAt(i)->widget())) return false;
    return layout->count() > 0;
}

// Tiles that a layout of tiles alone sets out (a grid of them or a row)
// whose rows leave a gap at the side of the room the layout gives them, or
// share the tiles out unevenly (four and two where three and three would
// fit). One line each.
QStringList unevenTileRows(QWidget* window) {
    QMap<QWidget*, QList<TileChoice*>> boxes;
    for (TileChoice* t : window->findChildren<TileChoice*>()) {
        QLayout* layout = t->parentWidget()->layout() ? layoutHolding(t->parentWidget()->layout(), t) : nullptr;
        if (t->isVisibleTo(window) && layout && onlyTiles(layout)) boxes[t->parentWidget()] << t;
    }
    QStringList out;
    for (auto box = boxes.begin(); box != boxes.end(); ++box) {
        QLayout* layout = layoutHolding(box.key()->layout(), box.value().first());
        const QRect room = layout->contentsRect();
        QMap<int, std::tuple<int, int, int>> rows; // top → leftmost, rightmost, count
        for (TileChoice* t : box.value()) {
            auto it = rows.find(t->y());
            if (it == rows.end()) it = rows.insert(t->y(), {INT_MAX, INT_MIN, 0});
            auto& [left, right, count] = it.value();
            left = std::min(left, t->geometry().left());
            right = std::max(right, t->geometry().right());
            ++count;
        }
        int most = 0, fewest = INT_MAX;
        for (const auto& [left, right, count] : rows) {
            most = std::max(most, count);
            fewest = std::min(fewest, count);
        }
        const QString name = widgetName(box.key());
        if (most - fewest > 1) out << QStringLiteral("%1 sets its tiles out %2 and %3 to a row").arg(name).arg(most).arg(fewest);
        for (const auto& [left, right, count] : rows) {
            if (count != most) continue;
            if (left > room.left() + 1 || right < room.right() - 1)
                out << QStringLiteral("%1's row of %2 tiles spans %3 to %4 of %5 to %6")
                           .arg(name).arg(count).arg(left).arg(right).arg(room.left()).arg(room.right());
        }
    }
    return out;
}

// The first and last column of `rect` (device pixels of `image`) that hold
// a pixel standing out from `background`; -1 where none does.
std::pair<int, int> inkColumns(const QImage& image, const QRect& rect, const QColor& background, int contrast) {
    int first = -1, last = -1;
    const QRect inside = rect & image.rect();
    for (int x = inside.left(); x <= inside.right(); ++x)
        for (int y = inside.top(); y <= inside.bottom(); ++y)
            if (std::abs(image.pixelColor(x, y).lightness() - background.lightness()) > contrast) {
                if (first < 0) first = x;
                last = x;
                break;
            }
    return {first, last};
}

// `r` of `w` in the device pixels of `window`'s picture.
QRect inDevicePixels(QWidget* w, const QRect& r, QWidget* window, qreal ratio) {
    const QRect at(w->mapTo(window, r.topLeft()), r.size());
    return QRect(QPoint(qRound(at.left() * ratio), qRound(at.top() * ratio)),
                 QPoint(qRound((at.right() + 1) * ratio) - 1, qRound((at.bottom() + 1) * ratio) - 1));
}

// Lines between the parts of a window that do not look as every other:
// one pixel of the screen's scale across, a hairline to see but not a heavy
// rule (at least 1.05 : 1 against what lies on one side, at most 2 : 1
// against both), measured in what the window paints across it. One line
// each.
QStringList unlikeDividers(QWidget* window, const QImage& image) {
    QStringList out;
    const qreal ratio = image.devicePixelRatio();
    for (QFrame* line : window->findChildren<QFrame*>()) {
        const bool across = line->frameShape() == QFrame::HLine;
        if ((!across && line->frameShape() != QFrame::VLine) || !line->isVisibleTo(window)) continue;
        // Whole in view: not scrolled away nor under another part.
        if (line->visibleRegion().boundingRect() != line->rect()) continue;
        const QRect r = inDevicePixels(line, line->rect(), window, ratio);
        // Strips across the line at five places along it, two pixels beyond
        // it on each side; what lies either side may differ (a header over
        // a body) and may touch it here and there (a card's edge scrolled
        // under it): the line is what differs from both sides, where it is
        // thinnest.
        const int from = (across ? r.top() : r.left()) - 2, to = (across ? r.bottom() : r.right()) + 2;
        // How heavy: the most the line differs from both sides; how visible:
        // the most it differs from either.
        int thickness = INT_MAX;
        qreal heavy = 0, visible = 1;
        for (int place = 1; place <= 5; ++place) {
            const int along = across ? r.left() + r.width() * place / 6 : r.top() + r.height() * place / 6;
            auto at = [&](int i) { return across ? QPoint(along, i) : QPoint(i, along); };
            if (!image.rect().contains(at(from)) || !image.rect().contains(at(to))) continue;
            const QColor before = image.pixelColor(at(from)), after = image.pixelColor(at(to));
            int here = 0;
            qreal heavyHere = 1, visibleHere = 1;
            for (int i = from + 1; i < to; ++i) {
                const QColor c = image.pixelColor(at(i));
                const qreal both = std::min(contrastRatio(c, before), contrastRatio(c, after));
                if (both > 1.02) ++here;
                heavyHere = std::max(heavyHere, both);
                visibleHere = std::max({visibleHere, contrastRatio(c, before), contrastRatio(c, after)});
            }
            // The cleanest place: the thinnest, and of those the lightest.
            if (here < thickness || (here == thickness && heavyHere < heavy)) {
                thickness = here;
                heavy = heavyHere;
            }
            visible = std::max(visible, visibleHere);
        }
        if (thickness == INT_MAX) continue;
        const QString name = widgetName(line) + QStringLiteral(" in ") + widgetName(line->parentWidget());
        if (thickness > qCeil(ratio) || heavy > 2.0 || visible < 1.05)
            out << QStringLiteral("%1: %2 px across, %3 : 1 against both sides, %4 : 1 against either")
                       .arg(name)
                       .arg(thickness)
                       .arg(heavy, 0, 'f', 2)
                       .arg(visible, 0, 'f', 2);
    }
    return out;
}

// Sliders whose range texts stand off the groove's ends unevenly, measured
// in what the window paints: the room between the lower end's text and the
// groove's start, and between the groove's end and the upper end's text,
// differ by more than a device pixel, or one text stands further off its
// end than the style's spacing between two controls. One line each.
QStringList rangeTextsOffTheirEnds(QWidget* window, const QImage& image) {
    QStringList out;
    const qreal ratio = image.devicePixelRatio();
    for (SettingSlider* row : window->findChildren<SettingSlider*>()) {
        QSlider* slider = row->slider();
        if (!slider->isVisibleTo(window) || row->minimumLabel()->text().isEmpty()) continue;
        const QRect sliderRect = inDevicePixels(slider, slider->rect(), window, ratio);
        if (!image.rect().contains(sliderRect)) continue; // scrolled out of the picture
        const QColor background = image.pixelColor(sliderRect.topLeft());
        // The groove runs along the slider's middle.
        const QRect middle(sliderRect.left(), sliderRect.center().y() - 1, sliderRect.width(), 3);
        const auto [grooveStart, grooveEnd] = inkColumns(image, middle, background, 8);
        const auto [lowStart, lowEnd] = inkColumns(image, inDevicePixels(row->minimumLabel(), row->minimumLabel()->rect(), window, ratio), background, 40);
        const auto [highStart, highEnd] = inkColumns(image, inDevicePixels(row->maximumLabel(), row->maximumLabel()->rect(), window, ratio), background, 40);
        const QString name = widgetName(row);
        if (grooveStart < 0 || lowEnd < 0 || highStart < 0) {
            out << QStringLiteral("%1: no groove or end text to see").arg(name);
            continue;
        }
        const int before = grooveStart - lowEnd - 1, after = highStart - grooveEnd - 1;
        const int spacing = qCeil(slider->style()->pixelMetric(QStyle::PM_LayoutHorizontalSpacing) * ratio) + qCeil(2 * ratio);
        if (std::abs(before - after) > 1 || before > spacing || after > spacing || before < 1 || after < 1)
            out << QStringLiteral("%1: “%2” %3 px before the groove, “%4” %5 px after it")
                       .arg(name, row->minimumLabel()->text())
                       .arg(before)
                       .arg(row->maximumLabel()->text())
                       .arg(after);
    }
    return out;
}

// The label sizes' names that a tile or the custom size's card shortens.
QStringList shortenedSizeNames(QWidget* window) {
    QStringList out;
    for (LabelFace* face : window->findChildren<LabelFace*>())
        if (face->isVisibleTo(window) && face->shownName().join(QLatin1Char(' ')) != face->title())
            out << QStringLiteral("“%1” shows as “%2” in %3").arg(face->title(), face->shownName().join(QLatin1Char('/')), QDebug::toString(face->size()));
    return out;
}

// The screen's size in device pixels and its scale, for the screenshots' names.
QString screenName() {
    QScreen* s = QGuiApplication::primaryScreen();
    const QSize device = s->geometry().size() * s->devicePixelRatio();
    return QStringLiteral("%1x%2-%3").arg(device.width()).arg(device.height()).arg(qRound(s->devicePixelRatio() * 100));
}

} // namespace

class ScreenFitTest : public WindowWalk {
    Q_OBJECT

    void check(QWidget* window, const QString& name) {
        QTest::qWait(150);
        // Kept before the checks, to be looked at when they fail.
        QVERIFY(screenshot(window, QStringLiteral("fit-%1-%2").arg(name, screenName())));
        const QStringList problems = outOfReach(window);
        QVERIFY2(problems.isEmpty(), qPrintable(name + QStringLiteral(": ") + problems.join(QStringLiteral("; "))));
        const QStringList uneven = unevenFieldColumns(window);
        QVERIFY2(uneven.isEmpty(), qPrintable(name + QStringLiteral(", fields out of line: ") + uneven.join(QStringLiteral("; "))));
        const QStringList crowded = crowdedButtons(window);
        QVERIFY2(crowded.isEmpty(), qPrintable(name + QStringLiteral(", buttons crowded: ") + crowded.join(QStringLiteral("; "))));
        const QStringList sideways = cutOffSideways(window);
        QVERIFY2(sideways.isEmpty(), qPrintable(name + QStringLiteral(", cut off at the side: ") + sideways.join(QStringLiteral("; "))));
        const QStringList tiles = unevenTileRows(window);
        QVERIFY2(tiles.isEmpty(), qPrintable(name + QStringLiteral(", tiles short of their row: ") + tiles.join(QStringLiteral("; "))));
        const QStringList lines = unlikeDividers(window, window->grab().toImage());
        QVERIFY2(lines.isEmpty(), qPrintable(name + QStringLiteral(", dividers unlike the others: ") + lines.join(QStringLiteral("; "))));
        const QStringList elided = elidedTileTitles(window);
        QVERIFY2(elided.isEmpty(), qPrintable(name + QStringLiteral(", tiles shortened: ") + elided.join(QStringLiteral("; "))));
        const QStringList sizes = shortenedSizeNames(window);
        QVERIFY2(sizes.isEmpty(), qPrintable(name + QStringLiteral(", sizes shortened: ") + sizes.join(QStringLiteral("; "))));
        checkScrolling(window, name);
        const QStringList clipped = clippedTexts(window);
        QVERIFY2(clipped.isEmpty(), qPrintable(name + QStringLiteral(", texts cut off: ") + clipped.join(QStringLiteral("; "))));
    }

    // The whole of a printer's page, below what the window shows, in one
    // picture, kept and measured.
    void checkWholePage(PrinterDetailsView* page, const QString& name) {
        QWidget* form = page->form()->widget();
        QVERIFY(screenshot(form, QStringLiteral("%1-%2").arg(name, screenName())));
        const QStringList ends = rangeTextsOffTheirEnds(form, form->grab().toImage());
        QVERIFY2(ends.isEmpty(), qPrintable(name + QStringLiteral(", range texts off the slider's ends: ") + ends.join(QStringLiteral("; "))));
        // The page's notes wrap onto more lines as it narrows; each row
        // gives them the height they then need.
        const QStringList clipped = clippedTexts(form);
        QVERIFY2(clipped.isEmpty(), qPrintable(name + QStringLiteral(", texts cut off: ") + clipped.join(QStringLiteral("; "))));
    }

    // Every button in view and no scroll bar that need not be there.
    void checkScrolling(QWidget* window, const QString& name) {
        const QStringList problems = hiddenButtons(window) + needlessScrolling(window);
        QVERIFY2(problems.isEmpty(), qPrintable(name + QStringLiteral(": ") + problems.join(QStringLiteral("; "))));
    }

    // Each window in each language and appearance.
    void everyLook(const std::function<void(const QString&)>& body) {
        for (AppLanguage language : {AppLanguage::english, AppLanguage::german})
            for (auto appearance : {AppAppearance::light, AppAppearance::dark}) {
                LanguageSetting::shared().setLanguage(language);
                AppAppearance::apply(false, appearance);
                QTest::qWait(100);
                body(QStringLiteral("%1-%2").arg(language == AppLanguage::german ? QStringLiteral("de")
                                                                                   : QStringLiteral("en"),
                                                 appearance == AppAppearance::dark ? QStringLiteral("dark")
                                                                                   : QStringLiteral("light")));
                if (QTest::currentTestFailed()) break;
            }
        LanguageSetting::shared().setLanguage(AppLanguage::english);
        AppAppearance::apply(false, AppAppearance::system);
    }

    // The printer's page in the main window, shown afresh: a language's
    // switch rebuilds the window's content.
    PrinterDetailsView* freshPrinterPage() {
        auto* main = qobject_cast<QMainWindow*>(scenes_->existing(Scenes::utility));
        auto* view = main ? main->centralWidget()->findChild<ContentView*>() : nullptr;
        if (!view) return nullptr;
        QListView* list = view->printerList();
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(view->printers().index(0)).center());
        QTest::qWait(100);
        return qobject_cast<PrinterDetailsView*>(view->detailPage());
    }

    // Shows one of the page's sheets through its flag, hands it to `body`,
    // checks it and closes it again.
    void pageSheet(PrinterDetailsView* page, const QString& name, void (PrinterPageController::*show)(bool),
                   QDialog* (PrinterDetailsView::*sheet)() const, const std::function<void(QDialog*)>& body = {}) {
        (page->controller().*show)(true);
        QTRY_VERIFY2((page->*sheet)() && (page->*sheet)()->isVisible(), qPrintable(name));
        QDialog* shown = (page->*sheet)();
        QVERIFY(QTest::qWaitForWindowExposed(shown));
        check(shown, name);
        if (body && !QTest::currentTestFailed()) body(shown);
        (page->controller().*show)(false);
        QTRY_VERIFY2(!(page->*sheet)(), qPrintable(name));
    }

    // Opens the extraction assistant from the page's extractions sheet,
    // hands it to `body` and closes both again.
    void inTheExtractionAssistant(PrinterDetailsView* page, const QString& name,
                                  const std::function<void(ExtractionAssistantSheet*)>& body) {
        pageSheet(page, name, &PrinterPageController::setShowExtractions, &PrinterDetailsView::extractionsSheet,
                  [&](QDialog* d) {
                      auto* sheet = qobject_cast<ExtractionsSheet*>(d);
                      QVERIFY(sheet);
                      sheet->openAssistant(std::nullopt);
                      QTRY_VERIFY(sheet->assistant() && sheet->assistant()->isVisible());
                      QVERIFY(QTest::qWaitForWindowExposed(sheet->assistant()));
                      body(sheet->assistant());
                      sheet->assistant()->reject();
                      QTRY_VERIFY(!sheet->assistant() || !sheet->assistant()->isVisible());
                  });
    }

private Q_SLOTS:
    void initTestCase() {
        // Set up as the program sets itself up (its style, the room its
        // labels get for accents, its dialogs' conventions), so that what is
        // measured and kept is what a user sees.
        openServices([] {
            BrevantoPrintUtilityApp::init(appResources());
            resetTranslator();
        });
        openStore(home_->path() / "utility.store");
        PrinterSettings* dock = addPrinter("dock", QStringLiteral("Étiquettes Dock"), QStringLiteral("socket://192.0.2.11:9100"));
        QVERIFY(dock);
        // Cutting every few labels at a resolution the model does not list:
        // the page shows its cutter and interval rows and the custom
        // resolution's fields.
        dock->setOperationMode(QStringLiteral("Cutter"));
        dock->setCutterMode(QStringLiteral("EveryNLabels"));
        dock->setResolution({300, 150});
        // A second and a third printer, one in error, and jobs in every
        // state, for the sidebar and the jobs list.
        QVERIFY(addPrinter("ship", QStringLiteral("Versand Etiketten 4 x 6"), QStringLiteral("socket://192.0.2.12:9100")));
        PrinterSettings* desk = addPrinter("desk", QStringLiteral("Desk Labels"), QStringLiteral("socket://192.0.2.13:9100"));
        QVERIFY(desk);
        // A ZPL printer that cuts: its page has the feed rows too.
        desk->setMake(QStringLiteral("Zebra"));
        desk->setModel(QStringLiteral("ZD421"));
        desk->setLanguage(QStringLiteral("ZPL"));
        desk->setDensity(15);
        desk->setSpeed(4);
        desk->setOperationMode(QStringLiteral("Cutter"));
        desk->setCutterMode(QStringLiteral("EveryNLabels"));
        desk->setResolution({300, 150});
        QVERIFY(context().save());
        // Applied, as saving in the app applies them: the server's word on
        // a printer counts for the page only when it prints what the page
        // shows.
        ConfigExporter::exportPrinters(context(), *services_->changeServices().store);
        std::vector<brevanto::server::JobRecord> jobs{jobRecord("Lieferschein-Überseecontainer-2026-12-27", State::printing),
                                                      jobRecord("waiting", State::waiting, 2),
                                                      jobRecord("held", State::held, 5),
                                                      jobRecord("failed", State::failed, 9),
                                                      jobRecord("done", State::completed, 30),
                                                      jobRecord("cancelled", State::cancelled, 65)};
        // The failed job kept its document (Retry and Cancel) and tells a
        // long reason; the finished one can be printed again.
        jobs[3].reason = "offline";
        jobs[3].attempts = 3;
        jobs[3].payloadFile = "failed.pdf";
        jobs[3].message = "The printer at 192.0.2.13 did not answer within 30 seconds, three times in a row.";
        jobs[4].finished = jobs[4].submitted + std::chrono::seconds(4);
        jobs[4].reprintFile = "done.bin";
        health_->setRecords(jobs);
        auto errorStatus = printerStatus("ship", brevanto::server::PrinterStatus::State::error);
        errorStatus.message = "Paper out";
        health_->setRunning({printerStatus("dock", brevanto::server::PrinterStatus::State::ready), errorStatus,
                             printerStatus("desk", brevanto::server::PrinterStatus::State::offline)});
        // The window's content as the program makes it, without the
        // assistant and Settings behind its buttons: this test opens those
        // itself.
        openScenes([this] { return new ContentView(context(), environment()); });
        QVERIFY(health_->poll());
    }
    void cleanupTestCase() { closeWindows(); }

    void theMainWindowWithAPrinterPage() {
        scenes_->openWindow(Scenes::utility);
        auto* main = qobject_cast<QMainWindow*>(scenes_->existing(Scenes::utility));
        QVERIFY(main);
        QVERIFY(QTest::qWaitForWindowExposed(main));
        everyLook([&](const QString& look) {
            auto* view = main->centralWidget()->findChild<ContentView*>();
            QVERIFY(view);
            QListView* list = view->printerList();
            QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(view->printers().index(0)).center());
            QTest::qWait(200);
            check(main, QStringLiteral("main-") + look);
            if (QTest::currentTestFailed()) return;
            // The whole of the page, below what the window shows, in one
            // picture.
            auto* page = qobject_cast<PrinterDetailsView*>(view->detailPage());
            QVERIFY(page);
            checkWholePage(page, QStringLiteral("page-") + look);
            if (QTest::currentTestFailed()) return;
            // The jobs list in the same window, scrolled a view at a time
            // to its end: every card is checked where it can be seen.
            view->jobsButton()->click();
            QTest::qWait(100);
            check(main, QStringLiteral("jobs-") + look);
            auto* jobs = main->findChild<QListView*>(QStringLiteral("jobList"));
            QVERIFY(jobs);
            QScrollBar* bar = jobs->verticalScrollBar();
            for (int step = 1; !QTest::currentTestFailed() && bar->value() < bar->maximum(); ++step) {
                bar->setValue(bar->value() + std::max(1, jobs->viewport()->height() - 20));
                check(main, QStringLiteral("jobs-%1-").arg(step) + look);
            }
            bar->setValue(0);
            view->controller().setShowJobs(false);
        });
    }

    // The page of a ZPL printer that cuts every few labels at a resolution
    // of its own: its cutter, interval, feed and custom resolution rows.
    void theCutAndFeedRowsOfAZPLPrinter() {
        scenes_->openWindow(Scenes::utility);
        QMainWindow* main = mainWindow();
        QVERIFY(main && QTest::qWaitForWindowExposed(main));
        everyLook([&](const QString& look) {
            QTest::qWait(100); // the content made afresh for the language
            ContentView* view = content();
            QVERIFY(view);
            view->controller().setShowJobs(false);
            int row = 0;
            while (row < view->printers().rowCount() &&
                   view->printers().index(row).data(Qt::DisplayRole).toString() != QLatin1String("Desk Labels"))
                ++row;
            QListView* list = view->printerList();
            QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(view->printers().index(row)).center());
            QTest::qWait(200);
            auto* page = qobject_cast<PrinterDetailsView*>(view->detailPage());
            QVERIFY(page);
            for (const char* shown : {"cutIntervalRow", "feedRow", "customResolutionRow"})
                QVERIFY2(page->findChild<QWidget*>(QLatin1String(shown)) &&
                             page->findChild<QWidget*>(QLatin1String(shown))->isVisibleTo(page),
                         shown);
            check(main, QStringLiteral("zpl-page-") + look);
            checkWholePage(page, QStringLiteral("zpl-page-") + look);
        });
    }

    // What the page asks before it deletes a printer, and what the app asks
    // before it quits with changes not applied.
    void theConfirmations() {
        scenes_->openWindow(Scenes::utility);
        QWidget* main = scenes_->existing(Scenes::utility);
        everyLook([&](const QString& look) {
            PrinterDetailsView* page = freshPrinterPage();
            QVERIFY(page);
            page->controller().setShowingDeleteConfirmation(true);
            QTRY_VERIFY(page->openAlert());
            QMessageBox* alert = page->openAlert();
            QVERIFY(QTest::qWaitForWindowExposed(alert));
            check(alert, QStringLiteral("delete-confirmation-") + look);
            alert->reject();
            QTRY_VERIFY(!page->openAlert());
            if (QTest::currentTestFailed()) return;
            QuitCheck quit([] { return std::vector<UnappliedPrinter>{{QStringLiteral("Étiquettes Dock"), {}, {}}}; });
            quit.run(main);
            QVERIFY(quit.alert());
            QVERIFY(QTest::qWaitForWindowExposed(quit.alert()));
            check(quit.alert(), QStringLiteral("quit-confirmation-") + look);
            quit.alert()->reject();
            QTRY_VERIFY(!quit.alert());
        });
    }

    // Settings on each of its tabs with their forms open (a watched folder,
    // a device waiting for approval and a job from nowhere), and the mail
    // account's form.
    void theSettingsTabs() {
        brevanto::model::HeldJob fromDevice;
        fromDevice.mac = "A4:83:E7:01:02:03";
        fromDevice.userName = "Ann";
        fromDevice.documentFile = fromDevice.id + ".pdf";
        brevanto::model::HeldJob fromNowhere;
        fromNowhere.documentFile = fromNowhere.id + ".pdf";
        for (const auto& job : {fromDevice, fromNowhere})
            QVERIFY(brevanto::model::ConfigStore::shared().saveHeldJob(job, "%PDF"));
        scenes_->openWindow(Scenes::settings);
        QWidget* w = scenes_->existing(Scenes::settings);
        QVERIFY(QTest::qWaitForWindowExposed(w));
        everyLook([&](const QString& look) {
            auto* root = w->findChild<SettingsRootView*>();
            QVERIFY(root);
            const char* names[] = {"general", "watched-folders", "devices", "email"};
            for (int i = 0; i < root->tabs()->count(); ++i) {
                root->tabs()->setCurrentIndex(i);
                QTest::qWait(50);
                QWidget* page = root->page(SettingsTab(i));
                // A folder of its own, added once and chosen in every look,
                // with its form beside it.
                if (SettingsTab(i) == SettingsTab::watchedFolders) {
                    auto* folders = page->findChild<QListWidget*>(QStringLiteral("folderList"));
                    if (folders->count() == 0) page->findChild<QAbstractButton*>(QStringLiteral("addFolderButton"))->click();
                    if (folders->currentRow() < 0) folders->setCurrentRow(0);
                }
                if (SettingsTab(i) == SettingsTab::devices)
                    QTRY_VERIFY_WITH_TIMEOUT(page->findChild<QWidget*>(QStringLiteral("pendingDevicesCard")), 10000);
                check(w, QStringLiteral("settings-%1-").arg(QLatin1String(names[i])) + look);
                if (QTest::currentTestFailed()) return;
            }
            auto* add = w->findChild<QPushButton*>(QStringLiteral("addAccountButton"));
            QVERIFY(add);
            add->click();
            QTRY_VERIFY(w->findChild<QWidget*>(QStringLiteral("accountEditor")));
            QTest::qWait(250); // the tiles' selection blends over 0.15 s
            check(w, QStringLiteral("settings-email-editor-") + look);
            if (auto* cancel = w->findChild<QPushButton*>(QStringLiteral("cancelAccountButton"))) cancel->click();
            root->tabs()->setCurrentIndex(0);
        });
        w->hide();
    }

    void theOtherWindows() {
        for (const QString& id : {Scenes::about, Scenes::help}) {
            scenes_->openWindow(id);
            QWidget* w = scenes_->existing(id);
            QVERIFY(QTest::qWaitForWindowExposed(w));
            everyLook([&](const QString& look) { check(w, id + QLatin1Char('-') + look); });
            if (QTest::currentTestFailed()) return;
            w->hide();
        }
    }

    // The printer page's sheets, and the sheets they open in turn: the
    // action form, the watermark and region editors, the extraction
    // assistant.
    void thePrinterPagesSheets() {
        scenes_->openWindow(Scenes::utility);
        everyLook([&](const QString& look) {
            PrinterDetailsView* page = freshPrinterPage();
            QVERIFY(page);
            pageSheet(page, QStringLiteral("sizes-") + look, &PrinterPageController::setShowSizes,
                      &PrinterDetailsView::sizesSheet);
            if (QTest::currentTestFailed()) return;
            pageSheet(page, QStringLiteral("preview-") + look, &PrinterPageController::setShowPreview,
                      &PrinterDetailsView::previewSheet);
            if (QTest::currentTestFailed()) return;
            pageSheet(page, QStringLiteral("icon-editor-") + look, &PrinterPageController::setShowIconEditor,
                      &PrinterDetailsView::iconEditorSheet);
            if (QTest::currentTestFailed()) return;
            inTheExtractionAssistant(page, QStringLiteral("extractions-") + look, [&](ExtractionAssistantSheet* assistant) {
                check(assistant, QStringLiteral("extraction-assistant-") + look);
            });
            if (QTest::currentTestFailed()) return;
            pageSheet(page, QStringLiteral("actions-") + look, &PrinterPageController::setShowActions,
                      &PrinterDetailsView::actionsSheet, [&](QDialog* d) {
                          auto* sheet = qobject_cast<ActionsEditorSheet*>(d);
                          QVERIFY(sheet);
                          sheet->view()->addButton(true)->click();
                          QTest::qWait(50);
                          ActionFormView* form = sheet->view()->form();
                          QVERIFY(form);
                          check(sheet, QStringLiteral("action-form-") + look);
                          if (QTest::currentTestFailed()) return;
                          form->typeTile(ActionType::email)->click();
                          QTest::qWait(50);
                          check(sheet, QStringLiteral("action-form-email-") + look);
                          if (QTest::currentTestFailed()) return;
                          // The editors the watermark and the region forms open.
                          const std::vector<std::tuple<ActionType, const char*, QString, std::function<QDialog*()>>> editors{
                              {ActionType::watermark, "watermarkEditorButton", QStringLiteral("watermark-"),
                               [sheet] { return sheet->watermarkEditor(); }},
                              {ActionType::pdfRegion, "regionEditorButton", QStringLiteral("region-"),
                               [sheet] { return sheet->regionEditor(); }}};
                          for (const auto& [type, button, name, editor] : editors) {
                              form->typeTile(type)->click();
                              QTest::qWait(20);
                              sheet->findChild<QAbstractButton*>(QString::fromLatin1(button))->click();
                              QTRY_VERIFY(editor() && editor()->isVisible());
                              QVERIFY(QTest::qWaitForWindowExposed(editor()));
                              check(editor(), name + look);
                              editor()->reject();
                              QTest::qWait(20);
                              if (QTest::currentTestFailed()) return;
                          }
                          form->cancelButton()->click();
                      });
        });
    }

    // Each printer's page warns that the printer is offline exactly when
    // the sidebar says so: a ready printer, one whose last job failed and an
    // offline one, as the server's poll tells them.
    void theOfflineBannerAgreesWithTheSidebar() {
        scenes_->openWindow(Scenes::utility);
        QVERIFY(mainWindow() && QTest::qWaitForWindowExposed(mainWindow()));
        QTest::qWait(200); // a language's switch makes the content afresh, a moment after
        QVERIFY(content());
        content()->controller().setShowJobs(false);
        QStringList offline;
        for (int row = 0; row < content()->printers().rowCount(); ++row) {
            QListView* list = content()->printerList();
            const QModelIndex index = content()->printers().index(row);
            QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(index).center());
            QTest::qWait(100);
            auto* page = qobject_cast<PrinterDetailsView*>(content()->detailPage());
            QVERIFY(page);
            auto* banner = page->findChild<QWidget*>(QStringLiteral("offlineBanner"));
            QVERIFY(banner);
            const QModelIndex shown = content()->printers().index(row);
            const QString status = shown.data(PrinterListModel::StatusTextRole).toString();
            QVERIFY2(banner->isVisibleTo(page) == (status == localised("Offline")),
                     qPrintable(shown.data(Qt::DisplayRole).toString() + QStringLiteral(": ") + status));
            if (banner->isVisibleTo(page)) offline << shown.data(Qt::DisplayRole).toString();
        }
        QCOMPARE(offline, QStringList{QStringLiteral("Desk Labels")});
    }

    // The page layout editor's position and crop fields, shown in the
    // extraction assistant: each form's fields start at one x.
    void thePageLayoutEditorsForm() {
        scenes_->openWindow(Scenes::utility);
        everyLook([&](const QString& look) {
            PrinterDetailsView* page = freshPrinterPage();
            QVERIFY(page);
            inTheExtractionAssistant(page, QStringLiteral("extractions-for-the-editor-") + look,
                                     [&](ExtractionAssistantSheet* assistant) {
                PageLayoutEditorView* editor = assistant->editor();
                QVERIFY(editor);
                editor->setDetailsShown(true);
                QWidget* last = editor->findChild<QWidget*>(QStringLiteral("cropBottomField"));
                QVERIFY(last && last->isVisibleTo(assistant));
                // Scrolled to, in each scroll area it lies in.
                QTest::qWait(50);
                for (QWidget* p = last->parentWidget(); p; p = p->parentWidget())
                    if (auto* scroll = qobject_cast<QScrollArea*>(p)) scroll->ensureWidgetVisible(last);
                check(assistant, QStringLiteral("page-layout-editor-") + look);
            });
        });
    }

    void theSheets() {
        QWidget* main = scenes_->existing(Scenes::utility);
        everyLook([&](const QString& look) {
            {
                // Each of the assistant's steps, with a printer on USB and one
                // found over the network to choose from.
                test::Assistant a;
                QVERIFY(QTest::qWaitForWindowExposed(a.sheet));
                auto step = [&](const char* name) {
                    for (int i = 0; i < 100 && a.sheet->transitioning(); ++i) QTest::qWait(10);
                    QTest::qWait(50);
                    check(a.sheet, QStringLiteral("setup-%1-").arg(QLatin1String(name)) + look);
                    return !QTest::currentTestFailed();
                };
                if (!step("connect-empty")) return;
                QTRY_VERIFY(a.bus->watched());
                a.bus->plug(std::string("EPSON"), std::string("CW-C6000Ae"), 0x04b8, "E1");
                auto* connect = a.step<ConnectStepView>();
                QTRY_COMPARE(connect->usbCards().size(), 1);
                a.c()->bonjour().browserResults(
                    "_ipp._tcp.", {brevanto::dnssd::BrowseResult{"Büro Etikettendrucker", "", "local.", {{"UUID", "O1"}}}});
                QTRY_COMPARE(connect->bonjourCards().size(), 1);
                connect->usbCards().front()->click();
                if (!step("1-connect")) return;
                a.sheet->continueButton()->click();
                if (!step("2-printer")) return;
                a.step<PrinterStepView>()->manualToggle()->click();
                if (!step("2-printer-by-hand")) return;
                a.sheet->continueButton()->click();
                if (!step("3-label")) return;
                QTest::mouseClick(a.step<LabelStepView>()->customCard(), Qt::LeftButton, {}, QPoint(10, 10));
                if (!step("3-label-custom")) return;
                a.step<LabelStepView>()->tiles()[1]->click();
                a.sheet->continueButton()->click();
                if (!step("4-page")) return;
                a.step<PageStepView>()->severalTile()->click();
                if (!step("4-page-several")) return;
                auto* scroll = a.step<PageStepView>()->findChild<QScrollArea*>(QStringLiteral("stepScroll"));
                QVERIFY(scroll);
                scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
                if (!step("4-page-editor")) return;
                a.sheet->continueButton()->click();
                if (!step("5-finish")) return;
            }
            if (QTest::currentTestFailed()) return;
            {
                SymbolPickerSheet sheet(QStringLiteral("printer.fill"), main);
                sheet.open();
                QVERIFY(QTest::qWaitForWindowExposed(&sheet));
                check(&sheet, QStringLiteral("symbols-") + look);
            }
            if (QTest::currentTestFailed()) return;
            {
                CustomCommandSheet sheet(QStringLiteral("ZPL"), [](std::vector<std::uint8_t>) {}, main);
                sheet.open();
                QVERIFY(QTest::qWaitForWindowExposed(&sheet));
                check(&sheet, QStringLiteral("command-") + look);
            }
        });
    }

    // The page of every kind of printer the app has a page for: a colour
    // printer, a receipt printer, the label printers of each command set
    // family (their own rows of options, handling and image), and the
    // Bluetooth, USB, PDF and file outputs, shown on the first printer of
    // the sidebar and put back as it was after.
    void everyKindOfPrintersPage() {
        scenes_->openWindow(Scenes::utility);
        QMainWindow* main = mainWindow();
        QVERIFY(main && QTest::qWaitForWindowExposed(main));
        using Type = PrinterSettings::ConnectionType;
        struct Kind {
            const char* name;
            const char* make;
            const char* model;
            const char* language;
            Type type;
            const char* uri;
        };
        const Kind kinds[] = {
            {"colour", "Epson", "CW-C6000Ae", "ESC/Label", Type::Network, "socket://192.0.2.21:9100"},
            {"receipt", "Epson", "TM-T88VI", "ESC/POS", Type::USB, "usb://EPSON/TM-T88VI?serial=E2"},
            {"brother", "Brother", "QL-820NWB", "BROTHER", Type::Network, "socket://192.0.2.22:9100"},
            {"dymo", "Dymo", "LabelWriter 550", "Dymo", Type::USB, "usb://DYMO/LabelWriter%20550?serial=D1"},
            {"epl", "Zebra", "GK420d", "EPL", Type::Network, "lpd://192.0.2.23/queue"},
            {"tspl", "TSC", "TE200", "TSPL-EZD", Type::Network, "ipp://192.0.2.24/ipp/print"},
            {"cpcl", "TSC", "TH220", "CPCL", Type::Bluetooth, "serial:/dev/rfcomm0?baud=115200"},
            {"direct-protocol", "Honeywell", "PC42t", "Direct Protocol", Type::Network, "socket://192.0.2.25:9100"},
            {"dpl", "Honeywell", "PC42t", "DPL", Type::Network, "socket://192.0.2.26:9100"},
            {"pdf", "Epson", "CW-C6000Ae", "ESC/Label", Type::PDF, "pdf:/"},
            {"file", "Zebra", "GK420d", "ZPL", Type::RawToFile, "file:/tmp"},
        };
        ContentView* view = content();
        QVERIFY(view);
        view->controller().setShowJobs(false);
        PrinterSettings* printer = view->printers().printer(0);
        QVERIFY(printer);
        const auto make = printer->make(), model = printer->model(), language = printer->language(),
                   uri = printer->deviceURI();
        const Type type = printer->connectionType();
        // English in the light and German, the longer, in the dark: the
        // other two looks set the pages out as these do.
        const std::pair<AppLanguage, AppAppearance::Case> looks[] = {
            {AppLanguage::english, AppAppearance::light}, {AppLanguage::german, AppAppearance::dark}};
        for (const auto& [language, appearance] : looks) {
            LanguageSetting::shared().setLanguage(language);
            AppAppearance::apply(false, appearance);
            QTest::qWait(100);
            const QString look = language == AppLanguage::german ? QStringLiteral("de-dark") : QStringLiteral("en-light");
            for (const Kind& kind : kinds) {
                printer->setMake(QString::fromUtf8(kind.make));
                printer->setModel(QString::fromUtf8(kind.model));
                printer->setLanguage(QString::fromUtf8(kind.language));
                printer->setConnectionType(kind.type);
                printer->setDeviceURI(QString::fromUtf8(kind.uri));
                QVERIFY(freshPrinterPage());
                check(main, QStringLiteral("kind-%1-%2").arg(QLatin1String(kind.name), look));
                if (QTest::currentTestFailed()) break;
            }
            if (QTest::currentTestFailed()) break;
        }
        LanguageSetting::shared().setLanguage(AppLanguage::english);
        AppAppearance::apply(false, AppAppearance::system);
        printer->setMake(make);
        printer->setModel(model);
        printer->setLanguage(language);
        printer->setConnectionType(type);
        printer->setDeviceURI(uri);
    }
};

QTEST_MAIN(ScreenFitTest)
#include "tst_ScreenFit.moc"
