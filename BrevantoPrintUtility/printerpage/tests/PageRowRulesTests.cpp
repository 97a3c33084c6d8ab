// The rules behind the information section, the list cards, the offset rows
// and the label sizes editor: which rows show, how typed numbers are read
// and converted, which sizes a test label can still be drawn at, and the
// texts of counts, sizes and offsets.
#include <QLocale>
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "BrevantoPrintUtility/model/PrinterSettings.h"
#include "BrevantoPrintUtility/printerpage/FormLayout.h"
#include "BrevantoPrintUtility/printerpage/LabelSizeRules.h"
#include "BrevantoPrintUtility/printerpage/SettingsSearch.h"

using namespace brevanto;
using namespace brevanto::utility;
using Type = PrinterSettings::ConnectionType;

namespace {

// The separator is chosen by whether anything has been written yet, so there is no leading comma,
// and an empty list gives "", the text the cases expect for a section that shows nothing.
std::string joined(const std::vector<std::string_view>& ids) {
    std::string out;
    for (auto id : ids) out += (out.empty() ? "" : ",") + std::string(id);
    return out;
}

// The unique_ptr takes over the raw pointer that initNewPrinter returns. An empty uri makes a
// printer that has no device yet, which is what the list card test below relies on.
std::unique_ptr<PrinterSettings> printer(Type type, const char* uri) {
    std::unique_ptr<PrinterSettings> p(PrinterSettings::initNewPrinter("Desk"));
    p->setConnectionType(type);
    p->setDeviceURI(uri);
    return p;
}

} // namespace

// Both flags of the printer itself are on from the start, so a row that is missing in a case can
// only be missing because of the page's conditions. The second case shows that AirPrint alone adds
// nothing: its row needs Bonjour sharing as well.
TEST(InformationRows, SharingRowsFollowTheServerWideSwitchesOnly) {
    auto p = printer(Type::USB, "");
    p->setShared(true);
    p->setAirPrint(true);
    struct Case {
        bool bonjour, airPrint;
        const char* rows;
    } cases[] = {
        {false, false, "name,location,icon"},
        {false, true, "name,location,icon"},
        {true, false, "name,location,shareBonjour,icon"},
        {true, true, "name,location,shareBonjour,airPrint,icon"},
    };
    for (const Case& c : cases) {
        PageConditions page{.networkSharing = c.bonjour, .airPrintSharing = c.airPrint};
        EXPECT_EQ(joined(sectionRows(SectionID::info, *p, page)), c.rows) << c.bonjour << c.airPrint;
    }
    // The printer's own flags stay whatever the rows show.
    EXPECT_TRUE(p->shared());
    // Reading the flags after all four cases checks that working out the rows does not write to
    // the printer, even where the switches hid both sharing rows.
    EXPECT_TRUE(p->airPrint());

    // With both switches on all five rows are candidates, so the search alone narrows them. A
    // match on the section's title keeps every row, a match on one row keeps that row, and "ICON"
    // shows that case is ignored.
    const PageConditions both{.networkSharing = true, .airPrintSharing = true};
    struct Search {
        const char* query;
        const char* rows;
    } searches[] = {
        {"location", "location"},
        {"printer information", "name,location,shareBonjour,airPrint,icon"},
        {"airprint", "airPrint"},
        {"ICON", "icon"},
        {"zzz", ""},
    };
    for (const Search& s : searches)
        EXPECT_EQ(joined(presentRows(SectionID::info, *p, both, SettingsSearch(s.query))), s.rows) << s.query;
}

