/*
 * Checks how a language name becomes a generator, first by the type name the table reports and
 * then by the object the factory really makes. The helpers isZPL and makes build a generator and
 * cast it, so table and factory are held to the same answer. The catalogue test walks the
 * languages of every printer model and compares them with a hand-written map, which makes that map
 * part of adding a language. The last tests cover the postage make, whose generator fails each job
 * and logs through the library's one global handler.
 */
#include <gtest/gtest.h>

#include <cctype>
#include <map>
#include <mutex>
#include <set>

#include "BrevantoPrinting/PrinterMakes.h"
#include "BrevantoPrinting/catalogue/LanguageDefaults.h"
#include "BrevantoPrinting/catalogue/PrinterModel.h"
#include "BrevantoPrinting/core/BrevantoPrintingLog.h"
#include "BrevantoPrinting/factory/GeneratorFactory.h"
#include "BrevantoPrinting/generators/BradyGenerator.h"
#include "BrevantoPrinting/generators/BrotherGenerator.h"
#include "BrevantoPrinting/generators/CABGenerator.h"
#include "BrevantoPrinting/generators/CPCLGenerator.h"
#include "BrevantoPrinting/generators/DPLGenerator.h"
#include "BrevantoPrinting/generators/DirectProtocolGenerator.h"
#include "BrevantoPrinting/generators/DymoGenerator.h"
#include "BrevantoPrinting/generators/EPLGenerator.h"
#include "BrevantoPrinting/generators/ESCPOSGenerator.h"
#include "BrevantoPrinting/generators/EZPLGenerator.h"
#include "BrevantoPrinting/generators/FingerprintGenerator.h"
#include "BrevantoPrinting/generators/IPLGenerator.h"
#include "BrevantoPrinting/generators/MonarchGenerator.h"
#include "BrevantoPrinting/generators/PlaceholderGenerator.h"
#include "BrevantoPrinting/generators/SBPLGenerator.h"
#include "BrevantoPrinting/generators/SLCSGenerator.h"
#include "BrevantoPrinting/generators/StarLineGenerator.h"
#include "BrevantoPrinting/generators/TPCLGenerator.h"
#include "BrevantoPrinting/generators/TSPLGenerator.h"
#include "BrevantoPrinting/generators/ZPLGenerator.h"

using namespace brevanto::printing;

namespace {

// The temporary generator lives until the end of the full expression, so the cast pointer is
// compared with null while the object still exists. A null generator would read as "not ZPL".
bool isZPL(std::string_view language) { return dynamic_cast<ZPLGenerator*>(makeGenerator(language).get()) != nullptr; }

// Collects the library's log lines for the life of the fixture.
struct LogCapture {
    // Taken for each append, so lines logged from several threads would not corrupt the vector.
    // The test reads `lines` without it, once generate has returned.
    std::mutex m;
    std::vector<std::string> lines;
    LogCapture() {
        // The handler keeps `this`, so the capture must stay at one address for its whole life and
        // be destroyed before anything logs again. There is one handler for the library, so two
        // captures cannot be live together.
        BrevantoPrintingLog::setHandler([this](std::string_view l) {
            std::lock_guard g(m);
            lines.emplace_back(l);
        });
    }
    // An empty handler turns the capture off; a handler set before the fixture is not put back.
    ~LogCapture() { BrevantoPrintingLog::setHandler({}); }
};

} // namespace

