/*
 * Finds a program's resource files by name. Bundle::main works out the executable's folder and the
 * resources folder, Bundle::open takes one folder as both, and pathForResource then looks inside
 * the resources folder. Bundle::main does not check that its folders exist, so a missing one shows
 * later, as lookups that return nothing.
 */
#include "platform/files/Bundle.h"

#include <cstdlib>
#include <string>

namespace brevanto::files {

namespace fs = std::filesystem;

std::optional<Bundle> Bundle::open(const fs::path& folder) {
    std::error_code ec;
    if (folder.empty() || !fs::is_directory(folder, ec)) return std::nullopt;
    return Bundle(folder, folder);
}

Bundle Bundle::main() {
    const fs::path exeDir = executableDirectory();
    if (auto override = resourceOverride()) return Bundle(exeDir, *override);
    // From "/opt/x/bin" this gives a folder under "/opt/x/share"; the ".." is taken out of the
    // text without looking at the disk.
    return Bundle(exeDir, (exeDir / ".." / "share" / "brevanto-print").lexically_normal());
}

std::optional<fs::path> Bundle::pathForResource(std::string_view name, std::string_view extension,
                                                std::optional<std::string_view> subdirectory) const {
    // A name is one file name: "../x" or "a/b" never leaves the folder asked for.
    if (name.empty() || name.find('/') != std::string_view::npos || name == "." || name == "..")
        return std::nullopt;
    fs::path p = resourcePath_;
    if (subdirectory && !subdirectory->empty()) p /= fs::path(*subdirectory);
    std::string file(name);
    // "de" with the extension "json" gives "de.json"; an empty extension adds no dot.
    if (!extension.empty()) {
        file += '.';
        file += extension;
    }
    p /= file;
    std::error_code ec;
    if (!fs::is_regular_file(p, ec)) return std::nullopt;
    return p;
}

fs::path executableDirectory() {
    std::error_code ec;
    const fs::path self = fs::read_symlink("/proc/self/exe", ec);
    // current_path can fail as well, and then gives an empty path.
    if (ec || self.empty()) return fs::current_path(ec);
    return self.parent_path();
}

std::optional<fs::path> resourceOverride() {
    const char* v = std::getenv("BREVANTO_RESOURCES");
    if (!v || !*v) return std::nullopt;
    return fs::path(v);
}

} // namespace brevanto::files
