/*
 * Keeps the rows of a combo box in step with options_, so that a row's index also finds its
 * option's value.
 */
#include "BrevantoPrintUtility/printerpage/colour/OptionPopup.h"

#include <QSignalBlocker>

namespace brevanto::utility {

OptionPopup::OptionPopup(QWidget* parent) : StretchPopup(parent) {
    connect(this, &QComboBox::activated, this, [this](int index) {
        if (index >= 0 && std::size_t(index) < options_.size()) Q_EMIT chosen(options_[std::size_t(index)].value);
    });
}

void OptionPopup::present(const std::vector<MenuOption>& options, const QString& value) {
    // Refilling and selecting would otherwise emit the combo box's index signals on a mere
    // refresh.
    const QSignalBlocker quiet(this);
    if (options != options_) {
        options_ = options;
        clear();
        for (const MenuOption& o : options_) addTitle(o.title);
    }
    // A value that no option has leaves -1, which selects nothing; of several equal values the
    // first is shown.
    int index = -1;
    for (std::size_t i = 0; i < options_.size(); ++i)
        if (options_[i].value == value) {
            index = int(i);
            break;
        }
    if (currentIndex() != index) setCurrentIndex(index);
}

QString OptionPopup::value() const {
    const int i = currentIndex();
    return i >= 0 && std::size_t(i) < options_.size() ? options_[std::size_t(i)].value : QString();
}

bool OptionPopup::choose(const QString& title) {
    const int index = findData(title, titleRole, Qt::MatchExactly);
    if (index < 0) return false;
    setCurrentIndex(index);
    // Qt emits activated for the user's choice but not for setCurrentIndex, and chosen hangs on
    // it.
    Q_EMIT activated(index);
    return true;
}

} // namespace brevanto::utility