// Covers exact names in mixed case, then the fall-back. "ESC/P Colour" has its own entry while
// "ESC/P Color" has none and names no family, so one letter decides between Epson raster and ZPL.
TEST(GeneratorFactory, NameTable) {
    struct Case { const char* name; const char* generator; };
    const Case cases[] = {
        {"EPL", "EPLGenerator"}, {"pl-e", "EPLGenerator"}, {"tspl", "TSPLGenerator"},
        {"ESC/Label", "ESCLabelGenerator"}, {"esc/label", "ESCLabelGenerator"}, {"EscLabel", "ESCLabelGenerator"},
        {"ESC/P Colour", "EpsonRasterGenerator"}, {"ESC/P Color", "ZPLGenerator"},
        {"ESC/POS", "ESCPOSGenerator"}, {"escpos", "ESCPOSGenerator"},
        {"ESC/POS (ESC *)", "ESCBitImageGenerator"}, {"esc *", "ESCBitImageGenerator"},
        {"Star", "StarLineGenerator"}, {"sTaR lInE", "StarLineGenerator"}, {"StarLine", "StarLineGenerator"},
        {"Datamax", "DPLGenerator"}, {"dpl-csii", "DPLGenerator"}, {"DPL", "DPLGenerator"},
        {"Sato", "SBPLGenerator"}, {"spl", "SBPLGenerator"}, {"SBPL", "SBPLGenerator"},
        {"GoDEX", "EZPLGenerator"}, {"ezpl", "EZPLGenerator"},
        {"Bixolon", "SLCSGenerator"}, {"scls", "SLCSGenerator"}, {"SLCS", "SLCSGenerator"},
        {"tec", "TPCLGenerator"}, {"TPCL", "TPCLGenerator"},
        {"IPL", "IPLGenerator"}, {"Fingerprint", "FingerprintGenerator"},
        {"intermec dp", "DirectProtocolGenerator"}, {"pl-i", "DirectProtocolGenerator"},
        {"Direct Protocol", "DirectProtocolGenerator"}, {"DirectProtocol", "DirectProtocolGenerator"},
        {"dp", "DirectProtocolGenerator"},
        {"cab", "CABGenerator"}, {"JScript", "CABGenerator"},
        {"Brother", "BrotherGenerator"}, {"P-Touch", "BrotherGenerator"},
        {"dymo", "DymoGenerator"},
        {"CPCL", "CPCLGenerator"}, {"zpl-cpcl", "CPCLGenerator"}, {"Comtec", "CPCLGenerator"},
        {"Monarch", "MonarchGenerator"}, {"mpcl", "MonarchGenerator"}, {"MPL", "MonarchGenerator"},
        {"Paxar", "MonarchGenerator"},
        {"Brady", "BradyGenerator"}, {"brady bmp", "BradyGenerator"},
        // The fall-back.
        {"ZPL", "ZPLGenerator"}, {"zpl", "ZPLGenerator"}, {"Zpl", "ZPLGenerator"}, {"ZPL II", "ZPLGenerator"},
        {"RAW", "ZPLGenerator"}, {"PDF", "ZPLGenerator"}, {"", "ZPLGenerator"},
        // No trimming, no other normalisation: such a name is not in the
        // table, and goes to the family a fragment of it names.
        {" EPL", "EPLGenerator"}, {"EPL ", "EPLGenerator"}, {"ESC/POS(ESC *)", "ESCPOSGenerator"},
        {"Brady  BMP", "BradyGenerator"}, {"ESC/P Color X", "ZPLGenerator"},
    };
    // The name is printed in quotes so that a failure for " EPL" or "EPL " shows where the blank
    // is.
    for (const auto& c : cases) EXPECT_EQ(generatorTypeFor(c.name), c.generator) << '"' << c.name << '"';
}

// Each name is given as UTF-8 bytes. The first three become a table name only after the mapping;
// the last two must not be mistaken for one.
TEST(GeneratorFactory, FullUnicodeUpperCasing) {
    // Length-changing and special mappings that a byte-wise or simple
    // upper-casing would miss.
    EXPECT_EQ(generatorTypeFor("\xEF\xAC\x81ngerprint"), "FingerprintGenerator"); // "ﬁ" ligature → FI
    // The literal is in two pieces because a hex escape takes every hex digit that follows:
    // written together, the "b" of "bpl" would become part of the escape.
    EXPECT_EQ(generatorTypeFor("\xC5\xBF" "bpl"), "SBPLGenerator");               // long s → S
    EXPECT_EQ(generatorTypeFor("\xC4\xB1pl"), "IPLGenerator");                    // dotless ı → I
    // This "e" is followed by a combining accent, so upper-casing gives E, the accent, P, L. The
    // accent splits the letters, and neither the whole name nor a fragment of it reads EPL.
    EXPECT_EQ(generatorTypeFor("e\xCC\x81pl"), "ZPLGenerator");                   // É is not E
    // ß upper-cases to SS, so "Straße" reaches the table as STRASSE.
    EXPECT_EQ(generatorTypeFor("Stra\xC3\x9F" "e"), "ZPLGenerator");
}

// Both generators in the address comparison are temporaries that live until it is done, so a
// reused address cannot make two objects look like one.
TEST(GeneratorFactory, UnbuiltGeneratorsPrintAsZPL) {
    // The empty name belongs here too: it is in no table and names no family, yet must still give
    // a working generator.
    for (const char* name : {"zpl", "", "unknown", "ZPL2"}) EXPECT_TRUE(isZPL(name)) << name;
    // Every call makes a new generator.
    EXPECT_NE(makeGenerator("ZPL").get(), makeGenerator("ZPL").get());
    // ZPL is a one-colour language.
    EXPECT_EQ(asColourGenerator(*makeGenerator("ZPL")), nullptr);
}

