#pragma once
// The rules of the label sizes editor and of the small rows that summarise a
// printer's lists: how a typed width or height is read (the C locale's
// notation, whatever the interface language), how it becomes hundredths of
// a millimetre, which sizes a test label can still be drawn at, and the
// texts of sizes, offsets and counts. No widgets; tested with tables.
#include <QString>

#include <cstdint>
#include <optional>
#include <string_view>

#include "BrevantoPrintUtility/model/ModelField.h"

namespace brevanto::utility {

// The whole text as one floating-point number in the C locale's notation
// (sign, "." as the decimal point, exponent, the hexadecimal form, the words
// for infinity and not-a-number); none when anything else is present,
// blanks around it included.
std::optional<double> parseCNumber(const QString& text);

// The typed unit of the editor: 0 millimetres, anything else inches.
inline constexpr int millimetreUnit = 0;
inline constexpr int inchUnit = 1;
inline double hundredthsPerUnit(int unit) { return unit == millimetreUnit ? 100.0 : 2540.0; }

// `value` in the unit as hundredths of a millimetre, rounded half away from
// zero; none when the product is not finite or does not fit 64 bits.
std::optional<std::int64_t> hundredthsOf(double value, int unit);

// Whether a test label of that size can be drawn at the printer's
// resolution (horizontal for the width, vertical for the height): neither
// side, in the test print's dots, past the largest bitmap it draws.
bool fitsTestLabel(std::int64_t width, std::int64_t height, qint64 horizontalDPI, qint64 verticalDPI);

// The name as stored: tabs and Unicode space separators trimmed from both
// ends (line breaks stay).
QString trimmedSizeName(const QString& name);

// A typed number: in the interface language's notation ("101,6" in German)
// or in the C notation of parseCNumber; none when it is neither, or with
// blanks around it.
std::optional<double> parseTypedNumber(const QString& text);

// The caption of a size in hundredths of a millimetre, as the app writes
// one: "101,6 × 152,4 mm" in German, "62 × 29 mm".
QString sizeText(std::int64_t width, std::int64_t height);

// "%.1f mm" of an offset in dots at `dpi` (below 1 counts as 1), with the
// interface language's decimal separator.
QString offsetMillimetreText(qint64 dots, qint64 dpi);
// The resolution the offset rows convert with: the first value across, the
// last along, 203 when the list is empty.
qint64 offsetAcrossResolution(const IntegerList& resolution);
qint64 offsetAlongResolution(const IntegerList& resolution);
// The range of the offset rows' step buttons, and their step.
inline constexpr qint64 offsetStepMinimum = -2000;
inline constexpr qint64 offsetStepMaximum = 2000;
inline constexpr qint64 offsetStep = 4;
// The value after one step up (`up`) or down, brought into the step range;
// unchanged at (or past) the bound it steps towards.
qint64 steppedOffset(qint64 value, bool up);

// The count of a list card, translated: the key for one entry at 1, the
// plural key with n for any other n. `section` is "sizes", "extractions" or
// "actions".
QString listCountText(std::string_view section, qint64 n);

} // namespace brevanto::utility
