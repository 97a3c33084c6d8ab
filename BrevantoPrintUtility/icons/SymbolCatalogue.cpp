/*
 * Turns icon names into black glyph images cut from bundled fonts. An icon pack's JSON list leads
 * from a name to a hex codepoint in the pack's regular or filled font; a system symbol goes
 * through a JSON map to a Material Icons name and through a text table to its codepoint. Both ways
 * end in glyphImage, which fills the outline. Resources are looked up, read with a size limit and
 * parsed on first use, then cached, and iconPackIcons must run before the pack index is read.
 */
#include "BrevantoPrintUtility/icons/SymbolCatalogue.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>
#include <QPainterPath>
#include <QRegularExpression>
#include <QtDebug>

#include <algorithm>
#include <cmath>
#include <map>
#include <mutex>
#include <set>

#include "platform/files/Bundle.h"
#include "platform/files/GuardedFileReader.h"

namespace brevanto::utility {

namespace fs = std::filesystem;

std::optional<fs::path> iconResourcePath(std::string_view name, std::string_view extension) {
    if (auto p = files::Bundle::main().pathForResource(name, extension)) return p;
#ifdef BREVANTO_ICONS_BUILD_RESOURCES
    // Only when the program brings no resources folder of its own: a test's
    // BREVANTO_RESOURCES must be able to leave a resource out.
    if (!files::resourceOverride()) {
        // Once this bundle opens, its answer is final, even when it lacks the resource.
        if (auto b = files::Bundle::open(BREVANTO_ICONS_BUILD_RESOURCES)) return b->pathForResource(name, extension);
    }
#endif
    return std::nullopt;
}

std::optional<QByteArray> iconResourceBytes(std::string_view name, std::string_view extension) {
    // Created once and never deleted, so the reader stays usable until the process ends, even
    // while other statics are being destroyed.
    static files::GuardedFileReader* reader = new files::GuardedFileReader(
        [](const std::string& line) { qInfo().noquote() << QString::fromStdString("[SymbolCatalogue] " + line); });
    const auto path = iconResourcePath(name, extension);
    if (!path) return std::nullopt;
    auto bytes = reader->read(*path, maxIconResourceBytes, files::GuardedFileReader::Links::follow);
    if (!bytes) return std::nullopt;
    return QByteArray(bytes->data(), qsizetype(bytes->size()));
}

namespace {

struct PackResources {
    const char* list;
    const char* regularFont;
    const char* filledFont;
};

PackResources resourcesOf(IconPack pack) {
    switch (pack) {
    case IconPack::tabler: return {"tabler", "Tabler-Outlined", "Tabler-Filled"};
    case IconPack::phosphor: return {"phosphor", "Phosphor-Regular", "Phosphor-Fill"};
    // This pack has a single font, so both styles name it.
    case IconPack::simple: return {"simple-icons", "SimpleIcons", "SimpleIcons"};
    }
    return {"", "", ""};
}

// The pack caches live on the main thread, as do all their users.
std::map<IconPack, QList<IconPackIcon>>& packIconsCache() {
    static std::map<IconPack, QList<IconPackIcon>> cache;
    return cache;
}
std::map<IconPack, QHash<QString, IconPackIcon>>& packIndexCache() {
    static std::map<IconPack, QHash<QString, IconPackIcon>> cache;
    return cache;
}
std::map<std::string, QByteArray>& packFontCache() {
    static std::map<std::string, QByteArray> cache;
    return cache;
}

std::optional<QByteArray> packFontData(const char* resource) {
    auto& cache = packFontCache();
    if (auto it = cache.find(resource); it != cache.end()) return it->second;
    auto data = iconResourceBytes(resource, "ttf");
    // The font is opened at a trial size of 12 just to see whether it is valid; the cached bytes
    // serve every size later.
    if (!data || QRawFont(*data, 12).isValid() == false) return std::nullopt; // tried again next time
    cache.emplace(resource, *data);
    return data;
}

std::optional<QString> optionalText(const QJsonObject& o, const char* key) {
    const auto v = o.value(QLatin1String(key));
    // A missing key gives an undefined value, which is no string, so it ends up as none just like
    // a null or a number.
    if (!v.isString()) return std::nullopt;
    return v.toString();
}

QString singleCharacter(char32_t scalar) {
    // A scalar above 0xFFFF becomes a surrogate pair, so the string may hold two QChars for one
    // character.
    return QString::fromUcs4(&scalar, 1);
}

const QByteArray& materialFontData() {
    // Unlike a pack font, a failure is final here: the static is set once, and an empty array then
    // means no Material font for the rest of the run.
    static const QByteArray data = [] {
        auto bytes = iconResourceBytes("MaterialIcons-Regular", "ttf");
        return bytes && QRawFont(*bytes, 12).isValid() ? *bytes : QByteArray();
    }();
    return data;
}

} // namespace

QString rawValue(IconPack pack) {
    switch (pack) {
    case IconPack::tabler: return QStringLiteral("tabler");
    case IconPack::phosphor: return QStringLiteral("phosphor");
    case IconPack::simple: return QStringLiteral("simple");
    }
    return {};
}

std::optional<IconPack> iconPackFromRawValue(const QString& raw) {
    // The search compares with rawValue, so both directions agree, but a pack is found only if
    // allIconPacks lists it.
    for (IconPack p : allIconPacks) {
        if (rawValue(p) == raw) return p;
    }
    return std::nullopt;
}

QList<IconPackIcon> parseIconPackList(const QByteArray& json) {
    QJsonParseError error{};
    const auto doc = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError || !doc.isArray()) return {};
    QList<IconPackIcon> icons;
    const auto array = doc.array();
    icons.reserve(array.size());
    for (const auto& v : array) {
        if (!v.isObject()) return {};
        const auto o = v.toObject();
        auto n = optionalText(o, "n");
        auto u = optionalText(o, "u");
        // `n` and `u` are required, `f` and `t` may be absent. One malformed entry discards the
        // whole list rather than leaving it with gaps.
        if (!n || !u) return {};
        icons.push_back({*n, *u, optionalText(o, "f"), optionalText(o, "t")});
    }
    return icons;
}

