#pragma once
// The entries of the pickers in the Device, Printer Options and Handling
// sections, and the small conversions their sliders and fields bind to. An
// entry's value is what the printer stores; a stored value that no entry has
// (an older configuration, a model the edition does not drive) selects no
// entry and stays stored until the user picks one. No widgets.
#include <QString>

#include <vector>

#include "BrevantoPrintUtility/printerpage/ConnectionRules.h"

namespace brevanto::utility {

class PrinterSettings;

// A picker's entries, which one the stored value selects (-1: none) and
// whether there is anything to choose.
struct PickerChoices {
    std::vector<Choice> entries;
    int selected = -1;
    bool enabled = true;
    // Shown dimmed while no entry is selected: a stored make or model the
    // lists lack, so the user still sees what the printer holds.
    QString placeholder;
};

// The makes the edition drives; disabled with fewer than two.
PickerChoices makeChoices(const PrinterSettings& printer);
// The edition's models of the stored make; disabled with fewer than two.
PickerChoices modelChoices(const PrinterSettings& printer);
// The model's resolutions ("300 dpi", "300 × 600 dpi", tagged "w300h600"),
// then "Custom…" tagged "custom".
PickerChoices resolutionChoices(const PrinterSettings& printer, bool resolutionCustom);
// "Left" and "Right"; None selects neither.
PickerChoices printHeadChoices(const PrinterSettings& printer);

PickerChoices orientationChoices(const PrinterSettings& printer);
PickerChoices mediaSensingChoices(const PrinterSettings& printer);
// "Tear off", then the peeler, rewinder, cutter and applicator the
// catalogue model has.
PickerChoices operationModeChoices(const PrinterSettings& printer);
PickerChoices cutterModeChoices(const PrinterSettings& printer);
PickerChoices backfeedChoices(const PrinterSettings& printer);

// A slider over a whole-number setting stores its position truncated toward
// zero (14.7 stores 14, -0.5 stores 0).
qint64 sliderStoredValue(double position);
// "6 in/sec".
QString speedDisplayText(qint64 speed);

} // namespace brevanto::utility
