#pragma once
// What the symbol picker lists: every glyph the app can draw as a printer
// icon's symbol (system symbols, Material icons, the icon packs' glyphs), the
// libraries that narrow the list, and the search over names and titles. The
// catalogue is made once; a search only walks it.
#include <QImage>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

#include "BrevantoPrintUtility/icons/SymbolCatalogue.h"

namespace brevanto::utility {

// One glyph of the grid: the reference chosen by clicking it, the name its
// tooltip shows, and whether it is a Material icon.
struct SymbolPickerItem {
    QString stored;
    QString name;
    bool material = false;
    friend bool operator==(const SymbolPickerItem&, const SymbolPickerItem&) = default;
};

// One glyph the catalogue holds, before the Filled choice is made.
struct SymbolPickerEntry {
    enum class Source { system, material, pack };
    Source source = Source::system;
    IconPack pack = IconPack::tabler; // for Source::pack
    QString name;                     // the symbol's, Material icon's or pack icon's `n`
    std::optional<QString> title;     // a pack icon's `t`
    bool hasFilled = false;           // a pack icon with `f`
    QString nameKey;                  // lower-cased, for the search
    QString titleKey;
};

// Library identifiers in sidebar order: "All", "SF", then "Material" when its
// font and code points are there, then each pack whose list is not empty.
QStringList symbolPickerLibraries();
// The library a stored reference is drawn from: a pack's, "Material" or
// "SF" (the empty reference draws the standard printer symbol).
QString symbolLibraryOf(const QString& stored);
// Whether the library offers the "Filled" choice: "All", "tabler", "phosphor".
bool showsFilledToggle(const QString& library);

// The search text as it is matched: spaces and tabs trimmed from both ends,
// lower-cased.
QString symbolSearchKey(const QString& query);

// Every glyph in grid order: system symbols, Material icons (by name), then
// the tabler, phosphor and simple glyphs in their lists' order. Made once.
const std::vector<SymbolPickerEntry>& symbolPickerEntries();

// Whether the entry is listed for the library, search key and Filled choice.
bool symbolEntryMatches(const SymbolPickerEntry& entry, const QString& library, const QString& key, bool filled);
// The entry as a grid item under the Filled choice.
SymbolPickerItem symbolPickerItem(const SymbolPickerEntry& entry, bool filled);

// The items for a library, search text and Filled choice, in grid order.
std::vector<SymbolPickerItem> symbolPickerItems(const QString& library, const QString& query, bool filled);

// A stored reference drawn as a black glyph image at `size` points: a pack's
// glyph, a Material icon, or a system symbol through the symbol map.
// For the icon itself (`unknownAsFallback`), a system name the map lacks
// draws the map's fallback glyph and a pack or Material reference without a
// glyph draws nothing. For thumbnails and grid cells, such a reference is
// tried as a system symbol name, and a name the map lacks draws nothing.
std::optional<QImage> storedSymbolImage(const QString& stored, double size, bool unknownAsFallback);

} // namespace brevanto::utility
