/*
 * Decides which settings sections and rows match the text typed in the search field. setQuery()
 * folds the query once, and the match functions look for it as a substring of each folded term,
 * first in English and then in translation. Section titles and keywords come from the constant
 * table below, while row keywords are passed in by the caller. A query that folds to nothing
 * switches the filter off, so everything matches.
 */
#include "BrevantoPrintUtility/printerpage/SettingsSearch.h"

#include <array>

#include "BrevantoPrintUtility/app/Localised.h"

namespace brevanto::utility {

namespace {

using K = std::string_view;

// The keywords are English texts that termMatches() also hands to localised(), so each serves as
// its own translation key. The array sizes are written by hand: too many entries fail to compile,
// too few leave empty ones at the end.
constexpr std::array<K, 5> infoKeywords{"Name", "Location", "Share over Bonjour", "Show in AirPrint", "Icon"};
constexpr std::array<K, 13> connectionKeywords{"Type",     "Device",   "USB",         "Bonjour", "Network",
                                               "Bluetooth", "Address", "Protocol",    "Queue",   "Serial Port",
                                               "Baud",     "Output Folder", "Always use this USB port"};
constexpr std::array<K, 4> pdfKeywords{"Save Location", "Save As", "Single PDF", "One PDF per page"};
constexpr std::array<K, 3> presetsKeywords{"Apply Preset", "Save as Preset", "Delete Preset"};
constexpr std::array<K, 7> deviceKeywords{"Make",        "Model",    "Resolution", "DPI",
                                          "Command Set", "Language", "Print Head"};
constexpr std::array<K, 11> optionsKeywords{"Use Printer Settings", "Ribbon",       "Thermal Transfer",
                                            "Darkness",             "Density",      "Temperature",
                                            "Speed",                "Orientation",  "Print offset",
                                            "Read from Printer",    "Save to Printer"};
constexpr std::array<K, 15> handlingKeywords{"Media",   "Sensing", "Die-cut",  "Gap",      "Black mark",
                                             "Continuous", "Operation mode", "Tear off", "Peel off", "Rewind",
                                             "Cutter",  "Cut",     "Feed",     "Backfeed", "Pause between labels"};
constexpr std::array<K, 18> imageKeywords{"Dithering", "Barcode",  "Threshold",  "Mirror",     "Invert",
                                          "Black & white", "Colour", "Profile", "ICC",       "Quality",
                                          "Media",     "Brightness", "Saturation", "Contrast", "Sharp",
                                          "Spot",      "Speed",    "Ink"};
constexpr std::array<K, 2> sizesKeywords{"Label Sizes", "Size"};
constexpr std::array<K, 2> extractionsKeywords{"Label Extractions", "Extraction"};
constexpr std::array<K, 2> actionsKeywords{"Print Actions", "Actions"};
constexpr std::array<K, 7> toolsKeywords{"Test Print",          "Preview",           "Send File", "Calibrate",
                                         "Reset to Defaults",   "Print Configuration", "Send Command"};

// Lookups go by id, and the first entry with that id is used, so ids must stay unique.
constexpr std::array<SettingsSection, 12> sections{{
    {SectionID::info, "Printer Information", infoKeywords},
    {SectionID::connection, "Connection", connectionKeywords},
    {SectionID::pdf, "PDF Output", pdfKeywords},
    {SectionID::presets, "Presets", presetsKeywords},
    {SectionID::device, "Device", deviceKeywords},
    {SectionID::options, "Printer Options", optionsKeywords},
    {SectionID::handling, "Handling", handlingKeywords},
    {SectionID::image, "Image", imageKeywords},
    {SectionID::sizes, "Label Sizes", sizesKeywords},
    {SectionID::extractions, "Label Extractions", extractionsKeywords},
    {SectionID::actions, "Print Actions", actionsKeywords},
    {SectionID::tools, "Other Actions", toolsKeywords},
}};

// Spaces and tabs only: a line break is part of what was typed.
QString trimmedSpacesAndTabs(const QString& text) {
    qsizetype from = 0;
    qsizetype to = text.size();
    auto blank = [](QChar c) { return c == u' ' || c == u'\t'; };
    while (from < to && blank(text[from])) ++from;
    while (to > from && blank(text[to - 1])) --to;
    return text.mid(from, to - from);
}

} // namespace

// The table has static storage, so the span stays valid for the whole run.
std::span<const SettingsSection> settingsSections() { return sections; }

// Returns null for an unknown id. sectionMatches() then reports no match, while rowMatches() still
// tries the row's own keywords.
const SettingsSection* settingsSection(std::string_view id) {
    for (const SettingsSection& s : sections)
        if (s.id == id) return &s;
    return nullptr;
}

QString foldedForSearch(const QString& text) {
    // Most terms are plain ASCII: lower-case them without the normaliser.
    bool plain = true;
    // Below 0x80 there are no accents to strip, and lower-casing equals case folding, so both
    // branches give comparable results.
    for (QChar c : text)
        if (c.unicode() >= 0x80) {
            plain = false;
            break;
        }
    if (plain) return text.toLower();
    // Splits accented letters into a base letter and marks, and the loop below drops the marks.
    // "Qualität" becomes "qualitat", so it is found with or without the accent. Compatibility
    // forms are split too, such as the fi ligature into "fi".
    const QString decomposed = text.normalized(QString::NormalizationForm_KD);
    QString out;
    out.reserve(decomposed.size());
    for (QChar c : decomposed)
        if (!c.isMark()) out.append(c);
    return out.toCaseFolded();
}

void SettingsSearch::setQuery(const QString& query) {
    // The query is kept as typed for noMatchText(), and only the folded copy is trimmed. A query
    // of blanks alone folds to empty and so hides nothing.
    query_ = query;
    folded_ = foldedForSearch(trimmedSpacesAndTabs(query));
}

bool SettingsSearch::termMatches(std::string_view englishTerm) const {
    if (folded_.isEmpty()) return true;
    const QString english = QString::fromUtf8(englishTerm.data(), qsizetype(englishTerm.size()));
    // A match may start anywhere in the term: "eed" finds both "Speed" and "Feed". English is
    // tried first, so English words work in any interface language.
    if (foldedForSearch(english).contains(folded_)) return true;
    const QString translated = localised(englishTerm);
    // Without a translation of its own the term equals the English text already tested, so the
    // second folding is skipped.
    return translated != english && foldedForSearch(translated).contains(folded_);
}

bool SettingsSearch::sectionMatches(std::string_view id) const {
    if (folded_.isEmpty()) return true;
    const SettingsSection* section = settingsSection(id);
    if (!section) return false;
    if (termMatches(section->title)) return true;
    for (std::string_view keyword : section->keywords)
        if (termMatches(keyword)) return true;
    return false;
}

// A match on the section's title keeps all of its rows: "handling" shows each Handling row,
// whatever its keywords. Otherwise the row's own keywords decide. sectionMatches() does not see
// those, so a row keyword should also stand in the section's list above.
bool SettingsSearch::rowMatches(std::string_view sectionID, std::span<const std::string_view> rowKeywords) const {
    if (folded_.isEmpty()) return true;
    const SettingsSection* section = settingsSection(sectionID);
    if (section && termMatches(section->title)) return true;
    for (std::string_view keyword : rowKeywords)
        if (termMatches(keyword)) return true;
    return false;
}

// Asks about sections only, so a term known just to a row does not count here.
bool SettingsSearch::nothingMatches() const {
    if (folded_.isEmpty()) return false;
    for (const SettingsSection& s : sections)
        if (sectionMatches(s.id)) return false;
    return true;
}

// Quotes the query as typed, with its blanks and capitals, not the folded form.
QString SettingsSearch::noMatchText() const { return localised("No settings match “%@”", query_.toStdString()); }

} // namespace brevanto::utility
