// One way of writing a label size, in English and German: the lengths as
// the app writes them, the names it gives the sizes, pages and groups it
// makes (a new printer, the catalogue's defaults, the assistant's tiles and
// custom sizes, a custom page and its extraction group) and the captions it
// shows beside them. A name carries the unit symbols every language reads; a
// caption speaks the interface language.
#include <gtest/gtest.h>

#include <QLocale>

#include <functional>
#include <memory>
#include <regex>

#include "BrevantoLocalisation/Translator.h"
#include "BrevantoPrinting/catalogue/PrinterModel.h"
#include "BrevantoPrintUtility/model/LabelSize.h"
#include "BrevantoPrintUtility/model/LabelSizeText.h"
#include "BrevantoPrintUtility/model/PrinterSettings.h"
#include "BrevantoPrintUtility/pagelayout/ExtractionRules.h"
#include "BrevantoPrintUtility/pagelayout/PageLayoutEditing.h"
#include "BrevantoPrintUtility/setup/SetupAssistantState.h"

using namespace brevanto;
using namespace brevanto::utility;
using localisation::AppLanguage;
using localisation::Translator;
using printing::PrinterModel;

namespace {

// The interface language and its locale for the life of the object.
class Speaking {
public:
    // The default locale is saved before it is replaced: the lengths take their decimal separator
    // from it, the words come from the translator.
    Speaking(AppLanguage language, const char* locale) : before_(QLocale()) {
        Translator::reset();
        Translator::configure(language, std::string("colour"));
        QLocale::setDefault(QLocale(QString::fromLatin1(locale)));
    }
    // The locale goes back to the saved one, but the translator is only reset, not returned to an
    // earlier language. Keep one object alive at a time, each in its own scope.
    ~Speaking() {
        QLocale::setDefault(before_);
        Translator::reset();
    }

private:
    QLocale before_;
};

// The separator is added only once something has been written, so an empty list gives an empty
// text.
std::string joined(const std::vector<SetupAssistant::SizeChoice>& choices) {
    std::string out;
    for (const auto& c : choices) out += (out.empty() ? "" : ", ") + c.name;
    return out;
}

// Takes the lengths as a user would type them in the given unit. The state keeps millimetres, so
// 2.5 with inches set is stored as 63.5, and customInches makes the name read 2.5 in again.
SetupAssistant::State customSize(double width, double height, bool inches) {
    SetupAssistant::State s;
    s.sizeID = SetupAssistant::customSizeID;
    s.customInches = inches;
    s.customWidth = SetupAssistant::storedLength(width, inches);
    s.customHeight = SetupAssistant::storedLength(height, inches);
    return s;
}

// Lengths are in millimetres. Only the preset and the two lengths are set; the rest keeps the
// model's defaults, which is why the rows below expect a 1×1 grid.
PageLayoutModel customPage(double width, double height) {
    PageLayoutModel page;
    page.preset = PageLayoutModel::Preset::custom;
    page.customW = width;
    page.customH = height;
    return page;
}

// The text is a function rather than a string, so it is worked out when a test asks for it, under
// the language set at that moment.
struct Case {
    const char* what;
    std::function<std::string()> text;
    const char* english;
    const char* german;
};

// Built once, on the first call, and shared by both language runs. That works because the rows
// hold functions: ready-made strings would keep the language of the first run and fail in the
// second.
const std::vector<Case>& cases() {
    using SizeUnit::inches;
    using SizeUnit::millimetres;
    // Millimetres are written to a tenth and inches to a thousandth, without trailing zeros.
    // 100.25 is exact in binary and so a true tie: 100.3 shows rounding away from zero, where
    // rounding to even would give 100.2. -0.04 must lose its sign as it rounds to 0, while -100
    // hundredths keeps it as -1. Captions take hundredths of a millimetre, so 10160 becomes 101.6.
    // In German only the decimal separator and the words change, so rows of whole numbers expect
    // the same text twice.
    static const std::vector<Case> all = {
        // The lengths and the two forms.
        {"whole millimetres", [] { return labelSizeName(62, 29, millimetres); }, "62 × 29 mm", "62 × 29 mm"},
        {"tenths of a millimetre", [] { return labelSizeName(101.6, 152.4, millimetres); }, "101.6 × 152.4 mm",
         "101,6 × 152,4 mm"},
        {"a tenth's half goes away from zero", [] { return labelSizeName(100.25, 0.04, millimetres); },
         "100.3 × 0 mm", "100,3 × 0 mm"},
        {"no negative zero", [] { return lengthText(-0.04, millimetres); }, "0", "0"},
        {"no group separator", [] { return labelSizeName(10000, 1500.5, millimetres); }, "10000 × 1500.5 mm",
         "10000 × 1500,5 mm"},
        {"inches to a thousandth", [] { return labelSizeName(2.125, 1.0004, inches); }, "2.125 × 1 in",
         "2,125 × 1 in"},
        {"a file's notation whatever the language", [] { return labelSizeName(101.6, 2.5, millimetres, QLocale::c()); },
         "101.6 × 2.5 mm", "101.6 × 2.5 mm"},
        {"a caption of hundredths", [] { return labelSizeCaption(10160, 15240); }, "101.6 × 152.4 mm",
         "101,6 × 152,4 mm"},
        {"a caption of whole millimetres", [] { return labelSizeCaption(6200, 2900); }, "62 × 29 mm", "62 × 29 mm"},
        {"a caption of a negative length", [] { return labelSizeCaption(0, -100); }, "0 × -1 mm", "0 × -1 mm"},

        // The names the app makes.
        {"a new printer's size",
         [] {
             // The caller owns the new printer, so the unique_ptr deletes it; the name is copied
             // into the returned string before that happens.
             std::unique_ptr<PrinterSettings> p(PrinterSettings::initNewPrinter(QStringLiteral("Desk")));
             return p->sizes().front()->name().toStdString();
         },
         "4 × 6 in", "4 × 6 in"},
        {"the catalogue's defaults by head width",
         [] {
             // Three known makers give three different sizes; the last pair is an unknown make and
             // model and must fall back to 4 × 6 in.
             return PrinterModel::defaultLabelSize("Zebra", "GK420d").name + ", " +
                    PrinterModel::defaultLabelSize("Star", "TSP143").name + ", " +
                    PrinterModel::defaultLabelSize("Dymo", "LabelWriter 450").name + ", " +
                    PrinterModel::defaultLabelSize("Nobody", "Nothing").name;
         },
         "4 × 6 in, 3 × 2 in, 2 × 1 in, 4 × 6 in", "4 × 6 in, 3 × 2 in, 2 × 1 in, 4 × 6 in"},
        {"the assistant's tiles", [] { return joined(SetupAssistant::sizeChoices("Epson", "CW-C6000Ae")); },
         "4 × 6 in, 2 × 1 in, 3 × 2 in, 4 × 4 in, 100 × 50 mm, 100 × 150 mm",
         "4 × 6 in, 2 × 1 in, 3 × 2 in, 4 × 4 in, 100 × 50 mm, 100 × 150 mm"},
        {"the assistant's custom size in millimetres",
         [] { return SetupAssistant::chosenSize(customSize(100.25, 50, false)).name; }, "100.3 × 50 mm",
         "100,3 × 50 mm"},
        {"the assistant's custom size in inches, in inches",
         [] { return SetupAssistant::chosenSize(customSize(2.5, 1.25, true)).name; }, "2.5 × 1.25 in",
         "2,5 × 1,25 in"},
        {"a custom page", [] { return customPage(100.5, 150).pageSizeText(); }, "100.5 × 150 mm", "100,5 × 150 mm"},
        {"an extraction group on a custom page", [] { return extraction::suggestedName(customPage(100.5, 150)); },
         "100.5 × 150 mm 1×1", "100,5 × 150 mm 1×1"},
        {"the extraction assistant's size without any",
         [] { return extraction::offeredSizes({}, std::nullopt).front().name; }, "4 × 6 in", "4 × 6 in"},

        // The captions beside them.
        {"an assistant's tile option",
         [] { return SetupAssistant::sizeOptionText(SetupAssistant::sizeChoices("Zebra", "GK420d").front()); },
         "4 × 6 in · 101.6 × 152.4 mm", "4 × 6 in · 101,6 × 152,4 mm"},
        {"a made name beside its caption, once",
         [] {
             // The last Zebra tile is 100 × 150 mm, a size whose name and caption are the same
             // text, so the option shows it once instead of joining two equal halves with a dot.
             const auto choices = SetupAssistant::sizeChoices("Zebra", "GK420d");
             // The custom size is the last of the options, and the same rule applies to it.
             return SetupAssistant::sizeOptionText(choices.back()) + ", " +
                    SetupAssistant::sizeOptions(customSize(100.5, 150, false)).back();
         },
         "100 × 150 mm, 100.5 × 150 mm", "100 × 150 mm, 100,5 × 150 mm"},
        {"a tile's caption", [] { return SetupAssistant::millimetreText(5080, 2540); }, "50.8 × 25.4 mm",
         "50,8 × 25,4 mm"},
        {"an extraction's size option",
         [] { return extraction::sizeOptionText({"a", "DK-1202 Shipping (62 × 100 mm)", 6200, 10000}); },
         "DK-1202 Shipping (62 × 100 mm) · 62 × 100 mm", "DK-1202 Shipping (62 × 100 mm) · 62 × 100 mm"},
        {"a preset page's line", [] { return pdfPageLine(PageLayoutModel()); }, "A4 · 210 × 297 mm",
         "A4 · 210 × 297 mm"},
        {"a custom page's line, its size once", [] { return pdfPageLine(customPage(100.04, 150.06)); },
         "100 × 150.1 mm", "100 × 150,1 mm"},
        {"the layout's summary", [] { return customPage(100.5, 150).summary(); },
         "1 label per 100.5 × 150 mm page, in columns × rows: 1 × 1. Installs as a paper size.",
         "1 Etikett pro Seite im Format 100,5 × 150 mm, in Spalten × Zeilen: 1 × 1. Wird als Papierformat installiert."},
    };
    return all;
}

} // namespace

