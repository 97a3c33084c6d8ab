#include "BrevantoPrinting/colour/EpsonProfiles.h"

#include <algorithm>
#include <system_error>

#include "BrevantoPrinting/colour/ColourProfile.h"
#include "platform/files/Files.h"
#include "platform/text/Transliteration.h"
#include "platform/text/Unicode.h"

namespace brevanto::printing::EpsonProfiles {

namespace fs = std::filesystem;

namespace {

bool contains(std::string_view text, std::string_view part) {
    return !part.empty() && text.find(part) != std::string_view::npos;
}

void removeAll(std::string& text, std::string_view part) {
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at)) text.erase(at, part.size());
}

bool isProfileExtension(const fs::path& path) {
    std::string ext = path.extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c); });
    return ext == ".icc" || ext == ".icm";
}

// One folder's tree, depth first in listing order. A folder whose listing
// fails contributes nothing of its own.
void collect(const fs::path& folder, std::vector<fs::path>& out, int depth) {
    if (depth > 64) return;
    std::error_code ec;
    std::vector<fs::directory_entry> entries;
    fs::directory_iterator it(folder, ec), end;
    for (; !ec && it != end; it.increment(ec)) entries.push_back(*it);
    if (ec) return;
    for (const fs::directory_entry& entry : entries) {
        std::error_code sec;
        const fs::file_status own = entry.symlink_status(sec);
        if (sec) continue;
        if (fs::is_directory(own)) collect(entry.path(), out, depth + 1);
        else if (isProfileExtension(entry.path()) && !entry.is_directory(sec)) out.push_back(entry.path());
    }
}

bool hasToken(const Candidate& c, std::string_view token) {
    return std::find(c.tokens.begin(), c.tokens.end(), token) != c.tokens.end();
}

// The model part of the wanted file names: "CW-C6500A" → "c6500".
std::string modelKey(const std::string& model) {
    std::string upper = text::uppercased(model);
    removeAll(upper, "CW-");
    removeAll(upper, "TM-");
    const std::vector<std::string> tokens = text::alphanumericTokens(upper);
    if (tokens.empty() || upper.compare(0, tokens[0].size(), tokens[0]) != 0) return {};
    std::string key;
    int characters = 0;
    for (std::string_view c : text::graphemeClusters(tokens[0])) {
        if (characters++ == 5) break;
        key += c;
    }
    return text::lowercased(key);
}

} // namespace

Candidate Candidate::of(const fs::path& url) {
    Candidate c{url, {}, text::alphanumericTokens(text::lowercased(url.stem().string()))};
    for (const std::string& t : c.tokens) c.name += t;
    return c;
}

const std::vector<std::pair<std::string, std::vector<std::string>>>& mediaSynonyms() {
    static const std::vector<std::pair<std::string, std::vector<std::string>>> table = {
        {"P1", {"plainpaper"}},
        {"M1", {"mattepaper"}},
        {"S1", {"synthetic"}},
        {"T1", {"texturepaper", "texturedpaper"}},
        {"G1", {"glossypaper"}},
        {"GS1", {"glossyfilm"}},
        {"PG1", {"highglossypaper", "highglossy"}},
    };
    return table;
}

std::vector<fs::path> searchFolders() {
    const fs::path home = files::homeDirectory();
    return {home / ".local/share/icc", home / ".color/icc", "/usr/local/share/color/icc", "/usr/share/color/icc"};
}

std::vector<fs::path> foldersToSearch(const fs::path& configurationDirectory) {
    std::vector<fs::path> folders = {configurationDirectory / "ColorProfiles"};
    for (fs::path& f : searchFolders()) folders.push_back(std::move(f));
    return folders;
}

std::vector<fs::path> profileFiles(const std::vector<fs::path>& folders) {
    std::vector<fs::path> out;
    for (const fs::path& folder : folders) collect(folder, out, 0);
    return out;
}

std::expected<fs::path, Problem> choose(const Wanted& wanted, const std::vector<fs::path>& urls) {
    const auto& synonyms = mediaSynonyms();
    const auto media = std::find_if(synonyms.begin(), synonyms.end(),
                                    [&](const auto& row) { return row.first == wanted.mediaType; });
    if (media == synonyms.end()) return std::unexpected(Problem::noMediaType);

    // Media: a high-gloss profile also names "glossypaper", so it counts only
    // for the high-gloss media.
    std::vector<Candidate> fitting;
    for (const fs::path& url : urls) {
        Candidate c = Candidate::of(url);
        const bool named = std::any_of(media->second.begin(), media->second.end(),
                                       [&](const std::string& word) { return contains(c.name, word); });
        if (!named || (wanted.mediaType != "PG1" && contains(c.name, "highgloss"))) continue;
        fitting.push_back(std::move(c));
    }

    // Model: a C6500 or D6500 printer falls back to the C6000/D6000 profiles.
    const std::string key = modelKey(wanted.model);
    std::vector<std::string> keys = {key};
    if (key.size() >= 3 && key.ends_with("500") && (key.starts_with("c6") || key.starts_with("d6")))
        keys.push_back(key.substr(0, 1) + "6000");
    std::vector<Candidate> survivors;
    for (const std::string& k : keys) {
        for (const Candidate& c : fitting)
            if (contains(c.name, k)) survivors.push_back(c);
        if (!survivors.empty()) break;
    }

    // Speed: a file that names a speed must name the wanted one.
    const std::string speed = wanted.speed.empty() ? "300" : wanted.speed;
    std::erase_if(survivors, [&](const Candidate& c) {
        return (hasToken(c, "300") || hasToken(c, "150")) && !hasToken(c, speed);
    });

    // Black ink: likewise; with no ink chosen, files for both inks are a
    // choice the user has to make.
    if (!wanted.blackInk.empty()) {
        const std::string ink = text::lowercased(wanted.blackInk);
        std::erase_if(survivors, [&](const Candidate& c) {
            return (hasToken(c, "bk") || hasToken(c, "mk")) && !((ink == "bk" || ink == "mk") && hasToken(c, ink));
        });
    } else {
        const bool bk = std::any_of(survivors.begin(), survivors.end(), [](const Candidate& c) { return hasToken(c, "bk"); });
        const bool mk = std::any_of(survivors.begin(), survivors.end(), [](const Candidate& c) { return hasToken(c, "mk"); });
        if (bk && mk) return std::unexpected(Problem::chooseInk);
    }

    if (survivors.empty()) return std::unexpected(Problem::noneInstalled);
    return survivors.front().url;
}

std::expected<fs::path, Problem> bestProfile(const Wanted& wanted, const std::vector<fs::path>& folders) {
    const auto chosen = choose(wanted, profileFiles(folders));
    if (!chosen) return chosen;
    const auto profile = ColourProfile::fromFile(*chosen);
    if (!profile || profile->kind != ColourProfile::Kind::rgb) return std::unexpected(Problem::noneInstalled);
    return chosen;
}

} // namespace brevanto::printing::EpsonProfiles
