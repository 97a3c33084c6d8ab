#pragma once
// A labelled pop-up row of PickerChoices, as the Device, Printer Options and
// Handling sections use them: the entries' titles, the stored value's entry
// selected (none when no entry has it) and the entry's value handed to the
// caller when the user picks one.
#include "BrevantoPrintUtility/mainwindow/pieces/SideBySide.h"

class QLabel;

#include <functional>
#include <initializer_list>

#include "BrevantoPrintUtility/printerpage/PrinterSettingsChoices.h"

namespace brevanto::utility {

class StretchPopup;

// Gives the labels of a section's rows one width, so their controls start
// in one column.
void alignLabelColumn(std::initializer_list<QLabel*> labels);

// The title beside its pop-up, or above it on a narrow card.
class PickerRow : public SideBySide {
    Q_OBJECT
public:
    // The row is `name` + "Row", its pop-up `name` + "Picker".
    PickerRow(const QString& title, const QString& name, std::function<void(const QString& value)> chosen,
              QWidget* parent = nullptr);

    // Also disables the pop-up when the choices say there is nothing to
    // choose or `enabled` is false.
    void present(const PickerChoices& choices, bool enabled = true);
    StretchPopup* popup() const { return popup_; }
    QLabel* label() const { return label_; }

private:
    QLabel* label_;
    StretchPopup* popup_;
    std::vector<Choice> entries_;
};

} // namespace brevanto::utility
