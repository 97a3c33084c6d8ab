#include "BrevantoPrintUtility/mainwindow/pieces/StretchPopup.h"

#include <QSignalBlocker>

#include "BrevantoPrintUtility/model/ShownText.h"

namespace brevanto::utility {

StretchPopup::StretchPopup(QWidget* parent) : QComboBox(parent) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setSizeAdjustPolicy(QComboBox::AdjustToContents);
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
    const QSignalBlocker quiet(this);
    if (this->options() != options) {
        clear();
        for (const QString& option : options) addTitle(option);
    }
    setCurrentIndex(findData(selection, titleRole, Qt::MatchExactly));
}

void StretchPopup::addTitle(const QString& title) {
    addItem(shownName(title));
    setItemData(count() - 1, title, titleRole);
}

} // namespace brevanto::utility