const QList<IconPackIcon>& iconPackIcons(IconPack pack) {
    auto& cache = packIconsCache();
    if (auto it = cache.find(pack); it != cache.end()) return it->second;
    QList<IconPackIcon> icons;
    // A list that cannot be read or parsed is cached as empty too, so it is not tried again,
    // unlike the pack fonts.
    if (auto data = iconResourceBytes(resourcesOf(pack).list, "json")) icons = parseIconPackList(*data);
    QHash<QString, IconPackIcon> index;
    index.reserve(icons.size());
    for (const auto& icon : icons) {
        // With duplicate names the first entry wins, while the list itself keeps them all.
        if (!index.contains(icon.n)) index.insert(icon.n, icon);
    }
    // The index is stored before the list, so a hit in the list cache means that the index exists
    // as well. Returned references stay valid when other packs are added, as a std::map does not
    // move its elements.
    packIndexCache()[pack] = std::move(index);
    return cache.emplace(pack, std::move(icons)).first->second;
}

std::optional<IconReference> parseIconReference(const QString& text) {
    const auto colon = text.indexOf(QLatin1Char(':'));
    if (colon < 0) return std::nullopt;
    // The first colon splits the text, and later ones stay in the name: "tabler.fill:tag" gives
    // the pack tabler, filled, with the name "tag". The name is not looked up here, so it may be
    // unknown or empty.
    QString prefix = text.left(colon);
    bool filled = false;
    if (prefix.endsWith(QLatin1String(".fill"))) {
        filled = true;
        prefix.chop(5);
    }
    const auto pack = iconPackFromRawValue(prefix);
    if (!pack) return std::nullopt;
    return IconReference{*pack, text.mid(colon + 1), filled};
}

std::optional<char32_t> scalarFromHex(const QString& hex) {
    bool ok = false;
    const qulonglong v = hex.toULongLong(&ok, 16);
    // The number parser accepts a leading sign, which is no part of a codepoint, so signs are
    // refused separately.
    if (!ok || hex.startsWith(QLatin1Char('+')) || hex.startsWith(QLatin1Char('-')) || v > 0xFFFFFFFFull) {
        return std::nullopt;
    }
    // Surrogates and values above 0x10FFFF are no Unicode scalars: "e8ad" passes, "d800" and
    // "110000" do not.
    if (v >= 0x110000 || (v >= 0xD800 && v <= 0xDFFF)) return std::nullopt;
    return static_cast<char32_t>(v);
}

