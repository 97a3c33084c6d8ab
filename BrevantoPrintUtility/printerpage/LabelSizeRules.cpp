#include "BrevantoPrintUtility/printerpage/LabelSizeRules.h"

#include <algorithm>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <locale.h>
#include <string>

#include <QLocale>

#include "BrevantoPrintUtility/app/Localised.h"
#include "BrevantoPrintUtility/model/LabelSizeText.h"
#include "BrevantoPrintUtility/printerpage/testlabel/TestLabel.h"
#include "platform/graphics/DrawingContext.h"
#include "platform/text/Format.h"

namespace brevanto::utility {

namespace {

locale_t cLocale() {
    static const locale_t locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
    return locale;
}

} // namespace

std::optional<double> parseCNumber(const QString& text) {
    const std::string bytes = text.toStdString();
    // strtod skips leading white space and stops at an embedded NUL; the
    // whole text must be the number.
    if (bytes.empty() || bytes.find('\0') != std::string::npos) return std::nullopt;
    const unsigned char first = static_cast<unsigned char>(bytes.front());
    if (first == ' ' || (first >= '\t' && first <= '\r')) return std::nullopt;
    char* end = nullptr;
    const double value = strtod_l(bytes.c_str(), &end, cLocale());
    if (end != bytes.c_str() + bytes.size()) return std::nullopt;
    return value;
}

std::optional<std::int64_t> hundredthsOf(double value, int unit) {
    const double scaled = std::round(value * hundredthsPerUnit(unit)); // halves away from zero
    // 2^63 itself does not fit; every double below it in magnitude does.
    constexpr double limit = 9223372036854775808.0;
    if (!std::isfinite(scaled) || scaled >= limit || scaled < -limit) return std::nullopt;
    return static_cast<std::int64_t>(scaled);
}

bool fitsTestLabel(std::int64_t width, std::int64_t height, qint64 horizontalDPI, qint64 verticalDPI) {
    // The test print's own conversion to dots, so the two never disagree.
    model::PrinterConfig config;
    config.resolution = {horizontalDPI, verticalDPI};
    const TestLabelSpec spec = testLabelSpec(config, TestLabelSize{width, height});
    constexpr std::int64_t side = graphics::DrawingContext::maxBitmapSide;
    return spec.width <= side && spec.height <= side;
}

QString trimmedSizeName(const QString& name) {
    auto blank = [](QChar c) { return c == u'\t' || c.category() == QChar::Separator_Space; };
    qsizetype from = 0;
    qsizetype to = name.size();
    while (from < to && blank(name[from])) ++from;
    while (to > from && blank(name[to - 1])) --to;
    return name.mid(from, to - from);
}

QString sizeText(std::int64_t width, std::int64_t height) {
    return QString::fromStdString(labelSizeCaption(width, height));
}

QString offsetMillimetreText(qint64 dots, qint64 dpi) {
    return QLocale().toString(double(dots) / double(std::max<qint64>(dpi, 1)) * 25.4, 'f', 1) + QStringLiteral(" mm");
}

std::optional<double> parseTypedNumber(const QString& text) {
    // The interface language's decimal separator, without group separators
    // (so "1.500" is not fifteen hundred in German), else the C notation;
    // blanks around the number are refused in both, as the C reading does.
    if (text.isEmpty() || text.front().isSpace() || text.back().isSpace()) return std::nullopt;
    QLocale locale;
    locale.setNumberOptions(locale.numberOptions() | QLocale::RejectGroupSeparator);
    bool ok = false;
    const double value = locale.toDouble(text, &ok);
    if (ok) return value;
    return parseCNumber(text);
}

qint64 offsetAcrossResolution(const IntegerList& resolution) {
    return resolution.isEmpty() ? 203 : resolution.first();
}

qint64 offsetAlongResolution(const IntegerList& resolution) {
    return resolution.isEmpty() ? 203 : resolution.last();
}

qint64 steppedOffset(qint64 value, bool up) {
    if (up ? value >= offsetStepMaximum : value <= offsetStepMinimum) return value;
    return std::clamp(up ? value + offsetStep : value - offsetStep, offsetStepMinimum, offsetStepMaximum);
}

QString listCountText(std::string_view section, qint64 n) {
    struct Keys {
        std::string_view section, one, many;
    };
    static constexpr Keys keys[] = {
        {"sizes", "1 Size", "%lld Sizes"},
        {"extractions", "1 Extraction", "%lld Extractions"},
        {"actions", "1 Action", "%lld Actions"},
    };
    for (const Keys& k : keys)
        if (k.section == section) return n == 1 ? localised(k.one) : localised(k.many, n);
    return QString();
}

} // namespace brevanto::utility
