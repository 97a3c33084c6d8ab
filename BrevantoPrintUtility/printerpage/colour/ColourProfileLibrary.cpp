/*
 * Finds ICC profiles below a list of folders and copies a chosen one into the imported profiles'
 * folder. Listing is kept cheap: each candidate is tested by its extension, then by its first
 * bytes, and is never read whole, while an import reads and parses the entire file before it
 * writes. Nothing is cached, so each listing walks the disk again. Folders and files that cannot
 * be read are passed over without a report.
 */
#include "BrevantoPrintUtility/printerpage/colour/ColourProfileLibrary.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <span>
#include <system_error>

#include "BrevantoPrinting/colour/ColourProfile.h"
#include "platform/files/Files.h"
#include "platform/text/Collation.h"
#include "platform/text/Unicode.h"

namespace brevanto::utility::ColourProfileLibrary {

namespace fs = std::filesystem;

namespace {

// The 128-byte ICC header and the tag count.
constexpr std::size_t headerBytes = 132;

// extension() includes the dot and takes only the last part, so "A.v2.ICC" passes; a file named
// just ".icc" has no extension and is left out.
bool hasProfileExtension(const fs::path& path) {
    const std::string ext = text::lowercased(path.extension().string());
    return ext == ".icc" || ext == ".icm";
}

// Reads the header alone and lets kindOf() judge it. A file that cannot be opened has no kind.
std::optional<printing::ColourProfile::Kind> headerKind(const fs::path& path) {
    // O_NONBLOCK keeps the open from waiting for a writer should the path be a FIFO by now.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return std::nullopt;
    std::array<std::uint8_t, headerBytes> bytes{};
    std::size_t got = 0;
    // read() may return fewer bytes than asked for, so it is repeated until the buffer is full or
    // the file ends.
    while (got < bytes.size()) {
        const ssize_t n = ::read(fd, bytes.data() + got, bytes.size() - got);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            got = 0; // a read error counts as no bytes
            break;
        }
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
    }
    ::close(fd);
    // Only the bytes really read are passed on: a 40-byte file gives a span of 40, not 132 padded
    // with zeros.
    return printing::ColourProfile::kindOf(std::span<const std::uint8_t>(bytes.data(), got));
}

void collect(const fs::path& folder, bool allowsCMYK, std::vector<Entry>& out) {
    // A folder that does not exist ends here, so callers can pass folders without checking them
    // first.
    std::error_code ec;
    fs::recursive_directory_iterator it(folder, fs::directory_options::skip_permission_denied, ec);
    if (ec) return;
    for (const fs::recursive_directory_iterator end; it != end; it.increment(ec)) {
        if (ec) {
            // An entry that cannot be read: carry on with the next one.
            ec.clear();
            continue;
        }
        // Has its own error code so that a failed type check does not touch the one the loop looks
        // at. Links to regular files count, but linked folders are not entered.
        std::error_code typeError;
        if (!it->is_regular_file(typeError) || !hasProfileExtension(it->path())) continue;
        const auto kind = headerKind(it->path());
        if (kind == printing::ColourProfile::Kind::rgb || (kind == printing::ColourProfile::Kind::cmyk && allowsCMYK))
            out.push_back({it->path().string()});
    }
}

// Empty parts are dropped: "/a::/b" gives "/a" and "/b", and null or an empty value gives an empty
// list.
std::vector<std::string> splitPathList(const char* value) {
    std::vector<std::string> out;
    std::string_view rest = value ? value : "";
    while (!rest.empty()) {
        const auto colon = rest.find(':');
        std::string_view part = rest.substr(0, colon);
        if (!part.empty()) out.emplace_back(part);
        // Must come before the step below: npos + 1 wraps to 0, which would remove nothing and
        // loop for ever.
        if (colon == std::string_view::npos) break;
        rest.remove_prefix(colon + 1);
    }
    return out;
}

} // namespace

fs::path profileFolder(const fs::path& configurationDirectory) { return configurationDirectory / "ColorProfiles"; }

std::vector<fs::path> systemFolders() {
    const fs::path home = files::homeDirectory();
    const char* dataHome = std::getenv("XDG_DATA_HOME");
    // A variable that is set but empty counts as unset.
    std::vector<fs::path> folders{(dataHome && *dataHome ? fs::path(dataHome) : home / ".local/share") / "icc",
                                  home / ".color/icc"};
    std::vector<std::string> dataDirs = splitPathList(std::getenv("XDG_DATA_DIRS"));
    // Also applies when the variable holds nothing but colons, since the list is empty then too.
    if (dataDirs.empty()) dataDirs = {"/usr/local/share", "/usr/share"};
    for (const std::string& dir : dataDirs) folders.push_back(fs::path(dir) / "color/icc");
    folders.emplace_back("/var/lib/colord/icc");
    return folders;
}

std::vector<fs::path> searchFolders(const fs::path& configurationDirectory, const std::vector<fs::path>& system) {
    std::vector<fs::path> folders{profileFolder(configurationDirectory)};
    folders.insert(folders.end(), system.begin(), system.end());
    return folders;
}

std::vector<Entry> profiles(bool allowsCMYK, const std::vector<fs::path>& folders) {
    std::vector<Entry> out;
    for (const fs::path& folder : folders) collect(folder, allowsCMYK, out);
    // Being stable, the sort leaves equal names in folder order, so with the list from
    // searchFolders() an imported profile comes before a system one of the same name.
    std::stable_sort(out.begin(), out.end(), precedes);
    return out;
}

std::string displayName(const fs::path& path) { return path.stem().string(); }

bool precedes(const Entry& a, const Entry& b) {
    const std::string nameA = displayName(a.path);
    const std::string nameB = displayName(b.path);
    const bool epsonA = text::lowercased(nameA).find("epson") != std::string::npos;
    const bool epsonB = text::lowercased(nameB).find("epson") != std::string::npos;
    // Reached with exactly one Epson name, so the answer is whether it is `a`: "Epson Matte" comes
    // before "Alpha".
    if (epsonA != epsonB) return epsonA;
    // Strictly less, so equal names precede neither way, as the sort requires.
    return text::localizedStandardCompare(nameA, nameB) < 0;
}

std::optional<std::string> importProfile(const fs::path& chosen, bool allowsCMYK, const fs::path& folder) {
    // Only a regular file (a link is followed to one) as large as a profile
    // read anywhere: a FIFO would hold up the window, /dev/zero never end.
    const auto read = [&] { return files::readRegularFileFollowingLinks(chosen, printing::ColourProfile::maxFileBytes); };
    auto bytes = read();
    if (!bytes) return std::nullopt;
    const auto profile = printing::ColourProfile::fromICCData(
        std::span(reinterpret_cast<const std::uint8_t*>(bytes->data()), bytes->size()));
    // The whole file has to parse, a stricter test than the header check used for listing. Nothing
    // has been written yet, so a refusal leaves the disk as it was.
    if (!profile) return std::nullopt;
    if (profile->kind == printing::ColourProfile::Kind::cmyk && !allowsCMYK) return std::nullopt;

    const fs::path destination = folder / chosen.filename();
    std::error_code ec;
    // True when the file chosen is already the one in the folder, also through a link. If the
    // destination does not exist the answer is false and the copy goes ahead.
    if (fs::equivalent(destination, chosen, ec)) return destination.string();
    if (!files::createDirectories(folder)) return std::nullopt;
    // Read again: what is copied is the file as it is now.
    bytes = read();
    if (!bytes || !files::atomicWrite(destination, *bytes)) return std::nullopt;
    return destination.string();
}

} // namespace brevanto::utility::ColourProfileLibrary
