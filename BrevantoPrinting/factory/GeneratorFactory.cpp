#include "BrevantoPrinting/factory/GeneratorFactory.h"

#include <string>
#include <vector>

#include "BrevantoPrinting/PrinterMakes.h"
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

template <class G>
std::unique_ptr<PrinterGenerator> make(std::string_view) {
    return std::make_unique<G>();
}

std::unique_ptr<PrinterGenerator> placeholder(std::string_view language) {
    return std::make_unique<PlaceholderGenerator>(std::string(language));
}

// A row without a maker has no generator in this library yet: its names print
// as ZPL, like any name the table does not know.
inline constexpr Maker notBuiltYet = nullptr;

struct Row {
    std::string_view generator;
    std::vector<std::string> names; // upper-cased
    Maker maker;
};

// Searched in order; the first row holding the upper-cased name decides.
const std::vector<Row>& table() {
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

const Row* rowFor(std::string_view language) {
    const std::string name = text::uppercased(language);
    for (const Row& row : table())
        for (const std::string& n : row.names)
            if (n == name) return &row;
    return nullptr;
}

} // namespace

std::unique_ptr<PrinterGenerator> makeGenerator(std::string_view language) {
    const Row* row = rowFor(language);
    if (row && row->maker) return row->maker(language);
    return std::make_unique<ZPLGenerator>();
}

std::string_view generatorTypeFor(std::string_view language) {
    const Row* row = rowFor(language);
    return row ? row->generator : "ZPLGenerator";
}

} // namespace brevanto::printing
