#pragma once
// How the app writes a label size, in the names it gives new printers, sizes
// and extraction groups and in every caption it shows: the width, " × " (the
// multiplication sign between spaces), the height, a space and the unit —
// "4 × 6 in", "62 × 29 mm", "101,6 × 152,4 mm" in German. Lengths take the
// interface language's decimal separator, no group separator, and as few
// decimals as they need: millimetres to a tenth, inches to a thousandth (the
// precision the size fields show).
//
// A name is made once and then kept as it was made: it is read in whatever
// language the app speaks later, written into the queue's PPD (Latin-1, shown
// by every program's print dialog) and matched by the server. Names therefore
// carry the unit symbols "mm" and "in" that read the same in every language,
// as the makers' roll names in the catalogue do ("DK-1201 Address (29 × 90
// mm)"). A caption is never stored, and speaks the interface language.
#include <QLocale>

#include <cstdint>
#include <string>

namespace brevanto::utility {

enum class SizeUnit { millimetres, inches };

// A length in the unit, rounded to its precision, in the locale's notation
// without group separators and without trailing zeros ("101,6", "62",
// "2,125"); a rounded zero is "0", never "-0".
std::string lengthText(double value, SizeUnit unit, const QLocale& locale = QLocale());

// The name the app gives a size it makes: "W × H mm" or "W × H in".
std::string labelSizeName(double width, double height, SizeUnit unit, const QLocale& locale = QLocale());

// The caption of a size in millimetres: "W × H mm" through the translator,
// the lengths to a tenth of a millimetre; and of one stored in hundredths.
std::string millimetreCaption(double width, double height);
std::string labelSizeCaption(std::int64_t width, std::int64_t height);

// "name · caption" of a size in a list, or the name alone where it says
// what the caption would ("62 × 29 mm" once, not twice).
std::string nameWithCaption(const std::string& name, const std::string& caption);

} // namespace brevanto::utility
