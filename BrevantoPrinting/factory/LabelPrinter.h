#pragma once
// Generate a job for the options' language and, optionally, send it straight
// to a USB printer, in one call.
#include <cstdint>
#include <expected>
#include <string_view>
#include <variant>

#include "BrevantoPrinting/core/PrinterGenerator.h"
#include "BrevantoPrinting/transport/USBPrinterTransport.h"

namespace brevanto::printing::LabelPrinter {

// Either side's error, passed on unchanged: the generator's (nothing was
// sent) or the transport's.
using PrintError = std::variant<GeneratorError, USBPrinterError>;

// makeGenerator(options.language), then its generate with the same pages and
// options.
GeneratorResult generate(const std::vector<PrintImage>& pages, const PrinterOptions& options);

// Generates the job and sends it to `printer` (by its device URI) through
// `transport`, asking for the LabelWriter 550 print lock when the language is
// DYMO and the model of that family. Result: the bytes the transport wrote.
// Blocks while the transport writes.
std::expected<std::int64_t, PrintError> printToUSB(const std::vector<PrintImage>& pages, const PrinterOptions& options,
                                                   const USBPrinter& printer, bool matchByLocation,
                                                   USBPrinterTransport& transport);

// As printToUSB, for a usb:// device URI given as text.
std::expected<std::int64_t, PrintError> printToURI(const std::vector<PrintImage>& pages, const PrinterOptions& options,
                                                   std::string_view deviceURI, bool matchByLocation,
                                                   USBPrinterTransport& transport);

} // namespace brevanto::printing::LabelPrinter
