/*
 * Gathers the drawable glyphs of all sources into one flat list and answers the picker's searches
 * by walking it. A search trims and lower-cases its text, tests the entries against library, key
 * and Filled choice, and turns the matches into storable references. Those references are read
 * back here to name their library or draw their image, so the spelling written and the spelling
 * parsed must stay in step. The list is built at the first call and kept, so a source that is
 * empty then stays absent from it.
 */
#include "BrevantoPrintUtility/icons/SymbolPickerCatalogue.h"

#include <algorithm>

namespace brevanto::utility {

namespace {

// The code points turn names into characters and the font draws them. With either one missing,
// Material entries would be cells without a picture.
bool materialAvailable() {
    return registerMaterialIconsFont() && !materialCodepoints().isEmpty();
}

QString libraryOf(IconPack pack) {
    return rawValue(pack);
}

} // namespace

QStringList symbolPickerLibraries() {
    QStringList ids{QStringLiteral("All"), QStringLiteral("SF")};
    if (materialAvailable()) ids << QStringLiteral("Material");
    for (IconPack pack : allIconPacks) {
        if (!iconPackIcons(pack).isEmpty()) ids << libraryOf(pack);
    }
    return ids;
}

// Text that is neither a pack reference nor prefixed "material:" counts as a system name. So
// "phosphor.fill:printer" gives "phosphor", while "printer.fill" gives "SF".
QString symbolLibraryOf(const QString& stored) {
    if (auto ref = parseIconReference(stored)) return libraryOf(ref->pack);
    if (stored.startsWith(QLatin1String("material:"))) return QStringLiteral("Material");
    return QStringLiteral("SF");
}

bool showsFilledToggle(const QString& library) {
    return library == QLatin1String("All") || library == QLatin1String("tabler") || library == QLatin1String("phosphor");
}

QString symbolSearchKey(const QString& query) {
    qsizetype begin = 0;
    qsizetype end = query.size();
    auto blank = [](QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\t'); };
    while (begin < end && blank(query[begin])) ++begin;
    while (end > begin && blank(query[end - 1])) --end;
    // Blanks inside the text stay: "  Ink Jet " becomes "ink jet". Text of blanks alone gives an
    // empty key, which matches by name everywhere.
    return query.mid(begin, end - begin).toLower();
}

const std::vector<SymbolPickerEntry>& symbolPickerEntries() {
    static const std::vector<SymbolPickerEntry> entries = [] {
        std::vector<SymbolPickerEntry> out;
        for (const QString& name : sfSymbolNames()) {
            // The pack here merely fills the field; it is not read for a system or Material entry.
            out.push_back({SymbolPickerEntry::Source::system, IconPack::tabler, name, std::nullopt, false, name.toLower(), {}});
        }
        if (materialAvailable()) {
            QStringList names = materialCodepoints().keys();
            // A QHash hands out its keys in no fixed order, so the grid would change between runs
            // without this sort.
            std::sort(names.begin(), names.end(), [](const QString& a, const QString& b) { return a < b; });
            for (const QString& name : names) {
                out.push_back({SymbolPickerEntry::Source::material, IconPack::tabler, name, std::nullopt, false,
                               name.toLower(), {}});
            }
        }
        for (IconPack pack : allIconPacks) {
            for (const IconPackIcon& icon : iconPackIcons(pack)) {
                out.push_back({SymbolPickerEntry::Source::pack, pack, icon.n, icon.t, icon.f.has_value(), icon.n.toLower(),
                               icon.t ? icon.t->toLower() : QString()});
            }
        }
        return out;
    }();
    return entries;
}

bool symbolEntryMatches(const SymbolPickerEntry& entry, const QString& library, const QString& key, bool filled) {
    const bool all = library == QLatin1String("All");
    switch (entry.source) {
    case SymbolPickerEntry::Source::system:
        if (!all && library != QLatin1String("SF")) return false;
        return key.isEmpty() || entry.nameKey.contains(key);
    case SymbolPickerEntry::Source::material:
        if (!all && library != QLatin1String("Material")) return false;
        return key.isEmpty() || entry.nameKey.contains(key);
    case SymbolPickerEntry::Source::pack:
        if (!all && library != libraryOf(entry.pack)) return false;
        // Filled hides pack icons that have no filled form. The simple pack is exempt, as it has
        // no such choice, and would otherwise vanish from "All".
        if (filled && entry.pack != IconPack::simple && !entry.hasFilled) return false;
        return key.isEmpty() || entry.nameKey.contains(key) || (entry.title && entry.titleKey.contains(key));
    }
    return false;
}

// Does not look at hasFilled, so call it with the same Filled choice the entry was matched with. A
// tabler "printer" gives "tabler.fill:printer" when filled, else "tabler:printer".
SymbolPickerItem symbolPickerItem(const SymbolPickerEntry& entry, bool filled) {
    switch (entry.source) {
    case SymbolPickerEntry::Source::system: return {entry.name, entry.name, false};
    case SymbolPickerEntry::Source::material: return {QStringLiteral("material:") + entry.name, entry.name, true};
    case SymbolPickerEntry::Source::pack: {
        QString stored = rawValue(entry.pack);
        if (filled && entry.pack != IconPack::simple) stored += QLatin1String(".fill");
        stored += QLatin1Char(':') + entry.name;
        return {stored, entry.title.value_or(entry.name), false};
    }
    }
    return {};
}

std::vector<SymbolPickerItem> symbolPickerItems(const QString& library, const QString& query, bool filled) {
    const QString key = symbolSearchKey(query);
    std::vector<SymbolPickerItem> out;
    for (const auto& entry : symbolPickerEntries()) {
        if (symbolEntryMatches(entry, library, key, filled)) out.push_back(symbolPickerItem(entry, filled));
    }
    return out;
}

std::optional<QImage> storedSymbolImage(const QString& stored, double size, bool unknownAsFallback) {
    const QString symbol = stored.isEmpty() ? QStringLiteral("printer.fill") : stored;
    if (auto ref = parseIconReference(symbol)) {
        if (auto glyph = packGlyph(ref->name, ref->pack, ref->filled, size)) {
            if (auto image = glyphImage(*glyph)) return image;
        }
        // Stops here so that a pack reference without a glyph does not go on to draw the map's
        // fallback.
        if (unknownAsFallback) return std::nullopt;
    } else if (symbol.startsWith(QLatin1String("material:"))) {
        // Nine is the length of "material:", so what remains is the bare icon name.
        if (auto image = materialGlyphImage(symbol.mid(9), size)) return image;
        if (unknownAsFallback) return std::nullopt;
    }
    // Asked before drawing, because systemSymbolImage would answer an unmapped name with the
    // fallback glyph instead of none.
    if (!unknownAsFallback && !systemSymbolMap().symbols.contains(symbol)) return std::nullopt;
    return systemSymbolImage(symbol, size);
}

} // namespace brevanto::utility
