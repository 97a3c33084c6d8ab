/*
 * Names what stopped a colour profile or spot-colour list from being used and words it for the
 * user. The static factories pair each case with the path or problem it needs, and description()
 * later picks its sentence from that pair, so it must read only the field its case filled.
 */
#include "BrevantoPrintServer/conversion/ColourProfileError.h"

#include <filesystem>

namespace brevanto::server {

std::string lastPathComponent(const std::string& path) {
    // A trailing slash leaves the filename empty, so the loop climbs to the parent until a name
    // appears. has_relative_path() stops it at a bare root such as "/", whose parent is itself;
    // the result is then empty.
    std::filesystem::path p(path);
    while (!p.has_filename() && p.has_relative_path()) p = p.parent_path();
    return p.filename().string();
}

ColourProfileError ColourProfileError::unreadable(std::string profilePath) {
    return {Case::unreadable, std::move(profilePath), {}};
}

ColourProfileError ColourProfileError::needsRGB(std::string profilePath) {
    return {Case::needsRGB, std::move(profilePath), {}};
}

ColourProfileError ColourProfileError::noAutomatic(printing::EpsonProfiles::Problem problem) {
    return {Case::noAutomatic, {}, problem};
}

ColourProfileError ColourProfileError::spotList(std::string listPath) {
    return {Case::spotList, std::move(listPath), {}};
}

std::string ColourProfileError::description() const {
    using Problem = printing::EpsonProfiles::Problem;
    switch (kind) {
    case Case::unreadable:
        return "The colour profile " + lastPathComponent(path) + " couldn't be used. Choose it again in the printer's settings.";
    case Case::needsRGB:
        return lastPathComponent(path) + " is a CMYK profile, and this printer takes RGB. Choose an RGB profile.";
    case Case::noAutomatic:
        switch (problem) {
        case Problem::noMediaType: return "Automatic colour profile: choose the Media Type in the printer's settings.";
        case Problem::noneInstalled:
            return "Automatic colour profile: no Epson profile for this printer and media is installed.";
        case Problem::chooseInk: return "Automatic colour profile: choose the Black Ink in the printer's settings.";
        }
        // A problem without a sentence above leaves the outer switch here and ends in the empty
        // text, instead of running on into the spot-list case.
        break;
    case Case::spotList:
        return "The spot colour list " + lastPathComponent(path) +
               " couldn't be read. Choose it again in the printer's settings.";
    }
    return {};
}

} // namespace brevanto::server
