#pragma once
// The ICC profiles a colour label printer can print through: the profiles
// the user imported into the configuration directory's "ColorProfiles"
// folder, then those of the system's ICC folders, listed in one fixed order
// for the profile picker; and the import that copies a profile chosen
// anywhere on disk into "ColorProfiles". No state: the colour rows call it
// when they appear, when the command set changes between RGB-only and
// RGB-or-CMYK, and after an import. Runs on the caller's thread.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace brevanto::utility::ColourProfileLibrary {

// One usable profile, identified by its absolute path.
struct Entry {
    std::string path;
    friend bool operator==(const Entry&, const Entry&) = default;
};

// The imported profiles' folder: <configuration directory>/ColorProfiles.
// Nothing creates it before the first import.
std::filesystem::path profileFolder(const std::filesystem::path& configurationDirectory);

// The system's ICC folders, in search order: the user's ($XDG_DATA_HOME/icc,
// ~/.color/icc), then share/color/icc of every $XDG_DATA_DIRS folder
// (/usr/local/share and /usr/share unless set), then colord's
// /var/lib/colord/icc.
std::vector<std::filesystem::path> systemFolders();

// The profile folder first, then `systemFolders`.
std::vector<std::filesystem::path> searchFolders(const std::filesystem::path& configurationDirectory,
                                                 const std::vector<std::filesystem::path>& systemFolders);

// Every file below the folders (any depth, hidden ones too; folders that
// cannot be listed are left out) whose extension is "icc" or "icm" in any
// capitalisation and whose first bytes are an RGB profile's header (or a
// CMYK one's when `allowsCMYK`), sorted by `precedes` with found order kept
// among equals. Reads at most 132 bytes of each file. The same name in two
// folders gives two entries.
std::vector<Entry> profiles(bool allowsCMYK, const std::vector<std::filesystem::path>& folders);

// The picker's order: names holding "epson" (any case) first, then the file
// browser's order of names (case ignored, digit runs by value). The name is
// the file's name without its extension.
bool precedes(const Entry& a, const Entry& b);

// The file's name without its extension, as the picker shows it.
std::string displayName(const std::filesystem::path& path);

// Copies the chosen file into `profileFolder` under its own name, replacing
// a file of that name there, once it opens as a usable RGB (or, with
// `allowsCMYK`, CMYK) output profile; the copy's path. A file that already is
// that copy is not written again. Nothing when the file is refused or
// cannot be copied (the folder may then have been created).
std::optional<std::string> importProfile(const std::filesystem::path& chosen, bool allowsCMYK,
                                         const std::filesystem::path& profileFolder);

} // namespace brevanto::utility::ColourProfileLibrary
