/*
 * A combo box whose items carry two strings: the text shown and, under titleRole, the title as
 * given. Lookups, comparisons and the emitted signal use the second, so the shown form can differ
 * without affecting callers. present() fills and selects, while painting shortens only the drawn
 * text.
 */
#include "BrevantoPrintUtility/mainwindow/pieces/StretchPopup.h"

#include <QSignalBlocker>
#include <QStyleOptionComboBox>
#include <QStylePainter>

#include <algorithm>

#include "BrevantoPrintUtility/model/ShownText.h"

namespace brevanto::utility {

StretchPopup::StretchPopup(QWidget* parent) : QComboBox(parent) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setSizeAdjustPolicy(QComboBox::AdjustToContents);
    // QComboBox emits activated only for a user's choice, even when the same item is chosen again,
    // so setting the index in code does not come through here.
    connect(this, &QComboBox::activated, this, [this](int index) {
        if (index < 0) return;
        Q_EMIT selectionChosen(title(index));
    });
}

QStringList StretchPopup::options() const {
    QStringList out;
    out.reserve(count());
    for (int i = 0; i < count(); ++i) out << title(i);
    return out;
}

void StretchPopup::present(const QString& selection, const QStringList& options) {
    // Holds back all signals of this combo box until return, including currentIndexChanged from
    // the clearing and refilling.
    const QSignalBlocker quiet(this);
    if (this->options() != options) {
        clear();
        for (const QString& option : options) addTitle(option);
    }
    // findData gives -1 when no item has the title, which clears the current item; among equal
    // titles the first is selected.
    setCurrentIndex(findData(selection, titleRole, Qt::MatchExactly));
}

QSize StretchPopup::minimumSizeHint() const {
    // Room for a few characters beside the arrow.
    constexpr int leastCharacters = 8;
    QStyleOptionComboBox option;
    initStyleOption(&option);
    const QFontMetrics metrics = fontMetrics();
    const QSize text(metrics.horizontalAdvance(QLatin1Char('x')) * leastCharacters, metrics.height());
    const QSize least = style()->sizeFromContents(QStyle::CT_ComboBox, &option, text, this);
    const QSize own = QComboBox::minimumSizeHint();
    // The smaller width wins: an own minimum of 180 against a least of 90 gives 90, while short
    // titles that need only 70 keep 70.
    return {std::min(own.width(), least.width()), own.height()};
}

void StretchPopup::paintEvent(QPaintEvent* event) {
    if (isEditable()) {
        QComboBox::paintEvent(event);
        return;
    }
    // As the combo box paints itself, with a title too long for the field
    // shortened at its end.
    QStylePainter painter(this);
    painter.setPen(palette().color(QPalette::Text));
    QStyleOptionComboBox option;
    initStyleOption(&option);
    painter.drawComplexControl(QStyle::CC_ComboBox, option);
    if (currentIndex() < 0 && !placeholderText().isEmpty()) {
        option.palette.setBrush(QPalette::ButtonText, option.palette.placeholderText());
        option.currentText = placeholderText();
    }
    QRect field = style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, this);
    int room = field.width() - 2; // the label's own inset
    if (!option.currentIcon.isNull()) room -= option.iconSize.width() + 4;
    // A field 100 wide with a 16-wide icon leaves 100 - 2 - 20 = 78 for the text. The floor of 0
    // covers a field narrower than its icon. Only the style option is changed, so the item keeps
    // its full text.
    option.currentText = fontMetrics().elidedText(option.currentText, Qt::ElideRight, std::max(0, room));
    painter.drawControl(QStyle::CE_ComboBoxLabel, option);
}

void StretchPopup::addTitle(const QString& title) {
    addItem(shownName(title));
    // Relies on addItem having appended at the end, which makes count() - 1 the new item.
    setItemData(count() - 1, title, titleRole);
}

} // namespace brevanto::utility
