#pragma once
// Where a printer's icon files live: ID.png and ID.icns in the folder "icons"
// of the configuration directory. The app writes them, the PPD names one and
// the queue installer sends one to the helper; all of them find the files
// here, so an id that is not a plain file name never reaches a path.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace brevanto::model {

// <configuration directory>/icons
std::filesystem::path printerIconFolder();

// The base name of the printer's icon files: its id, when that is a plain
// file name (not empty, no "/" or NUL, not "." or ".."). Ids also arrive in
// imported configurations, so one that is not has no icon files.
std::optional<std::string> iconFileBase(std::string_view printerID);

// ID.icns when that file exists, else ID.png when that exists, else none.
std::optional<std::filesystem::path> existingIconPath(std::string_view printerID);

} // namespace brevanto::model
