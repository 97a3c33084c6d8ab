/*
 * Turns lengths into text in one place, lengthText, on which both the kept names and the
 * translated captions build, so they round and trim alike.
 */
#include "BrevantoPrintUtility/model/LabelSizeText.h"

#include <cmath>

#include "BrevantoLocalisation/Translator.h"

namespace brevanto::utility {

std::string lengthText(double value, SizeUnit unit, const QLocale& locale) {
    const int decimals = unit == SizeUnit::millimetres ? 1 : 3;
    const double scale = std::pow(10.0, decimals);
    double rounded = std::round(value * scale) / scale; // halves away from zero
    // Negative zero compares equal to 0, so this replaces it too: -0.04 mm scales to -0.4 and
    // rounds to -0.
    if (rounded == 0) rounded = 0.0; // -0.05 mm is no "-0"
    QLocale plain = locale;
    plain.setNumberOptions(plain.numberOptions() | QLocale::OmitGroupSeparator);
    QString text = plain.toString(rounded, 'f', decimals);
    const QString point = plain.decimalPoint();
    // Trimming stops at the decimal point, so 100.0 becomes "100" and not "1"; 2.125 keeps all its
    // decimals.
    if (text.contains(point)) {
        while (text.endsWith(plain.zeroDigit())) text.chop(plain.zeroDigit().size());
        if (text.endsWith(point)) text.chop(point.size());
    }
    return text.toStdString();
}

std::string labelSizeName(double width, double height, SizeUnit unit, const QLocale& locale) {
    return lengthText(width, unit, locale) + " \u00d7 " + lengthText(height, unit, locale) +
           (unit == SizeUnit::millimetres ? " mm" : " in");
}

std::string millimetreCaption(double width, double height) {
    return localisation::Translator::tr("%@ \u00d7 %@ mm", lengthText(width, SizeUnit::millimetres),
                                        lengthText(height, SizeUnit::millimetres));
}

std::string labelSizeCaption(std::int64_t width, std::int64_t height) {
    // Dividing by 100.0 keeps the fraction: 10160 becomes 101.6.
    return millimetreCaption(static_cast<double>(width) / 100.0, static_cast<double>(height) / 100.0);
}

std::string nameWithCaption(const std::string& name, const std::string& caption) {
    // The match is exact: a name kept with a decimal comma still gets a caption written with a
    // point.
    return name == caption ? name : name + " \u00b7 " + caption;
}

} // namespace brevanto::utility
