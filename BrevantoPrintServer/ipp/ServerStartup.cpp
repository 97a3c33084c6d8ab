/*
 * Supplies what the server needs around its start: a printer to fall back on, the texts that
 * describe configuration and addresses, and the clearing of old files. The text functions only
 * build strings and leave the output to their caller. sweepLeftovers is the one that changes the
 * disk, and it writes its own log line.
 */
#include "BrevantoPrintServer/ipp/ServerStartup.h"

#include "BrevantoPrintServer/history/ServerLog.h"
#include "platform/files/Files.h"
#include "platform/text/Numbers.h"

namespace brevanto::ipp {

model::PrinterConfig fallbackPrinter() {
    // The record's defaults are the fallback's values except for these.
    model::PrinterConfig p;
    p.id = "default";
    p.name = std::string(kDisplayName);
    p.location = "localhost";
    p.resolution = {203, 203};
    p.connectionType = "PDF";
    p.deviceURI = "PDF";
    p.make = "Zebra";
    p.model = "GK420d";
    p.language = "ZPL";
    return p;
}

std::vector<std::string> configLoadedLines(const model::PrinterConfigDocument& document,
                                           const std::filesystem::path& file) {
    using numbers::toString;
    std::vector<std::string> lines;
    lines.push_back("[Config] Loaded " + toString(static_cast<std::uint64_t>(document.printers.size())) +
                    " printer(s) from " + file.string());
    for (const auto& p : document.printers) {
        // A printer without a resolution is reported as 203 dpi, the figure fallbackPrinter uses;
        // otherwise the first entry is shown.
        const std::int64_t dpi = p.resolution.empty() ? 203 : p.resolution.front();
        lines.push_back("  - " + p.name + ": " + p.connectionType + " / " + p.language + " @ " + toString(dpi) +
                        "dpi, density " + toString(p.density) + ", speed " + toString(p.speed) + ", " +
                        toString(static_cast<std::uint64_t>(p.sizes.size())) + " size(s), " +
                        toString(static_cast<std::uint64_t>(p.actions.size())) + " action(s)");
    }
    return lines;
}

std::string listeningBanner(int port) {
    return "Brevanto IPP Printer\n\nListening:\n  ipp://localhost:" + numbers::toString(port) + "/ipp/print";
}

std::string printerAddresses(const model::PrinterConfigDocument& document, int port) {
    std::string text = "Printers:";
    const std::vector<model::PrinterConfig> fallback{fallbackPrinter()};
    // With no printers configured, the fallback is listed alone, and on port 8631 its address ends
    // in ":8631/ipp/print/default". `fallback` is a named vector so that it outlives the loop.
    for (const auto& p : document.printers.empty() ? fallback : document.printers)
        text += "\n  " + (p.name.empty() ? std::string(kDisplayName) : p.name) + ": ipp://localhost:" +
                numbers::toString(port) + "/ipp/print/" + p.id;
    return text;
}

std::size_t sweepLeftovers(model::ConfigStore& store, const std::vector<std::filesystem::path>& folders,
                           std::chrono::seconds olderThan) {
    std::size_t removed = files::removeAbandonedTemporaries(store.directory(), olderThan);
    // Held files are swept through the store only; the extra folders below are searched just for
    // abandoned temporaries. All the counts go into one total.
    removed += store.removeAbandonedHeldFiles(olderThan);
    for (const auto& folder : folders) removed += files::removeAbandonedTemporaries(folder, olderThan);
    // A start that removes nothing leaves no line in the log.
    if (removed > 0)
        server::serverLog("[Startup] removed " + numbers::toString(static_cast<std::uint64_t>(removed)) +
                          " leftover file(s) of an earlier run");
    return removed;
}

} // namespace brevanto::ipp