std::optional<Glyph> packGlyph(const QString& name, IconPack pack, bool filled, double size) {
    // Called for its side effect: it fills the index read on the next line.
    iconPackIcons(pack);
    const auto& index = packIndexCache()[pack];
    const auto it = index.constFind(name);
    if (it == index.constEnd()) return std::nullopt;
    // A filled icon is used only where the entry has one; otherwise the regular one stands in.
    // Codepoint and font are both chosen by this flag, since a codepoint of one font may mean
    // another glyph in the other.
    const bool useFilled = filled && it->f.has_value();
    const auto res = resourcesOf(pack);
    const auto scalar = scalarFromHex(useFilled ? *it->f : it->u);
    if (!scalar) return std::nullopt;
    const auto data = packFontData(useFilled ? res.filledFont : res.regularFont);
    if (!data) return std::nullopt;
    return Glyph{singleCharacter(*scalar), QRawFont(*data, size)};
}

std::optional<QImage> glyphImage(const Glyph& glyph) {
    if (!glyph.font.isValid() || glyph.text.isEmpty()) return std::nullopt;
    const auto indexes = glyph.font.glyphIndexesForString(glyph.text);
    QPainterPath path;
    const auto advances = glyph.font.advancesForGlyphIndexes(indexes);
    qreal x = 0;
    for (qsizetype i = 0; i < indexes.size(); ++i) {
        // Such a character is left out without advancing, so it leaves no gap.
        if (indexes[i] == 0) continue; // the font has no glyph for this character
        path.addPath(glyph.font.pathForGlyph(indexes[i]).translated(x, 0));
        x += advances.value(i).x();
    }
    // The image is cut to the outline, not to the font's em square, so its size differs from glyph
    // to glyph. Bounds of 20.2 x 18.4 give an image of 21 x 19. A glyph without ink, such as a
    // space, has no area and gives none.
    const QRectF bounds = path.boundingRect();
    if (!(bounds.width() > 0) || !(bounds.height() > 0)) return std::nullopt;
    QImage image(int(std::ceil(bounds.width())), int(std::ceil(bounds.height())),
                 QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // Outlines are placed relative to the baseline, so their top is usually negative; this moves
    // the outline's top left corner to the image's origin.
    p.translate(-bounds.left(), -bounds.top());
    p.fillPath(path, Qt::black);
    return image;
}

QHash<QString, char32_t> parseMaterialCodepoints(const QByteArray& text) {
    QHash<QString, char32_t> map;
    // Splitting at either character and skipping empty parts handles all line endings, including
    // CR LF.
    const auto lines = QString::fromUtf8(text).split(QRegularExpression(QStringLiteral("[\\n\\r]")), Qt::SkipEmptyParts);
    for (const auto& line : lines) {
        const auto pieces = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        // A usable line is a name and a hex number, as in "print e8ad"; others are skipped without
        // failing the table.
        if (pieces.size() != 2) continue;
        bool ok = false;
        const qulonglong v = pieces[1].toULongLong(&ok, 16);
        if (!ok || v > 0xFFFFFFFFull || pieces[1].startsWith(QLatin1Char('+')) || pieces[1].startsWith(QLatin1Char('-'))) {
            continue;
        }
        // A repeated name takes the later value, unlike in the pack index. Only the 32-bit range
        // has been checked here; materialGlyphImage refuses values that are no Unicode scalars.
        map.insert(pieces[0], static_cast<char32_t>(v));
    }
    return map;
}

const QHash<QString, char32_t>& materialCodepoints() {
    static const QHash<QString, char32_t> map = [] {
        auto data = iconResourceBytes("MaterialIcons-codepoints", "txt");
        return data ? parseMaterialCodepoints(*data) : QHash<QString, char32_t>{};
    }();
    return map;
}

bool registerMaterialIconsFont() {
    // Nothing is registered with Qt's font database: the call loads the font's bytes if needed and
    // tells whether they are usable.
    return !materialFontData().isEmpty();
}

std::optional<QImage> materialGlyphImage(const QString& name, double size) {
    const auto& codes = materialCodepoints();
    const auto it = codes.constFind(name);
    if (it == codes.constEnd()) return std::nullopt;
    const char32_t code = *it;
    if (code >= 0x110000 || (code >= 0xD800 && code <= 0xDFFF)) return std::nullopt;
    if (!registerMaterialIconsFont()) return std::nullopt;
    return glyphImage(Glyph{singleCharacter(code), QRawFont(materialFontData(), size)});
}

const QStringList& fallbackSymbolNames() {
    static const QStringList names{
        QStringLiteral("printer.fill"),           QStringLiteral("printer"),
        QStringLiteral("printer.dotmatrix.fill"), QStringLiteral("printer.dotmatrix"),
        QStringLiteral("doc.fill"),               QStringLiteral("doc"),
        QStringLiteral("tag.fill"),               QStringLiteral("tag"),
        QStringLiteral("barcode"),                QStringLiteral("qrcode"),
        QStringLiteral("shippingbox.fill"),       QStringLiteral("shippingbox"),
        QStringLiteral("cube.box.fill"),          QStringLiteral("cube.box"),
        QStringLiteral("doc.badge.gearshape.fill"), QStringLiteral("scanner.fill"),
        QStringLiteral("scanner"),                QStringLiteral("square.stack.3d.up.fill"),
        QStringLiteral("list.bullet.rectangle.fill"), QStringLiteral("envelope.fill"),
    };
    return names;
}

std::optional<SystemSymbolMap> parseSystemSymbolMap(const QByteArray& json) {
    QJsonParseError error{};
    const auto doc = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject()) return std::nullopt;
    const auto root = doc.object();
    const auto symbols = root.value(QLatin1String("symbols"));
    if (!symbols.isObject() || !root.value(QLatin1String("fallback")).isString()) return std::nullopt;
    SystemSymbolMap map;
    map.fallback = root.value(QLatin1String("fallback")).toString();
    const auto object = symbols.toObject();
    for (auto it = object.begin(); it != object.end(); ++it) {
        // Entries whose value is no string are skipped; a map left without any symbol counts as
        // unreadable below.
        if (it.value().isString()) map.symbols.insert(it.key(), it.value().toString());
    }
    if (map.symbols.isEmpty()) return std::nullopt;
    return map;
}

