/*
 * Turns a printer language name, in whatever spelling the caller has, into the generator that
 * writes that language. The name is upper-cased and looked up in a fixed table; failing that, a
 * fragment of it selects a family, whose table name is looked up in turn. Whatever remains
 * unmatched gets the ZPL generator, which has no row of its own. Creating a generator and asking
 * for its type name share this lookup, so the two answers agree.
 */
#include "BrevantoPrinting/factory/GeneratorFactory.h"

#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

#include "BrevantoPrinting/PrinterMakes.h"
#include "BrevantoPrinting/catalogue/LanguageDefaults.h"
#include "BrevantoPrinting/colour/ESCLabelGenerator.h"
#include "BrevantoPrinting/colour/EpsonRasterGenerator.h"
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
#include "platform/text/Unicode.h"

namespace brevanto::printing {

namespace {

// Makes the generator of a row; gets the language as the caller wrote it.
using Maker = std::unique_ptr<PrinterGenerator> (*)(std::string_view language);

// Ignores the language; the parameter is there so that each instantiation fits the Maker pointer.
template <class G>
std::unique_ptr<PrinterGenerator> make(std::string_view) {
    return std::make_unique<G>();
}

// Hands on the name as the caller wrote it, copied into a string of its own so that the generator
// does not depend on the caller's buffer.
std::unique_ptr<PrinterGenerator> placeholder(std::string_view language) {
    return std::make_unique<PlaceholderGenerator>(std::string(language));
}

// The generator text is what generatorTypeFor reports. It is not derived from maker, so both must
// be changed together.
struct Row {
    std::string_view generator;
    std::vector<std::string> names; // upper-cased
    Maker maker;
};

// Searched in order; the first row holding the upper-cased name decides.
const std::vector<Row>& table() {
    // Built once, on first use, and never changed afterwards, so pointers to rows and views of
    // their names stay valid for later callers. Names must be upper case here, since the lookup
    // compares them with upper-cased input.
    static const std::vector<Row> rows = {
        {"EPLGenerator", {"EPL", "PL-E"}, make<EPLGenerator>},
        {"TSPLGenerator", {"TSPL"}, make<TSPLGenerator>},
        {"ESCLabelGenerator", {"ESC/LABEL", "ESCLABEL"}, make<ESCLabelGenerator>},
        {"EpsonRasterGenerator", {"ESC/P COLOUR"}, make<EpsonRasterGenerator>},
        {"ESCPOSGenerator", {"ESC/POS", "ESCPOS"}, make<ESCPOSGenerator>},
        {"ESCBitImageGenerator", {"ESC/POS (ESC *)", "ESC *"}, make<ESCBitImageGenerator>},
        {"StarLineGenerator", {"STAR LINE", "STARLINE", "STAR"}, make<StarLineGenerator>},
        {"DPLGenerator", {"DPL", "DPL-CSII", "DATAMAX"}, make<DPLGenerator>},
        {"SBPLGenerator", {"SBPL", "SPL", "SATO"}, make<SBPLGenerator>},
        {"EZPLGenerator", {"EZPL", "GODEX"}, make<EZPLGenerator>},
        {"SLCSGenerator", {"SLCS", "SCLS", "BIXOLON"}, make<SLCSGenerator>},
        {"TPCLGenerator", {"TPCL", "TEC"}, make<TPCLGenerator>},
        {"IPLGenerator", {"IPL"}, make<IPLGenerator>},
        {"FingerprintGenerator", {"FINGERPRINT"}, make<FingerprintGenerator>},
        {"DirectProtocolGenerator", {"DIRECT PROTOCOL", "DIRECTPROTOCOL", "INTERMEC DP", "DP", "PL-I"}, make<DirectProtocolGenerator>},
        {"CABGenerator", {"CAB", "JSCRIPT"}, make<CABGenerator>},
        {"BrotherGenerator", {"BROTHER", "P-TOUCH"}, make<BrotherGenerator>},
        {"DymoGenerator", {"DYMO"}, make<DymoGenerator>},
        {"CPCLGenerator", {"CPCL", "ZPL-CPCL", "COMTEC"}, make<CPCLGenerator>},
        {"MonarchGenerator", {"MONARCH", "MPCL", "MPL", "PAXAR"}, make<MonarchGenerator>},
        {"BradyGenerator", {"BRADY", "BRADY BMP"}, make<BradyGenerator>},
        {"PlaceholderGenerator", {text::uppercased(postageServiceMake)}, placeholder},
    };
    return rows;
}

const Row* exactRow(const std::string& upperName) {
    for (const Row& row : table())
        for (const std::string& n : row.names)
            if (n == upperName) return &row;
    return nullptr;
}

// A fragment may stand anywhere in the name, so short ones such as "CAB" or "STAR" also match
// inside longer words.
bool containsAny(const std::string& upper, std::initializer_list<std::string_view> fragments) {
    for (std::string_view f : fragments)
        if (upper.find(f) != std::string::npos) return true;
    return false;
}

// The table's name for the family a name outside the table belongs to, by a
// fragment of it, as the language's capabilities and defaults read it (the
// catalogue's "EPL2", "GEPL", "TSPL-EZD", "DMX", "MPCL II" ...): the
// families the capabilities try before ZPL, then anything naming ZPL, then
// the defaults' families, then the capabilities' last ones. None: ZPL.
std::optional<std::string_view> familyName(const std::string& upper) {
    // The order decides when several fragments fit. Each result has to be a name from the table,
    // as rowFor looks it up there: "PTOUCH" is no table name itself and therefore leads to
    // "BROTHER".
    if (containsAny(upper, {"ESC/LABEL", "ESCLABEL"})) return "ESC/LABEL";
    if (containsAny(upper, {"ESC/P COLOUR"})) return "ESC/P COLOUR";
    if (containsAny(upper, {"ESC/POS", "ESCPOS"})) return "ESC/POS";
    if (containsAny(upper, {"STAR"})) return "STAR";
    if (containsAny(upper, {"BROTHER", "P-TOUCH", "PTOUCH"})) return "BROTHER";
    if (containsAny(upper, {"DYMO"})) return "DYMO";
    if (containsAny(upper, {"MONARCH", "MPCL", "PAXAR"})) return "MONARCH";
    // Ends the search for names such as "ZPL II"; the empty result makes the caller fall back to
    // ZPL without trying the families below.
    if (containsAny(upper, {"ZPL"})) return std::nullopt;
    // "ZPL" from familyKey is taken as no other family found, so the last fragments still get
    // their turn.
    if (std::string_view key = LanguageDefaults::familyKey(upper); key != "ZPL") return key;
    if (containsAny(upper, {"BRADY"})) return "BRADY";
    if (containsAny(upper, {"CAB", "JSCRIPT"})) return "CAB";
    return std::nullopt;
}

const Row* rowFor(std::string_view language) {
    const std::string name = text::uppercased(language);
    // The exact match has to come first. "ZPL-CPCL" and "EZPL" both contain "ZPL" and would
    // otherwise end up with the ZPL generator, and "ESC/POS (ESC *)" would lose its bit image
    // generator to plain "ESC/POS".
    if (const Row* row = exactRow(name)) return row;
    // A family name missing from the table gives null here, which again means ZPL.
    if (auto family = familyName(name)) return exactRow(std::string(*family));
    return nullptr;
}

} // namespace

std::unique_ptr<PrinterGenerator> makeGenerator(std::string_view language) {
    const Row* row = rowFor(language);
    // Passes the original spelling, not the upper-cased name used for the search.
    if (row) return row->maker(language);
    return std::make_unique<ZPLGenerator>();
}

// Gives the name without building a generator. The view points to a string literal, so it outlives
// the call.
std::string_view generatorTypeFor(std::string_view language) {
    const Row* row = rowFor(language);
    return row ? row->generator : "ZPLGenerator";
}

} // namespace brevanto::printing