// True when the factory's object is a G and offers no colour interface. A generator that gained
// colour support would fail every name listed for it, even with its type unchanged.
template <class G>
bool makes(std::string_view language) {
    // Kept in a variable because the cast and the colour question both look at the same object,
    // which must outlive them.
    const auto g = makeGenerator(language);
    return dynamic_cast<G*>(g.get()) != nullptr && asColourGenerator(*g) == nullptr;
}

// NameTable compares names of types; this test casts the objects themselves, so a factory branch
// that builds the wrong class fails here even when the table is right. ESC/Label and ESC/P Colour
// are not among these names.
TEST(GeneratorFactory, OneColourLanguagesGetTheirOwnGenerators) {
    for (const char* name : {"EPL", "epl", "PL-E"}) EXPECT_TRUE(makes<EPLGenerator>(name)) << name;
    for (const char* name : {"TSPL", "tspl"}) EXPECT_TRUE(makes<TSPLGenerator>(name)) << name;
    for (const char* name : {"SBPL", "spl", "Sato"}) EXPECT_TRUE(makes<SBPLGenerator>(name)) << name;
    for (const char* name : {"EZPL", "GoDEX"}) EXPECT_TRUE(makes<EZPLGenerator>(name)) << name;
    for (const char* name : {"SLCS", "scls", "Bixolon"}) EXPECT_TRUE(makes<SLCSGenerator>(name)) << name;
    for (const char* name : {"TPCL", "tec"}) EXPECT_TRUE(makes<TPCLGenerator>(name)) << name;
    // "zpl-cpcl" holds both ZPL and CPCL, and CPCL must win.
    for (const char* name : {"CPCL", "zpl-cpcl", "Comtec"}) EXPECT_TRUE(makes<CPCLGenerator>(name)) << name;
    for (const char* name : {"Brother", "p-touch", "BROTHER"}) EXPECT_TRUE(makes<BrotherGenerator>(name)) << name;
    for (const char* name : {"DYMO", "dymo", "Dymo"}) EXPECT_TRUE(makes<DymoGenerator>(name)) << name;
    for (const char* name : {"DPL", "Datamax", "dpl-csii"}) EXPECT_TRUE(makes<DPLGenerator>(name)) << name;
    for (const char* name : {"CAB", "jscript"}) EXPECT_TRUE(makes<CABGenerator>(name)) << name;
    // Five names for one generator, "DP" being the shortest. As "DP" is also the start of "DPL",
    // the two must stay separate: "DPL" belongs to the DPL generator above.
    for (const char* name : {"Direct Protocol", "DirectProtocol", "intermec dp", "DP", "pl-i"})
        EXPECT_TRUE(makes<DirectProtocolGenerator>(name)) << name;
    for (const char* name : {"FINGERPRINT", "Fingerprint"}) EXPECT_TRUE(makes<FingerprintGenerator>(name)) << name;
    for (const char* name : {"IPL", "ipl"}) EXPECT_TRUE(makes<IPLGenerator>(name)) << name;
    for (const char* name : {"Monarch", "MPCL", "mpl", "Paxar"}) EXPECT_TRUE(makes<MonarchGenerator>(name)) << name;
    for (const char* name : {"Brady", "BRADY BMP"}) EXPECT_TRUE(makes<BradyGenerator>(name)) << name;
    for (const char* name : {"ESC/POS", "escpos"}) EXPECT_TRUE(makes<ESCPOSGenerator>(name)) << name;
    // "ESC/POS (ESC *)" also contains "ESC/POS", so the whole name has to be looked up before
    // fragments. Without its blank, "ESC/POS(ESC *)" is no table name and falls to the plain
    // ESC/POS generator, as NameTable shows.
    for (const char* name : {"ESC/POS (ESC *)", "esc *"}) EXPECT_TRUE(makes<ESCBitImageGenerator>(name)) << name;
    for (const char* name : {"Star Line", "STAR LINE", "starline", "Star"})
        EXPECT_TRUE(makes<StarLineGenerator>(name)) << name;
}

