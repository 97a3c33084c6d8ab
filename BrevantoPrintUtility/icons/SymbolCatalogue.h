#pragma once
// Where a printer icon's symbol comes from, and how a stored symbol becomes a
// glyph image. A stored `iconSymbol` is a system symbol name ("printer.fill"),
// "material:" and a Material Icons name, or a pack reference such as
// "tabler:printer" or "phosphor.fill:printer". System symbol names are kept as
// they are stored elsewhere and drawn through the repository's symbol map
// (SystemSymbols.json), which names a Material Icons glyph for each.
//
// Resources (fonts, icon lists, the code-point file, the symbol map) are read
// from the program's resources folder, then from the build tree's. A missing
// or broken resource leaves that source empty; only a resource file refused
// (see iconResourceBytes) is told, once, in the log.
#include <QByteArray>
#include <QHash>
#include <QImage>
#include <QRawFont>
#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>

namespace brevanto::utility {

// The path of resource <name>.<extension>, or none.
std::optional<std::filesystem::path> iconResourcePath(std::string_view name, std::string_view extension);

// The largest resource file read: the fonts and icon lists are a few
// megabytes at most.
inline constexpr std::uintmax_t maxIconResourceBytes = std::uintmax_t(16) << 20;

// The bytes of resource <name>.<extension>: only a regular file (a link is
// followed to one, as the installed Material Icons font is a link to the
// system's) of at most maxIconResourceBytes, never waited on. None when it
// is missing or refused; a refusal is told once in the log.
std::optional<QByteArray> iconResourceBytes(std::string_view name, std::string_view extension);

enum class IconPack { tabler, phosphor, simple };

inline constexpr std::array<IconPack, 3> allIconPacks{IconPack::tabler, IconPack::phosphor, IconPack::simple};

QString rawValue(IconPack pack);
std::optional<IconPack> iconPackFromRawValue(const QString& raw);

// One icon of a pack's list ({"n", "u", "f", "t"}; code points in hex).
struct IconPackIcon {
    QString n;
    QString u;
    std::optional<QString> f;
    std::optional<QString> t;
    friend bool operator==(const IconPackIcon&, const IconPackIcon&) = default;
};

// Decodes an icon list; any element without "n" or "u" (or not text) fails
// the whole list, which then is empty.
QList<IconPackIcon> parseIconPackList(const QByteArray& json);

// The pack's icons in resource order, loaded once per process (an empty list
// after a failed load stays empty).
const QList<IconPackIcon>& iconPackIcons(IconPack pack);

struct IconReference {
    IconPack pack;
    QString name;
    bool filled = false;
    friend bool operator==(const IconReference&, const IconReference&) = default;
};

// (pack, name, filled) for "pack[.fill]:name"; none for any other text.
std::optional<IconReference> parseIconReference(const QString& text);

// A glyph to draw: its one-character text and the font loaded at a size.
struct Glyph {
    QString text;
    QRawFont font;
};

// A code point as hexadecimal text, when it is a Unicode scalar value.
std::optional<char32_t> scalarFromHex(const QString& hex);

// The glyph of a pack's icon: the filled one when asked and the icon has one,
// else the regular one; none when the pack, the icon or its font is missing.
std::optional<Glyph> packGlyph(const QString& name, IconPack pack, bool filled, double size);

// An image of exactly the glyph's outline (black, transparent elsewhere),
// whose edges the outline touches; none for a glyph without an outline.
std::optional<QImage> glyphImage(const Glyph& glyph);

// The Material Icons code-point file read as "name  hexcode" lines; lines of
// another shape are skipped, and a later name replaces an earlier one.
QHash<QString, char32_t> parseMaterialCodepoints(const QByteArray& text);
// The app's Material code points, read once.
const QHash<QString, char32_t>& materialCodepoints();
// Whether the Material Icons font could be loaded (tried once).
bool registerMaterialIconsFont();
std::optional<QImage> materialGlyphImage(const QString& name, double size);

// The symbol map from a system symbol name to a Material Icons name, and the
// Material name drawn for a name the map lacks; empty when unreadable.
struct SystemSymbolMap {
    QHash<QString, QString> symbols;
    QString fallback;
};
// The system symbol names the app offers: the names of the symbol map in
// ascending order, or the 20 fallback names when the map cannot be read.
const QStringList& sfSymbolNames();
QStringList symbolNamesOf(const SystemSymbolMap& map);
const QStringList& fallbackSymbolNames();

std::optional<SystemSymbolMap> parseSystemSymbolMap(const QByteArray& json);
const SystemSymbolMap& systemSymbolMap();

// The image of a system symbol at a point size: its mapped Material glyph;
// a name the map lacks draws the fallback glyph (logged once per name).
std::optional<QImage> systemSymbolImage(const QString& name, double size);

} // namespace brevanto::utility
