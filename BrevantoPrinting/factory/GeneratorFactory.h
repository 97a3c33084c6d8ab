#pragma once
// The one way the server, its IPP service, its job intake and the app obtain a
// generator for a printer's command language.
#include <memory>
#include <string_view>

#include "BrevantoPrinting/core/PrinterGenerator.h"

namespace brevanto::printing {

// A new generator for `language`. The name is upper-cased with full Unicode
// case mapping ("ﬁngerprint" is FINGERPRINT) and otherwise taken as it is (no
// trimming). A name the table does not know prints as ZPL; the postage
// service's make gets a PlaceholderGenerator that refuses every job. Never
// fails and never returns null.
std::unique_ptr<PrinterGenerator> makeGenerator(std::string_view language);

// The type name of the generator the table assigns to `language`
// ("EPLGenerator", "PlaceholderGenerator", "ZPLGenerator" ...), whether or not
// that generator is built into this library yet.
std::string_view generatorTypeFor(std::string_view language);

} // namespace brevanto::printing
