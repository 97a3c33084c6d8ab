/*
 * Turns the stored colour settings into menu options, row visibility and explanatory texts. A
 * stored profile is an empty string for none, the word "auto", or a file path, and most functions
 * branch on which of these it is. The black ink has no setting of its own: it sits inside the
 * quality JSON, which is decoded anew on each call and written back whole. No state is kept, and
 * the profile search is passed in as a function whose result or problem automaticNote() puts into
 * words.
 */
#include "BrevantoPrintUtility/printerpage/colour/ColourProfileChoices.h"

#include <algorithm>

#include "BrevantoPrinting/colour/ColourProfile.h"
#include "BrevantoPrinting/colour/ColourQuality.h"
#include "BrevantoPrintUtility/app/Localised.h"

namespace brevanto::utility::ColourProfileChoices {

namespace {

// The path "/usr/share/color/icc/Matte.icm" becomes "Matte"; two files of the same name in
// different folders therefore look alike in the menu.
QString nameOf(const QString& path) {
    return QString::fromStdString(ColourProfileLibrary::displayName(path.toStdString()));
}

printing::ColourQuality decode(const QString& json) { return printing::ColourQuality::fromJSON(json.toStdString()); }

} // namespace

// The result holds an entry for the stored value whatever it is, so the menu can show the current
// setting even when the printer or the library no longer offers it.
std::vector<MenuOption> profileOptions(const QString& profilePath, bool allowsAutomatic,
                                       const std::vector<ColourProfileLibrary::Entry>& profiles) {
    std::vector<MenuOption> out{{localised("None (the printer matches colours)"), QString()}};
    // Stored profiles are compared with this exact text, so changing the constant would turn
    // settings already saved as automatic into file paths.
    const QString automaticValue = QString::fromLatin1(automatic);
    if (allowsAutomatic || profilePath == automaticValue)
        out.push_back({localised("Automatic (Epson’s profile for the media)"), automaticValue});
    bool listed = false;
    for (const auto& entry : profiles) {
        const QString path = QString::fromStdString(entry.path);
        // Compares the path text exactly, so the same file reached by another spelling of its path
        // does not count as listed.
        listed = listed || path == profilePath;
        out.push_back({nameOf(path), path});
    }
    // A stored "/x/Old.icc" that is not in the library is added last as "Old — missing" with its
    // path unchanged, so showing the menu does not alter the setting.
    if (!profilePath.isEmpty() && profilePath != automaticValue && !listed)
        out.push_back({nameOf(profilePath) + QStringLiteral(" — ") + localised("missing"), profilePath});
    return out;
}

std::vector<MenuOption> intentOptions() {
    using Intent = printing::ColourProfile::Intent;
    // The order here is the order of the menu. The titles are keys for translation; the stored
    // value comes from rawValue() and does not depend on the language.
    const std::pair<const char*, Intent> intents[] = {
        {"Perceptual (photos)", Intent::perceptual},
        {"Relative Colorimetric (brand colours)", Intent::relative},
        {"Saturation (graphics)", Intent::saturation},
        {"Absolute Colorimetric (proofing)", Intent::absolute},
    };
    std::vector<MenuOption> out;
    for (const auto& [title, intent] : intents) {
        // A string view need not end in a null character, so its size is passed along.
        const std::string_view raw = printing::ColourProfile::rawValue(intent);
        out.push_back({localised(title), QString::fromUtf8(raw.data(), qsizetype(raw.size()))});
    }
    return out;
}

std::vector<MenuOption> blackInkOptions() {
    return {{localised("Not set"), QString()},
            {localised("Gloss black (BK)"), QStringLiteral("BK")},
            {localised("Matte black (MK)"), QStringLiteral("MK")}};
}

QString blackInk(const QString& qualityJSON) { return QString::fromStdString(decode(qualityJSON).blackInk); }

// An empty `ink` is the value of "Not set" in blackInkOptions(), so choosing that clears the ink.
QString withBlackInk(const QString& qualityJSON, const QString& ink) {
    printing::ColourQuality q = decode(qualityJSON);
    q.blackInk = ink.toStdString();
    return QString::fromStdString(q.jsonText());
}

// The ink is asked for only with the automatic choice, where it is one of the search terms in
// automaticNote().
bool showsBlackInk(const QString& profilePath) { return profilePath == QLatin1String(automatic); }
// True for the automatic choice too, since a profile is used there as well.
bool showsIntent(const QString& profilePath) { return !profilePath.isEmpty(); }

QString explanation(bool allowsCMYK) {
    return allowsCMYK ? localised("Use an RGB or CMYK ICC profile made for this printer and its labels. A CMYK "
                                  "profile decides how much of each ink is used.")
                      : localised("Use an RGB ICC profile made for this printer and its labels. This printer takes "
                                  "RGB and mixes its inks itself, so CMYK profiles can’t be used. Its own colour "
                                  "correction is turned off.");
}

QString importProblem(bool allowsCMYK) {
    return allowsCMYK ? localised("That file isn’t an RGB or CMYK ICC profile.")
                      : localised("That file isn’t an RGB ICC profile, so it can’t be used with this printer.");
}

QString automaticNote(const QString& profilePath, const QString& model, const QString& qualityJSON,
                      const std::vector<std::filesystem::path>& folders, const BestProfileSearch& search) {
    // Calling an empty std::function throws, so a missing search gives no note.
    if (profilePath != QLatin1String(automatic) || !search) return QString();
    const printing::ColourQuality q = decode(qualityJSON);
    const printing::EpsonProfiles::Wanted wanted{model.toStdString(), q.mediaType, q.blackInk, q.speed};
    const auto found = search(wanted, folders);
    if (found) return localised("Using %@", ColourProfileLibrary::displayName(*found));
    // There is no default case, so the compiler can warn when a new problem is added without a
    // text; the return after the switch covers a value outside the list.
    switch (found.error()) {
    case printing::EpsonProfiles::Problem::noMediaType:
        return localised("Choose the Media Type below. Jobs won’t print until a profile can be chosen.");
    case printing::EpsonProfiles::Problem::noneInstalled:
        return localised("No Epson profile for this printer and media is installed. Add it with Add Profile…. "
                         "Jobs won’t print until then.");
    case printing::EpsonProfiles::Problem::chooseInk:
        return localised("Choose the Black Ink. Jobs won’t print until a profile can be chosen.");
    }
    return QString();
}

} // namespace brevanto::utility::ColourProfileChoices
