/*
 * Turns pages into a printer's command bytes and, for the two print calls, hands them to a USB
 * transport. printToUSB calls printToURI, which calls generate, so a job is built one way however
 * it is sent. The whole job is in memory before the transport is called, once, so a page that
 * cannot be encoded leaves the printer untouched.
 */
#include "BrevantoPrinting/factory/LabelPrinter.h"

#include "BrevantoPrinting/factory/GeneratorFactory.h"
#include "BrevantoPrinting/generators/DymoGenerator.h"

namespace brevanto::printing::LabelPrinter {

GeneratorResult generate(const std::vector<PrintImage>& pages, const PrinterOptions& options) {
    return makeGenerator(options.language)->generate(pages, options);
}

std::expected<std::int64_t, PrintError> printToUSB(const std::vector<PrintImage>& pages, const PrinterOptions& options,
                                                   const USBPrinter& printer, bool matchByLocation,
                                                   USBPrinterTransport& transport) {
    return printToURI(pages, options, printer.uri(), matchByLocation, transport);
}

std::expected<std::int64_t, PrintError> printToURI(const std::vector<PrintImage>& pages, const PrinterOptions& options,
                                                   std::string_view deviceURI, bool matchByLocation,
                                                   USBPrinterTransport& transport) {
    auto bytes = generate(pages, options);
    if (!bytes) return std::unexpected(PrintError(std::move(bytes.error())));
    // Language and model both decide this: ZPL on a "LabelWriter 550" asks for no lock.
    const bool dymoLock = DymoGenerator::isLabelWriter550(options.language, options.model);
    auto written = transport.send(*bytes, deviceURI, matchByLocation, dymoLock);
    if (!written) return std::unexpected(PrintError(written.error()));
    return *written;
}

} // namespace brevanto::printing::LabelPrinter
