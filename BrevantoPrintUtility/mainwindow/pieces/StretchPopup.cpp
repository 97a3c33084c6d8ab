#include "BrevantoPrintUtility/mainwindow/pieces/StretchPopup.h"

#include <QSignalBlocker>

namespace brevanto::utility {

StretchPopup::StretchPopup(QWidget* parent) : QComboBox(parent) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setSizeAdjustPolicy(QComboBox::AdjustToContents);
    connect(this, &QComboBox::activated, this, [this](int index) {
        if (index < 0) return;
        Q_EMIT selectionChosen(itemText(index));
    });
}

QStringList StretchPopup::options() const {
    QStringList out;
    out.reserve(count());
    for (int i = 0; i < count(); ++i) out << itemText(i);
    return out;
}

void StretchPopup::present(const QString& selection, const QStringList& options) {
    const QSignalBlocker quiet(this);
    if (this->options() != options) {
        clear();
        addItems(options);
    }
    setCurrentIndex(findText(selection, Qt::MatchExactly | Qt::MatchCaseSensitive));
}

} // namespace brevanto::utility