// Every language name of the catalogue reaches the generator of its family;
// the names of no family this library prints (graphics languages, emulations
// named by their maker's own word) print as ZPL, and are listed here.
TEST(GeneratorFactory, EveryCatalogueLanguageReachesItsFamily) {
    // Near neighbours differ on purpose: "SCPCL" contains CPCL and goes there, while "SCPL"
    // contains no family's fragment and prints as ZPL. In the same way "STPCL" reaches TPCL and
    // "STCL" does not.
    const std::map<std::string, std::string> expected = {
        {"BPL-C", "ZPLGenerator"}, {"BPL-D", "ZPLGenerator"}, {"BPL-E", "ZPLGenerator"}, {"BPL-Z", "ZPLGenerator"},
        {"BRADY", "BradyGenerator"}, {"BROTHER", "BrotherGenerator"}, {"BXL", "ZPLGenerator"},
        {"CAB", "CABGenerator"}, {"CPCL", "CPCLGenerator"}, {"DGL", "ZPLGenerator"}, {"DMX", "DPLGenerator"},
        {"DP", "DirectProtocolGenerator"}, {"DPL", "DPLGenerator"}, {"Dymo", "DymoGenerator"},
        {"EPL", "EPLGenerator"}, {"EPL II", "EPLGenerator"}, {"EPL-II", "EPLGenerator"}, {"EPL2", "EPLGenerator"},
        {"ESC", "ZPLGenerator"}, {"ESC/Label", "ESCLabelGenerator"}, {"ESC/P Colour", "EpsonRasterGenerator"},
        {"ESC/POS", "ESCPOSGenerator"}, {"ESC/POS (ESC *)", "ESCBitImageGenerator"}, {"EZPL", "EZPLGenerator"},
        {"FBPL-EZD", "ZPLGenerator"}, {"FINGERPRINT", "FingerprintGenerator"}, {"GEPL", "EPLGenerator"},
        {"GZPL", "ZPLGenerator"}, {"IEGL", "ZPLGenerator"}, {"IGL", "ZPLGenerator"}, {"IPL", "IPLGenerator"},
        {"MGL", "ZPLGenerator"}, {"MPCL", "MonarchGenerator"}, {"MPCL II", "MonarchGenerator"},
        {"MUNBYN", "ZPLGenerator"}, {"PGL", "ZPLGenerator"}, {"PL-B", "ZPLGenerator"}, {"PL-E", "EPLGenerator"},
        {"PL-I", "DirectProtocolGenerator"}, {"PL-Z", "ZPLGenerator"}, {"POS", "ZPLGenerator"},
        {"PPLA", "ZPLGenerator"}, {"PPLB", "ZPLGenerator"}, {"PPLZ", "ZPLGenerator"}, {"SATO", "SBPLGenerator"},
        {"SBPL", "SBPLGenerator"}, {"SCPCL", "CPCLGenerator"}, {"SCPL", "ZPLGenerator"}, {"SDPL", "DPLGenerator"},
        {"SEPL", "EPLGenerator"}, {"SIPL", "IPLGenerator"}, {"SLCS", "SLCSGenerator"}, {"SPOS", "ZPLGenerator"},
        {"STAR LINE", "StarLineGenerator"}, {"STAR PAGE MODE", "StarLineGenerator"}, {"STCL", "ZPLGenerator"},
        {"STGL", "ZPLGenerator"}, {"STPCL", "TPCLGenerator"}, {"SZPL", "ZPLGenerator"},
        {"Star Line", "StarLineGenerator"}, {"StarPRNT", "StarLineGenerator"}, {"TGL", "ZPLGenerator"},
        {"TPCL", "TPCLGenerator"}, {"TSPL", "TSPLGenerator"}, {"TSPL-EZC", "TSPLGenerator"},
        {"TSPL-EZD", "TSPLGenerator"}, {"VGL", "ZPLGenerator"}, {"WPL", "ZPLGenerator"}, {"WPL2", "ZPLGenerator"},
        {"ZGL", "ZPLGenerator"}, {"ZPL", "ZPLGenerator"}, {"ZPL II", "ZPLGenerator"}, {"ZPL-II", "ZPLGenerator"},
        {"ZPL2", "ZPLGenerator"},
    };
    // A set, because many models share a language and each name needs checking once.
    std::set<std::string> catalogue;
    for (const PrinterModel& model : PrinterModel::all())
        for (const std::string& language : model.languages) catalogue.insert(language);
    std::set<std::string> listed;
    for (const auto& [name, generator] : expected) listed.insert(name);
    // Set equality works both ways: a model with a new language fails here until its row is added
    // to the map, and a row whose last model has gone fails until it is removed.
    EXPECT_EQ(catalogue, listed) << "a catalogue language is missing from this list, or one listed is gone";
    for (const std::string& name : catalogue) {
        auto it = expected.find(name);
        // Such a name has already failed the comparison of the two sets. Skipping it avoids
        // reading past the map's end and lets the remaining names still be checked.
        if (it == expected.end()) continue;
        EXPECT_EQ(generatorTypeFor(name), it->second) << '"' << name << '"';
        // What the factory makes is what its type says.
        const auto made = makeGenerator(name);
        EXPECT_EQ(made != nullptr, true);
        // Only the ZPL side is tied to the object here: a name listed as ZPL must make a
        // ZPLGenerator, and any other name must not. Which other class is made is left to the
        // tests that cast to it.
        if (it->second == "ZPLGenerator") EXPECT_TRUE(isZPL(name)) << name;
        else EXPECT_FALSE(isZPL(name)) << name;
    }
    // The names of a family the language defaults know reach that family's
    // generator, whichever fragment names it.
    for (const std::string& name : catalogue) {
        const std::string_view key = LanguageDefaults::familyKey(name);
        // Names without a printing family are left out, since a family key may exist for a
        // language that this library still prints as ZPL.
        if (key == "ZPL" || generatorTypeFor(name) == "ZPLGenerator") continue;
        // Two separate pieces of code read the name, the language defaults and the generator
        // table. Sending the key through the table as well shows that both put the name in the
        // same family.
        EXPECT_EQ(generatorTypeFor(name), generatorTypeFor(key)) << '"' << name << "\" of family " << key;
    }
}