TEST(ListCards, ExistWithADeviceAndFollowTheSearch) {
    auto none = printer(Type::USB, "");
    auto pdf = printer(Type::PDF, "PDF");
    auto usb = printer(Type::USB, "usb://P?serial=1&location=2");
    for (std::string_view id : {SectionID::sizes, SectionID::extractions, SectionID::actions}) {
        // An empty device address hides the three list sections altogether, whatever the
        // connection type. Any address brings in the single row "listCard", and "PDF" counts as
        // one.
        EXPECT_EQ(joined(sectionRows(id, *none, {})), "") << id;
        EXPECT_EQ(joined(sectionRows(id, *pdf, {})), "listCard") << id;
        EXPECT_EQ(joined(sectionRows(id, *usb, {})), "listCard") << id;
    }
    // Keeps just the three list sections from what the page shows, in the page's order. Queries
    // such as "size" or "printer" may match other sections too, and those matches must not disturb
    // these expectations.
    auto shown = [&](const char* query) {
        std::string out;
        for (std::string_view id : presentSections(*pdf, SettingsSearch(query)))
            if (id == SectionID::sizes || id == SectionID::extractions || id == SectionID::actions)
                out += (out.empty() ? "" : ",") + std::string(id);
        return out;
    };
    EXPECT_EQ(shown(""), "sizes,extractions,actions");
    EXPECT_EQ(shown("size"), "sizes");
    EXPECT_EQ(shown("extraction"), "extractions");
    EXPECT_EQ(shown("print actions"), "actions");
    // A search is a part of a word too: "actions" is in "Label Extractions",
    // and in the Tools section's "Other Actions".
    EXPECT_EQ(shown("actions"), "extractions,actions");
    // This one looks at the unfiltered sections and needs the USB printer, because a PDF printer
    // has no Tools section that "actions" could find.
    EXPECT_EQ(joined(presentSections(*usb, SettingsSearch("actions"))), "extractions,actions,tools");
    // "printer" is part of other sections' texts but of none of the three list cards, so the
    // filtered result is empty although the page itself still shows something.
    EXPECT_EQ(shown("printer"), "");
}

// The singular is used for exactly 1; 0 takes the plural like 2, 3 and 12. The section id picks
// the noun, so each of the three lists is tried with zero, one and several.
TEST(ListCards, CountTexts) {
    struct Case {
        std::string_view section;
        qint64 n;
        const char* text;
    } cases[] = {
        {"sizes", 0, "0 Sizes"},          {"sizes", 1, "1 Size"},           {"sizes", 3, "3 Sizes"},
        {"extractions", 0, "0 Extractions"}, {"extractions", 1, "1 Extraction"}, {"extractions", 2, "2 Extractions"},
        {"actions", 0, "0 Actions"},      {"actions", 1, "1 Action"},       {"actions", 12, "12 Actions"},
    };
    for (const Case& c : cases) EXPECT_EQ(listCountText(c.section, c.n).toStdString(), c.text) << c.section << c.n;
}

