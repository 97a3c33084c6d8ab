#pragma once
// DYMO printers: which of the three byte protocols a model speaks.
//
// Only the model-family rules live here so far; the USB front door needs them
// to decide on the LabelWriter 550 print lock. The job writer itself (and its
// row in the generator factory) comes with the DYMO generator.
#include <string_view>

namespace brevanto::printing {

class DymoGenerator {
public:
    enum class Family { labelWriter = 0, labelWriter550 = 1, tape = 2 };

    // From the model name, upper-cased and tested with "contains": tape words
    // first (so a LabelWriter 450 Duo Tape is a tape printer), then "550",
    // "5XL" and "WIRELESS" for the 550 family, else the classic LabelWriter.
    static Family modelFamily(std::string_view model);

    // True when the upper-cased language contains "DYMO" and the model is of
    // the LabelWriter 550 family: such a printer needs the print-lock handshake.
    static bool isLabelWriter550(std::string_view language, std::string_view model);
};

} // namespace brevanto::printing
