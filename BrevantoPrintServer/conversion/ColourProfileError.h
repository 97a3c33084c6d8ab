#pragma once
// Why a colour printer's profile or spot-colour list could not be used. The
// texts tell the user what to change in the printer's settings; a configured
// file that cannot be used always fails the job rather than printing without
// it.
#include <string>

#include "BrevantoPrinting/colour/EpsonProfiles.h"

namespace brevanto::server {

struct ColourProfileError {
    enum class Case { unreadable, needsRGB, noAutomatic, spotList };

    Case kind = Case::unreadable;
    std::string path; // the profile (unreadable, needsRGB) or the spot-colour list (spotList)
    printing::EpsonProfiles::Problem problem = printing::EpsonProfiles::Problem::noneInstalled; // noAutomatic

    static ColourProfileError unreadable(std::string profilePath);
    static ColourProfileError needsRGB(std::string profilePath);
    static ColourProfileError noAutomatic(printing::EpsonProfiles::Problem problem);
    static ColourProfileError spotList(std::string listPath);

    // The text the job's history shows.
    std::string description() const;

    bool operator==(const ColourProfileError&) const = default;
};

// The file's own name, which is what the user chose: "/a/b/Matte.icc" and
// "/a/b/Matte.icc/" both give "Matte.icc".
std::string lastPathComponent(const std::string& path);

} // namespace brevanto::server
