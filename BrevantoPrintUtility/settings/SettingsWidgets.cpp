/*
 * Builds and styles the small widgets that settings pages are put together from. The builders take
 * no parent, so the caller places the result in a layout, which gives it one. The exception is
 * scrollingColumn, which fills a widget the caller already has and returns the layout to add rows
 * to.
 */
#include "BrevantoPrintUtility/settings/SettingsWidgets.h"

#include <QApplication>
#include <QEvent>
#include <QFrame>
#include <QScrollArea>
#include <QVBoxLayout>

#include "BrevantoPrintUtility/mainwindow/pieces/CardToggleRow.h"
#include "BrevantoPrintUtility/mainwindow/pieces/Divider.h"
#include "BrevantoPrintUtility/mainwindow/pieces/IconBadge.h"
#include "BrevantoPrintUtility/mainwindow/pieces/ViewStyle.h"

namespace brevanto::utility {

void setSecondary(QWidget* widget) { setForeground(widget, ViewColour::secondary); }

void setCaption(QWidget* widget) { widget->setFont(textStyleFont(TextStyle::caption)); }

QFont titleFont() { return textStyleFont(TextStyle::title2, QFont::Bold); }

QFont headlineFont() { return textStyleFont(TextStyle::headline); }

QFrame* divider(Qt::Orientation orientation) {
    auto* line = new Divider(orientation);
    line->setObjectName(QStringLiteral("divider"));
    return line;
}

// Starts hidden and without text; showProblem gives it both its text and its visibility.
QLabel* problemLabel(const QString& objectName) {
    auto* label = plainLabel(QString(), objectName);
    label->setWordWrap(true);
    setForeground(label, ViewColour::red);
    label->hide();
    return label;
}

void showProblem(QLabel* label, const QString& text) {
    label->setText(text);
    label->setAccessibleName(text);
    label->setVisible(!text.isEmpty());
}

// `tab` must not have a layout yet, because the outer one is installed on it here.
QVBoxLayout* scrollingColumn(QWidget* tab) {
    auto* outer = new QVBoxLayout(tab);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("tabScroll"));
    // The page follows the viewport's width, so word-wrapped labels can wrap to it. With the
    // horizontal bar off, content that can't shrink that far is cut off.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("tabPage"));
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(18);
    // Keeps a short page's rows together at the top instead of spreading them over the height.
    column->setAlignment(Qt::AlignTop);
    scroll->setWidget(page);
    outer->addWidget(scroll);
    return column;
}

CardToggleRow* toggleRow(const QString& title, const QString& objectName, bool on) {
    auto* row = new CardToggleRow(title, std::nullopt, on);
    row->setObjectName(objectName);
    // The switch's name is derived from the row's: "notifyRow" gives "notifyRowSwitch". Renaming a
    // row therefore renames its switch too.
    row->toggle()->setObjectName(objectName + QStringLiteral("Switch"));
    return row;
}

QWidget* appIcon(int size) {
    if (QApplication::windowIcon().isNull()) {
        // No icon of its own: the printer symbol on the accent, as the app's badges are drawn.
        auto* badge = new IconBadge(QStringLiteral("printer.fill"), size, ViewColour::accent, true);
        badge->setObjectName(QStringLiteral("appIcon"));
        return badge;
    }
    auto* label = new QLabel;
    label->setObjectName(QStringLiteral("appIcon"));
    label->setFixedSize(size, size);
    // Passing the pixel ratio keeps the icon sharp: size 48 at a ratio of 2 asks for up to 96 × 96
    // pixels, shown in 48 × 48.
    label->setPixmap(QApplication::windowIcon().pixmap(QSize(size, size), label->devicePixelRatioF()));
    return label;
}

} // namespace brevanto::utility