// The make is taken from its constant and tried as written, in lower case and in upper case. All
// three must reach the placeholder, which keeps the caller's spelling.
TEST(GeneratorFactory, PostageServiceMakeGetsThePlaceholder) {
    const std::string make(postageServiceMake);
    std::string lower = make, upper = make;
    // The cast to unsigned char comes first because tolower and toupper are undefined for negative
    // values other than EOF, which a plain char can hold.
    for (auto& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (auto& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    for (const std::string& name : {make, lower, upper}) {
        EXPECT_EQ(generatorTypeFor(name), "PlaceholderGenerator") << name;
        auto g = makeGenerator(name);
        auto* p = dynamic_cast<PlaceholderGenerator*>(g.get());
        // An ASSERT rather than an EXPECT, because the next line dereferences the pointer.
        ASSERT_NE(p, nullptr) << name;
        EXPECT_EQ(p->language(), name); // kept as written, not upper-cased
    }
    // Only the whole name: the make with a blank, or its bare brand, is ZPL.
    EXPECT_TRUE(isZPL(make + " "));
    // Takes the text before the first dot. This needs a make with a dot in it: without one, find
    // returns npos, substr gives the whole make, and the placeholder would be made instead of ZPL.
    EXPECT_TRUE(isZPL(make.substr(0, make.find('.'))));
}

// Runs the same generator with a log handler and without, and expects the same error both times.
TEST(PlaceholderGenerator, FailsAndLogsWithTheNameAsWritten) {
    // Mixed case shows that the error and the log line repeat the caller's text. Apart from case
    // it has to equal the postage make, so the two must change together.
    const std::string name = "postageport.EXAMPLE";
    auto g = makeGenerator(name);
    {
        LogCapture log;
        // An 8 by 1 page is well formed, so the refusal can only come from the language.
        auto r = g->generate({PrintImage::blank(8, 1)}, PrinterOptions{});
        // Reading error() of a result that holds a value is undefined, so the test stops here if
        // the job was accepted.
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error().code, GeneratorErrorCode::unsupportedLanguage);
        EXPECT_EQ(r.error().detail, name);
        EXPECT_EQ(r.error().description(), "The command language 'postageport.EXAMPLE' is not supported yet.");
        // Compares the whole list, so a second log line would fail as well as a different text.
        EXPECT_EQ(log.lines,
                  (std::vector<std::string>{"[Generator] Command language 'postageport.EXAMPLE' is not implemented yet."}));
    }
    // Without a log handler it fails just the same.
    auto r = g->generate({}, PrinterOptions{});
    // This call passes no pages, and the language is still what the error reports.
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().description(), "The command language 'postageport.EXAMPLE' is not supported yet.");
}
