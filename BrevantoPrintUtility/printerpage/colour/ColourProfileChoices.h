#pragma once
// What the colour-profile rows of a colour printer offer and say: the
// profile menu's options (none, the automatic Epson profile, the library's
// profiles, a stored profile that left the library marked missing), the
// rendering intents, the black ink kept in the colour-quality JSON, the note
// on what the automatic choice resolves to, and the texts that depend on
// whether CMYK profiles are allowed. Texts are translated here.
#include <QString>

#include <expected>
#include <filesystem>
#include <functional>
#include <vector>

#include "BrevantoPrinting/colour/EpsonProfiles.h"
#include "BrevantoPrintUtility/printerpage/colour/ColourProfileLibrary.h"

namespace brevanto::utility {

// One entry of a pop-up menu: its title and the value it stores.
struct MenuOption {
    QString title;
    QString value;
    friend bool operator==(const MenuOption&, const MenuOption&) = default;
};

// The automatic search of the printing library, or a stand-in in tests.
using BestProfileSearch = std::function<std::expected<std::filesystem::path, printing::EpsonProfiles::Problem>(
    const printing::EpsonProfiles::Wanted&, const std::vector<std::filesystem::path>& folders)>;

namespace ColourProfileChoices {

inline constexpr const char* automatic = "auto";

// The "Colour Profile" menu for the stored `profilePath`.
std::vector<MenuOption> profileOptions(const QString& profilePath, bool allowsAutomatic,
                                       const std::vector<ColourProfileLibrary::Entry>& profiles);
// The four intents, stored by their raw names.
std::vector<MenuOption> intentOptions();
// "Not set", "Gloss black (BK)", "Matte black (MK)".
std::vector<MenuOption> blackInkOptions();

QString blackInk(const QString& qualityJSON);
// The JSON with its black ink replaced, every other member as it was.
QString withBlackInk(const QString& qualityJSON, const QString& ink);

// Which rows show besides the profile menu and the Add Profile line.
bool showsBlackInk(const QString& profilePath);
bool showsIntent(const QString& profilePath);

QString explanation(bool allowsCMYK);
// The message of a failed import, whatever its cause.
QString importProblem(bool allowsCMYK);

// The note under Black Ink: empty unless `profilePath` is "auto"; else the
// profile the search chooses in `folders` ("Using …") or why it cannot.
QString automaticNote(const QString& profilePath, const QString& model, const QString& qualityJSON,
                      const std::vector<std::filesystem::path>& folders, const BestProfileSearch& search);

} // namespace ColourProfileChoices
} // namespace brevanto::utility
