#pragma once
// The pieces of the server's start-up that are worth checking on their own:
// the built-in printer used while none is configured, and the lines that
// report what was loaded and where the server listens.
#include "shared-model/ConfigStore.h"
#include "shared-model/PrinterConfig.h"
#include "shared-model/PrinterConfigDocument.h"

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

namespace brevanto::ipp {

inline constexpr std::string_view kDisplayName = "Brevanto Printer";
inline constexpr std::string_view kListenerHost = "0.0.0.0";
inline constexpr int kListenerPort = 8632;

// id "default", a PDF printer (Zebra GK420d, ZPL, 203 dpi) that saves its
// jobs as PDF and never sends them to a device.
model::PrinterConfig fallbackPrinter();

// "[Config] Loaded <n> printer(s) from <path>", then one line per printer.
std::vector<std::string> configLoadedLines(const model::PrinterConfigDocument& document,
                                           const std::filesystem::path& file);

// The four-line message logged once the listener is bound.
std::string listeningBanner(int port);

// The message after it: "Printers:", then "  <name>: ipp://localhost:<port>/ipp/print/<id>"
// for each printer (the fallback printer when there are none), the
// addresses a client is given.
std::string printerAddresses(const model::PrinterConfigDocument& document, int port);

// How old a leftover must be before start-up deletes it: younger ones may
// belong to the configuration app writing at that moment.
inline constexpr std::chrono::seconds kLeftoverAge{60};

// Deletes what a run killed in the middle of a write left behind: write
// temporaries in the configuration folder, in "held" and in each of
// `folders`, and held documents without their held job. Logs
// "[Startup] removed <n> leftover file(s) of an earlier run" when any went;
// returns how many.
std::size_t sweepLeftovers(model::ConfigStore& store, const std::vector<std::filesystem::path>& folders,
                           std::chrono::seconds olderThan = kLeftoverAge);

} // namespace brevanto::ipp