const SystemSymbolMap& systemSymbolMap() {
    static const SystemSymbolMap map = [] {
        auto data = iconResourceBytes("SystemSymbols", "json");
        auto parsed = data ? parseSystemSymbolMap(*data) : std::nullopt;
        // An empty map stands for a failed load and is kept for the rest of the run; symbolNamesOf
        // then offers the built-in names.
        return parsed ? *parsed : SystemSymbolMap{};
    }();
    return map;
}

QStringList symbolNamesOf(const SystemSymbolMap& map) {
    if (map.symbols.isEmpty()) return fallbackSymbolNames();
    QStringList keys = map.symbols.keys();
    // A hash returns its keys in no fixed order, so sorting is what makes the list the same on
    // every run. The comparison goes by code units, which puts capitals before small letters.
    std::sort(keys.begin(), keys.end(), [](const QString& a, const QString& b) { return a < b; });
    return keys;
}

const QStringList& sfSymbolNames() {
    static const QStringList names = symbolNamesOf(systemSymbolMap());
    return names;
}

std::optional<QImage> systemSymbolImage(const QString& name, double size) {
    const auto& map = systemSymbolMap();
    const auto it = map.symbols.constFind(name);
    // A mapped name returns here even when its glyph cannot be drawn; the fallback is only for
    // names the map does not have.
    if (it != map.symbols.constEnd()) return materialGlyphImage(*it, size);
    {
        static std::mutex mutex;
        static std::set<QString> logged;
        std::lock_guard lock(mutex);
        // The insertion succeeds once per name, so redrawing an icon does not repeat the message.
        if (logged.insert(name).second) {
            qInfo().noquote() << "[PrinterIcon] No glyph for the system symbol" << name << "- drawing the fallback";
        }
    }
    if (map.fallback.isEmpty()) return std::nullopt;
    return materialGlyphImage(map.fallback, size);
}

} // namespace brevanto::utility