TEST(LabelSizeText, NamesAndCaptionsInEnglishAndGerman) {
    {
        // The inner block ends this object before the German one is made, so the German run starts
        // from the restored locale and a reset translator.
        Speaking english(AppLanguage::english, "en_US");
        for (const Case& c : cases()) EXPECT_EQ(c.text(), c.english) << c.what;
    }
    {
        Speaking german(AppLanguage::german, "de_DE");
        for (const Case& c : cases()) EXPECT_EQ(c.text(), c.german) << c.what;
    }
}

// Every size name the app makes has the one form, whatever the language.
TEST(LabelSizeText, EveryMadeNameHasTheOneForm) {
    // regex_match needs the whole name to fit, so a sign, a group separator, a bare trailing
    // separator or a translated unit fails. "100,3 × 50 mm" fits; "10.000,5 × 50 mm" does not.
    const std::regex form("[0-9]+([.,][0-9]+)? \u00d7 [0-9]+([.,][0-9]+)? (mm|in)");
    for (auto [language, locale] : {std::pair{AppLanguage::english, "en_US"}, std::pair{AppLanguage::german, "de_DE"},
                                    std::pair{AppLanguage::russian, "ru_RU"}, std::pair{AppLanguage::japanese, "ja_JP"}}) {
        // Made anew in each round, so one language is undone before the next is set.
        Speaking speaking(language, locale);
        std::vector<std::string> names;
        // The last pair is unknown to the catalogue and brings in the fallback sizes.
        for (const auto& [make, model] : {std::pair{"Zebra", "GK420d"}, std::pair{"Star", "TSP143"},
                                          std::pair{"Epson", "CW-C4000e"}, std::pair{"Nobody", "Nothing"}})
            for (const auto& c : SetupAssistant::sizeChoices(make, model)) names.push_back(c.name);
        names.push_back(SetupAssistant::chosenSize(customSize(62, 29, false)).name);
        // Typed in inches, so this name covers the "in" ending for a custom size as the line above
        // covers "mm".
        names.push_back(SetupAssistant::chosenSize(customSize(4, 6, true)).name);
        // 99.95 sits where rounding to tenths can carry over into 100, which must not leave an
        // empty fraction behind; 38.1 keeps its decimal.
        names.push_back(customPage(99.95, 38.1).pageSizeText());
        std::unique_ptr<PrinterSettings> p(PrinterSettings::initNewPrinter(QStringLiteral("Desk")));
        names.push_back(p->sizes().front()->name().toStdString());
        // Only the form is checked here; the exact values are the table's job. The locale and the
        // name are printed because the loop covers many of both.
        for (const std::string& name : names) EXPECT_TRUE(std::regex_match(name, form)) << locale << ": " << name;
    }
}

// A caption speaks the interface language, a name the symbols every
// language reads: in Russian the caption's unit is "мм", the name's "mm".
TEST(LabelSizeText, CaptionsSpeakTheLanguageNamesDoNot) {
    Speaking russian(AppLanguage::russian, "ru_RU");
    // 10160 hundredths is 101.6 mm, and the Russian locale writes it with a comma.
    EXPECT_EQ(labelSizeCaption(10160, 15240), "101,6 × 152,4 мм");
    // The same size as a name: the comma still follows the locale, only the unit symbol stays
    // fixed.
    EXPECT_EQ(SetupAssistant::chosenSize(customSize(101.6, 152.4, false)).name, "101,6 × 152,4 mm");
    // Both rules in one text: the tile's name before the dot, its translated caption after it.
    EXPECT_EQ(SetupAssistant::sizeOptionText(SetupAssistant::sizeChoices("Zebra", "GK420d").front()),
              "4 × 6 in · 101,6 × 152,4 мм");
}
