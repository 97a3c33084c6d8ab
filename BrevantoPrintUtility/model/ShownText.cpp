/*
 * Runs Qt and UTF-8 text through the platform's display rules and returns QStrings, escaping menu
 * names last.
 */
#include "BrevantoPrintUtility/model/ShownText.h"

namespace brevanto::utility {

namespace {

// Borrows the caller's characters without copying; the length is explicit because a QStringView
// need not be null-terminated.
std::u16string_view units(QStringView text) { return {text.utf16(), std::size_t(text.size())}; }

QString fromUnits(const std::u16string& text) { return QString::fromStdU16String(text); }

} // namespace

QString shownName(QStringView text) { return fromUnits(brevanto::text::shownName(units(text))); }

QString shownName(const std::string& utf8) { return QString::fromStdString(brevanto::text::shownName(utf8)); }

// Doubling after shownName means no cut made there can split a pair; "A&B" grows to "A&&B".
QString shownMenuName(QStringView text) { return shownName(text).replace(u'&', QStringLiteral("&&")); }

QString shownMenuName(const std::string& utf8) { return shownName(utf8).replace(u'&', QStringLiteral("&&")); }

QString shownMessage(QStringView text) { return fromUnits(brevanto::text::shownMessage(units(text))); }

QString shownMessage(const std::string& utf8) { return QString::fromStdString(brevanto::text::shownMessage(utf8)); }

} // namespace brevanto::utility
