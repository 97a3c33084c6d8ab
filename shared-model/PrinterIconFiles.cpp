/*
 * Maps a printer id to its icon files. The id is checked as a plain file name before it is joined
 * to the folder, so "../x" gives no path.
 */
#include "shared-model/PrinterIconFiles.h"

#include "platform/files/Files.h"
#include "shared-model/ConfigStore.h"

namespace brevanto::model {

namespace fs = std::filesystem;

fs::path printerIconFolder() {
    return files::configurationDirectory() / "icons";
}

std::optional<std::string> iconFileBase(std::string_view printerID) {
    if (!ConfigStore::isPlainFileName(printerID)) return std::nullopt;
    return std::string(printerID);
}

std::optional<fs::path> existingIconPath(std::string_view printerID) {
    const auto base = iconFileBase(printerID);
    if (!base) return std::nullopt;
    const fs::path folder = printerIconFolder();
    // The order sets the preference: with both files present, the .icns one is returned.
    for (const char* ext : {".icns", ".png"}) {
        const fs::path p = folder / (*base + ext);
        std::error_code ec;
        // The error code overload does not throw; a failed lookup counts as no file.
        if (fs::is_regular_file(p, ec)) return p;
    }
    return std::nullopt;
}

} // namespace brevanto::model