// Millimetres are dots / dpi × 25.4 with one decimal: 8 at 203 gives 1.001, shown as "1.0 mm", and
// 2500 gives 312.8. A resolution below 1 counts as 1, so 4 dots at 0 or at -300 are 4 × 25.4 =
// 101.6, with no division by zero and no flipped sign.
TEST(OffsetRows, MillimetresAtTheRowsResolution) {
    struct Case {
        qint64 dots, dpi;
        const char* text;
    } cases[] = {
        {8, 203, "1.0 mm"}, {-12, 300, "-1.0 mm"}, {4, 0, "101.6 mm"}, {4, -300, "101.6 mm"},
        {0, 203, "0.0 mm"}, {2500, 203, "312.8 mm"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(offsetMillimetreText(c.dots, c.dpi).toStdString(), c.text) << c.dots << " at " << c.dpi;

    // Across reads the first entry of the resolution list and along reads the second. A list with
    // one entry serves both directions, and an empty list falls back to 203.
    EXPECT_EQ(offsetAcrossResolution({300, 600}), 300);
    EXPECT_EQ(offsetAlongResolution({300, 600}), 600);
    EXPECT_EQ(offsetAcrossResolution({}), 203);
    EXPECT_EQ(offsetAlongResolution({}), 203);
    EXPECT_EQ(offsetAlongResolution({300}), 300);
}

// A step is 4 dots and the step range is -2000 to 2000, so 1998 up stops at 2000 instead of 2002.
// A typed 2500 is outside: stepping further out leaves it alone, while stepping back lands on the
// limit 2000, not on 2496.
TEST(OffsetRows, StepsStayInTheStepRangeButTypedValuesOutsideItStay) {
    struct Case {
        qint64 from;
        bool up;
        qint64 to;
    } cases[] = {
        {0, true, 4},          {0, false, -4},        {1998, true, 2000},  {2000, true, 2000},
        {-1999, false, -2000}, {-2000, false, -2000}, {2500, true, 2500},  {2500, false, 2000},
        {-9000, false, -9000}, {-9000, true, -2000},
    };
    for (const Case& c : cases) EXPECT_EQ(steppedOffset(c.from, c.up), c.to) << c.from << (c.up ? " up" : " down");
}

// The text must be a number from its first to its last character: blanks at either end, a unit, a
// decimal comma or a bare exponent refuse it. Hexadecimal is read as in C, so "0x1.8p0" is 1.5 ×
// 2^0 = 1.5. Digits of other scripts are refused.
TEST(LabelSizeEntry, ReadsTheWholeTextInTheCLocalesNotation) {
    struct Case {
        const char* text;
        std::optional<double> value;
    } cases[] = {
        {"2.0", 2.0},      {"+1.5", 1.5},   {"-3", -3.0},     {".5", 0.5},    {"5.", 5.0},
        {"1e1", 10.0},     {"2.5E-1", 0.25}, {"0x1p1", 2.0},  {"0X10", 16.0}, {"0x1.8p0", 1.5},
        {"2,5", {}},       {" 2", {}},      {"2 ", {}},       {"\t2", {}},    {"2\n", {}},
        {"", {}},          {"1 000", {}},   {"2.0mm", {}},    {"abc", {}},    {"٢", {}},
        {"1e", {}},        {"--1", {}},
    };
    for (const Case& c : cases) {
        const auto got = parseCNumber(QString::fromUtf8(c.text));
        EXPECT_EQ(got.has_value(), c.value.has_value()) << c.text;
        // Both sides are checked before they are dereferenced, so a case where just one of them
        // has a value fails in the line above and does not read an empty optional.
        if (got && c.value) {
            EXPECT_DOUBLE_EQ(*got, *c.value) << c.text;
        }
    }
    // The words are read too; the editor then refuses them as not finite.
    for (const char* word : {"inf", "INFINITY", "-Inf", "nan", "NaN"}) {
        const auto got = parseCNumber(QString::fromLatin1(word));
        // ASSERT rather than EXPECT, because the next line dereferences the result.
        ASSERT_TRUE(got) << word;
        EXPECT_FALSE(std::isfinite(*got)) << word;
    }
    // The octal escape ends after three digits, so the bytes are '2', NUL and '3'. The length 3
    // has to be passed, or the QString would end at the NUL and the text would be a plain "2",
    // which is accepted.
    EXPECT_FALSE(parseCNumber(QString::fromUtf8("2\0003", 3))) << "an embedded NUL";
}

// Millimetres are multiplied by 100 and inches by 2540, then rounded with halves away from zero:
// 0.125 inch is 317.5 and becomes 318, and -0.005 mm becomes -1. The result must fit 64 bits:
// 9.2e16 mm gives 9.2e18, just below the limit of about 9.22e18, while 9.3e16 gives no value.
// Infinity and NaN give none either.
TEST(LabelSizeEntry, ConvertsToHundredthsOfAMillimetre) {
    struct Case {
        double value;
        int unit;
        std::optional<std::int64_t> hundredths;
    } cases[] = {
        {25.4, millimetreUnit, 2540}, {0.125, inchUnit, 318},  {10, millimetreUnit, 1000},
        {2.0, inchUnit, 5080},        {2.0, millimetreUnit, 200}, {0.005, millimetreUnit, 1},
        {-0.005, millimetreUnit, -1}, {9.2e16, millimetreUnit, std::int64_t(std::round(9.2e16 * 100.0))},
        {9.3e16, millimetreUnit, {}}, {1e17, inchUnit, {}},      {1e308, millimetreUnit, {}},
        {INFINITY, inchUnit, {}},     {NAN, millimetreUnit, {}},
    };
    for (const Case& c : cases) EXPECT_EQ(hundredthsOf(c.value, c.unit), c.hundredths) << c.value << " " << c.unit;
}

TEST(LabelSizeEntry, ATestLabelMustStillBeDrawable) {
    // 32767 dots a side at most: at 203 dpi 409990 hundredths are 32767
    // dots, 410000 are 32768.
    EXPECT_TRUE(fitsTestLabel(409990, 2540, 203, 203));
    EXPECT_FALSE(fitsTestLabel(410000, 2540, 203, 203));
    // The limit holds for the height as well as for the width, so each side is tried alone with
    // the other one kept small.
    EXPECT_FALSE(fitsTestLabel(2540, 410000, 203, 203));
    // Width at the horizontal resolution, height at the vertical one.
    EXPECT_TRUE(fitsTestLabel(200000, 2540, 203, 600));
    // 200000 hundredths are about 15984 dots at 203 dpi but about 47244 at 600. The same length
    // therefore fits as the width above and not as the height here; swapped resolutions would turn
    // both answers round.
    EXPECT_FALSE(fitsTestLabel(2540, 200000, 203, 600));
    // One hundredth of a millimetre is about 0.08 dots at 203 dpi, which would round to nothing.
    EXPECT_TRUE(fitsTestLabel(1, 1, 203, 203)) << "a tiny label is raised to 8 dots";
    // INT64_MAX times 203 does not fit in 64 bits. The answer must be no, not whatever a wrapped
    // product would give.
    EXPECT_FALSE(fitsTestLabel(INT64_MAX, 100, 203, 203));
}

// Shown in the interface language's notation, and typed in it or in the C
// notation; a group separator is never taken for one.
TEST(LabelSizeEntry, NumbersInTheInterfaceLanguage) {
    // A default constructed QLocale copies the current default. It is kept here because setDefault
    // works on the whole process, and the size texts of the next test expect a decimal point.
    const QLocale before;
    struct Case {
        const char* locale;
        const char* size;
        const char* offset;
        std::vector<std::pair<const char*, std::optional<double>>> typed;
    } cases[] = {
        {"en_US", "101.6 × 152.4 mm", "1.0 mm", {{"101.6", 101.6}, {"101,6", std::nullopt}, {"1,500", std::nullopt}, {"2", 2.0}}},
        {"de_DE", "101,6 × 152,4 mm", "1,0 mm", {{"101,6", 101.6}, {"101.6", 101.6}, {"1.500", 1.5}, {"-0,5", -0.5}, {"1,2,3", std::nullopt}, {" 2,5", std::nullopt}}},
    };
    for (const Case& c : cases) {
        QLocale::setDefault(QLocale(QString::fromLatin1(c.locale)));
        EXPECT_EQ(sizeText(10160, 15240).toStdString(), c.size) << c.locale;
        EXPECT_EQ(offsetMillimetreText(8, 203).toStdString(), c.offset) << c.locale;
        // In German "1.500" is read in the C notation as 1.5, not as 1500, and in English "1,500"
        // is refused. Comparing the optionals checks in one go whether there is a value and which
        // one it is.
        for (const auto& [text, value] : c.typed) EXPECT_EQ(parseTypedNumber(QString::fromUtf8(text)), value) << c.locale << " " << text;
    }
    // The loop uses EXPECT, which does not leave the test, so this line is reached after a failed
    // case too.
    QLocale::setDefault(before);
}

// Trimming takes tabs and Unicode blanks such as the no-break, em and ideographic space from both
// ends, but no line breaks and no blanks inside the name. A name of blanks alone becomes empty.
TEST(LabelSizeEntry, NamesAndSizeTexts) {
    EXPECT_EQ(trimmedSizeName(QString::fromUtf8("  Box \t")), "Box");
    EXPECT_EQ(trimmedSizeName(QString::fromUtf8("\u00A0Box\u2003")), "Box");
    EXPECT_EQ(trimmedSizeName(QString::fromUtf8("\nBox\n")), "\nBox\n") << "line breaks stay";
    EXPECT_EQ(trimmedSizeName(QString::fromUtf8(" \t\u3000 ")), "");
    EXPECT_EQ(trimmedSizeName(QString::fromUtf8("Big Box")), "Big Box");

    EXPECT_EQ(sizeText(5080, 2540).toStdString(), "50.8 × 25.4 mm");
    // 2858 hundredths are 28.58 mm and round to 28.6. Whole values lose their decimal, as the next
    // line shows with "0" and "-1", unlike offset texts, which keep "1.0".
    EXPECT_EQ(sizeText(2858, 8890).toStdString(), "28.6 × 88.9 mm");
    EXPECT_EQ(sizeText(0, -100).toStdString(), "0 × -1 mm");
}
