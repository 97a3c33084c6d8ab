#pragma once
// Where the colour rows of the printer page find and keep ICC profiles and
// spot colour lists, and the automatic Epson profile search they report on.
// Each is the program's own unless a test gives another.
#include <filesystem>
#include <optional>
#include <vector>

#include "BrevantoPrintUtility/printerpage/colour/ColourProfileChoices.h"

namespace brevanto::utility {

struct ColourServices {
    // The configuration directory (its "ColorProfiles" and "SpotColours").
    std::filesystem::path configurationDirectory;
    // The system's ICC folders searched after "ColorProfiles".
    std::optional<std::vector<std::filesystem::path>> systemProfileFolders;
    // The folders the automatic choice searches after "ColorProfiles": the
    // same list the print server's conversion searches.
    std::optional<std::vector<std::filesystem::path>> epsonFolders;
    BestProfileSearch bestProfile;

    std::filesystem::path directory() const;
    // "ColorProfiles", then the system's folders.
    std::vector<std::filesystem::path> libraryFolders() const;
    // "ColorProfiles", then the Epson folders.
    std::vector<std::filesystem::path> automaticFolders() const;
    BestProfileSearch search() const;
};

} // namespace brevanto::utility
