/*
 * Shows a PickerChoices as a labelled pop-up and reports the value of the entry picked. present()
 * stores the entries in the same order as the titles it shows, so an index from the pop-up leads
 * back to its value. The row never reads or writes the printer itself; that is left to the
 * callback.
 */
#include "BrevantoPrintUtility/printerpage/SettingsPickers.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QSignalBlocker>

#include <algorithm>

#include "BrevantoPrintUtility/mainwindow/pieces/CardGroup.h"
#include "BrevantoPrintUtility/mainwindow/pieces/StretchPopup.h"

namespace brevanto::utility {

PickerRow::PickerRow(const QString& title, const QString& name, std::function<void(const QString&)> chosen,
                     QWidget* parent)
    : SideBySide(parent), label_(new QLabel(title)), popup_(new StretchPopup) {
    setObjectName(name + QStringLiteral("Row"));
    popup_->setObjectName(name + QStringLiteral("Picker"));
    QBoxLayout* layout = row();
    label_->setObjectName(name + QStringLiteral("Label"));
    // Keeps QLabel from treating a title that looks like markup as rich text.
    label_->setTextFormat(Qt::PlainText);
    label_->setAccessibleName(title);
    label_->setBuddy(popup_);
    CardGroup::markFieldLabel(label_);
    popup_->setAccessibleName(title);
    layout->addWidget(label_);
    layout->addWidget(popup_, 1);
    connect(popup_, &StretchPopup::activated, this, [this, chosen = std::move(chosen)](int index) {
        // Guards against -1 and against an index beyond the stored entries.
        if (index >= 0 && std::size_t(index) < entries_.size()) chosen(entries_[std::size_t(index)].value);
    });
}

void PickerRow::present(const PickerChoices& choices, bool enabled) {
    QStringList titles;
    for (const Choice& c : choices.entries) titles << c.title;
    entries_ = choices.entries;
    popup_->present(QString(), titles);
    // Silences the pop-up until the function returns, so showing a stored value is not reported as
    // a change.
    const QSignalBlocker quiet(popup_);
    if (popup_->currentIndex() != choices.selected) popup_->setCurrentIndex(choices.selected);
    if (popup_->placeholderText() != choices.placeholder) popup_->setPlaceholderText(choices.placeholder);
    popup_->setEnabled(enabled && choices.enabled);
}

void alignLabelColumn(std::initializer_list<QLabel*> labels) {
    int width = 0;
    // Two passes, as the widest label must be known first: hints of 60, 85 and 72 give all three a
    // minimum of 85.
    for (QLabel* l : labels) width = std::max(width, l->sizeHint().width());
    for (QLabel* l : labels) l->setMinimumWidth(width);
}

} // namespace brevanto::utility
