#pragma once
// The one way the server, its IPP service, its job intake and the app obtain a
// generator for a printer's command language.
#include <memory>
#include <string_view>

#include "BrevantoPrinting/core/PrinterGenerator.h"

namespace brevanto::printing {

// A new generator for `language`. The name is upper-cased with full Unicode
// case mapping ("ﬁngerprint" is FINGERPRINT) and otherwise taken as it is (no
// trimming). A name the table does not hold whole goes to the family a
// fragment of it names, as the language defaults and capabilities read it
// ("EPL2" and "GEPL" to EPL, "TSPL-EZD" to TSPL, "DMX" to DPL, "MPCL II" to
// Monarch); a name of no family prints as ZPL. The postage service's make
// gets a PlaceholderGenerator that refuses every job. Never fails and never
// returns null.
std::unique_ptr<PrinterGenerator> makeGenerator(std::string_view language);

// The type name of the generator the table assigns to `language`
// ("EPLGenerator", "PlaceholderGenerator", "ZPLGenerator" ...): the type of
// what makeGenerator makes.
std::string_view generatorTypeFor(std::string_view language);

} // namespace brevanto::printing
