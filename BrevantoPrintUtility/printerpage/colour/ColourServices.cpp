/*
 * Resolves each place to look and the search itself to an override where one is set, and to the
 * program's own default otherwise. Both folder lists start from directory(), so changing the
 * configuration directory moves the profile folder in both.
 */
#include "BrevantoPrintUtility/printerpage/colour/ColourServices.h"

#include "platform/files/Files.h"

namespace brevanto::utility {

namespace fs = std::filesystem;

fs::path ColourServices::directory() const {
    return configurationDirectory.empty() ? files::configurationDirectory() : configurationDirectory;
}

std::vector<fs::path> ColourServices::libraryFolders() const {
    return ColourProfileLibrary::searchFolders(directory(),
                                               systemProfileFolders ? *systemProfileFolders
                                                                    : ColourProfileLibrary::systemFolders());
}

std::vector<fs::path> ColourServices::automaticFolders() const {
    std::vector<fs::path> folders{ColourProfileLibrary::profileFolder(directory())};
    // An override holding an empty list still counts as set and leaves the profile folder alone in
    // the result.
    const auto epson = epsonFolders ? *epsonFolders : printing::EpsonProfiles::searchFolders();
    folders.insert(folders.end(), epson.begin(), epson.end());
    return folders;
}

BestProfileSearch ColourServices::search() const {
    if (bestProfile) return bestProfile;
    return [](const printing::EpsonProfiles::Wanted& wanted, const std::vector<fs::path>& folders) {
        return printing::EpsonProfiles::bestProfile(wanted, folders);
    };
}

} // namespace brevanto::utility
