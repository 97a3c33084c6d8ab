#pragma once
// The automatic choice of an installed ICC profile for an Epson colour label
// printer. Epson names its profile files after the media, the printer model
// and, where they matter, the print speed and the black ink ("Matte_Paper
// C4000 (300).icc"); the search picks the first file, in folder order, whose
// name fits the printer's model and colour-quality settings and that is a
// usable RGB output profile. The job conversion and the app's colour-profile
// rows both call bestProfile with foldersToSearch().
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace brevanto::printing::EpsonProfiles {

struct Wanted {
    std::string model;     // the printer's model name, e.g. "CW-C6500A"
    std::string mediaType; // a colour-quality media-type code ("P1", "M1", …)
    std::string blackInk;  // "BK", "MK", or empty when none was chosen
    std::string speed;     // "300", "150", or empty for the default (300)
};

enum class Problem {
    noMediaType,   // the media type is not one of the seven codes
    noneInstalled, // no installed file fits, or the one that fits is not a usable RGB profile
    chooseInk,     // files for both black inks fit: the user has to choose one
};

// One profile file as the filters see its name.
struct Candidate {
    std::filesystem::path url;
    std::string name;                // the tokens joined without separator
    std::vector<std::string> tokens; // alphanumeric runs of the lower-cased file name without extension
    static Candidate of(const std::filesystem::path& url);
};

// Media-type code → the words a fitting file name holds (lower-cased,
// letters and digits only), in code order.
const std::vector<std::pair<std::string, std::vector<std::string>>>& mediaSynonyms();

// The system's profile folders, in search order: ~/.local/share/icc,
// ~/.color/icc, /usr/local/share/color/icc, /usr/share/color/icc.
std::vector<std::filesystem::path> searchFolders();

// What both callers search: the configuration directory's "ColorProfiles"
// (the profiles the user imported, which take precedence), then
// searchFolders().
std::vector<std::filesystem::path> foldersToSearch(const std::filesystem::path& configurationDirectory);

// Every file below the folders whose extension is "icc" or "icm" in any
// capitalisation, folder by folder, each tree in the order the system lists
// it (not sorted). Symbolic links to folders are not followed; a folder that
// cannot be listed is left out on its own, and the search goes on.
std::vector<std::filesystem::path> profileFiles(const std::vector<std::filesystem::path>& folders);

// The filter chain on a list of files: the first that fits wins.
std::expected<std::filesystem::path, Problem> choose(const Wanted& wanted,
                                                     const std::vector<std::filesystem::path>& urls);

// choose() over profileFiles(folders); the chosen file must load as an RGB
// ColourProfile, else noneInstalled (a later file is not tried). Never fails
// otherwise.
std::expected<std::filesystem::path, Problem> bestProfile(const Wanted& wanted,
                                                          const std::vector<std::filesystem::path>& folders);

} // namespace brevanto::printing::EpsonProfiles
