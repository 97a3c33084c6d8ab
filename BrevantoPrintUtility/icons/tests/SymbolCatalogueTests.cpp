// The symbol catalogue: the stored forms of a symbol, the Material code
// points, the icon packs' lists, index and fonts, and the system-symbol map
// with its fallbacks, against the build's real Material Icons font.
#include <gtest/gtest.h>

#include <QFile>
#include <QRawFont>

#include <fstream>

#include "BrevantoPrintUtility/icons/SymbolCatalogue.h"
#include "BrevantoPrintUtility/icons/tests/IconTestSupport.h"
#include "platform/testing/HostileFiles.h"
#include "platform/testing/TempHome.h"

using namespace brevanto::utility;
using brevanto::test::ensureGuiApplication;
using brevanto::test::pixelBounds;

namespace {

void writeFile(const std::filesystem::path& p, const std::string& text) {
    std::ofstream(p, std::ios::binary) << text;
}

// Every edge of a glyph image touches the outline.
void expectTight(const QImage& image, const QString& what) {
    const QRect b = pixelBounds(image, [](QRgb p) { return qAlpha(p) > 0; });
    EXPECT_EQ(b, image.rect()) << what.toStdString();
}

} // namespace

TEST(SymbolCatalogue, ReadsEachStoredFormOfAPackReference) {
    struct Case {
        const char* text;
        std::optional<IconReference> expected;
    };
    const Case cases[] = {
        {"tabler:printer", IconReference{IconPack::tabler, "printer", false}},
        {"phosphor.fill:printer", IconReference{IconPack::phosphor, "printer", true}},
        {"simple.fill:printer", IconReference{IconPack::simple, "printer", true}},
        {"simple:printer", IconReference{IconPack::simple, "printer", false}},
        {"tabler:a:b", IconReference{IconPack::tabler, "a:b", false}},
        {"tabler:", IconReference{IconPack::tabler, "", false}},
        {"material:sample", std::nullopt},
        {"printer.fill", std::nullopt},
        {"Tabler:printer", std::nullopt},
        {"other:x", std::nullopt},
        {".fill:x", std::nullopt},
        {"tabler.fill.fill:x", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(parseIconReference(QString::fromUtf8(c.text)), c.expected) << c.text;
}

TEST(SymbolCatalogue, PackRawValuesAndOrder) {
    ASSERT_EQ(allIconPacks.size(), 3u);
    EXPECT_EQ(rawValue(allIconPacks[0]), "tabler");
    EXPECT_EQ(rawValue(allIconPacks[1]), "phosphor");
    EXPECT_EQ(rawValue(allIconPacks[2]), "simple");
    EXPECT_EQ(iconPackFromRawValue("simple"), IconPack::simple);
    EXPECT_EQ(iconPackFromRawValue("simple-icons"), std::nullopt);
}

TEST(SymbolCatalogue, CodePointsMustBeUnicodeScalars) {
    EXPECT_EQ(scalarFromHex("e000"), char32_t(0xE000));
    EXPECT_EQ(scalarFromHex("10FFFF"), char32_t(0x10FFFF));
    for (const char* bad : {"d800", "dfff", "110000", "zz", "", "-1", "+e000", "100000000"}) {
        EXPECT_EQ(scalarFromHex(bad), std::nullopt) << bad;
    }
}

TEST(SymbolCatalogue, MaterialCodePointLines) {
    const auto map = parseMaterialCodepoints(
        "sample e000\n"
        "spaced  e001\r\n"
        "\n"
        "single\n"
        "three pieces e002\n"
        "nothex zzzz\n"
        "twice e003\n"
        "twice e004\n"
        "tab\te005\n");
    EXPECT_EQ(map.value("sample"), 0xE000u);
    EXPECT_EQ(map.value("spaced"), 0xE001u);
    EXPECT_EQ(map.value("twice"), 0xE004u);
    EXPECT_FALSE(map.contains("single"));
    EXPECT_FALSE(map.contains("three"));
    EXPECT_FALSE(map.contains("nothex"));
    EXPECT_FALSE(map.contains("tab\te005")); // only spaces separate the pieces
    EXPECT_EQ(map.size(), 3);
}

TEST(SymbolCatalogue, TheBuildsMaterialCodePointsAndFont) {
    ensureGuiApplication();
    ASSERT_TRUE(registerMaterialIconsFont());
    const auto& codes = materialCodepoints();
    EXPECT_GT(codes.size(), 2000);
    EXPECT_EQ(codes.value("print"), 0xE8ADu);
    const auto image = materialGlyphImage("print", 48);
    ASSERT_TRUE(image);
    expectTight(*image, "print");
    EXPECT_LE(std::max(image->width(), image->height()), 48);
    EXPECT_GE(std::max(image->width(), image->height()), 36);
    EXPECT_FALSE(materialGlyphImage("no_such_icon", 48));
}

TEST(SymbolCatalogue, EveryMappedSystemSymbolHasATightGlyph) {
    ensureGuiApplication();
    const auto& map = systemSymbolMap();
    ASSERT_FALSE(map.symbols.isEmpty());
    ASSERT_TRUE(materialGlyphImage(map.fallback, 32)) << map.fallback.toStdString();
    for (auto it = map.symbols.begin(); it != map.symbols.end(); ++it) {
        const auto image = systemSymbolImage(it.key(), 32);
        ASSERT_TRUE(image) << it.key().toStdString() << " -> " << it.value().toStdString();
        expectTight(*image, it.key());
    }
    // Every fallback name is drawn by its own glyph, not the unknown-name one.
    for (const auto& name : fallbackSymbolNames()) EXPECT_TRUE(map.symbols.contains(name)) << name.toStdString();
    const auto& names = sfSymbolNames();
    EXPECT_EQ(names.size(), map.symbols.size());
    EXPECT_TRUE(std::is_sorted(names.begin(), names.end()));
}

TEST(SymbolCatalogue, AnUnknownSystemSymbolDrawsTheFallbackAndIsLoggedOnce) {
    ensureGuiApplication();
    static QStringList messages;
    const auto previous = qInstallMessageHandler(
        [](QtMsgType, const QMessageLogContext&, const QString& m) { messages << m; });
    const auto first = systemSymbolImage("made.up.symbol", 40);
    const auto second = systemSymbolImage("made.up.symbol", 40);
    systemSymbolImage("printer.fill", 40);
    qInstallMessageHandler(previous);
    ASSERT_TRUE(first);
    ASSERT_TRUE(second);
    const auto fallback = materialGlyphImage(systemSymbolMap().fallback, 40);
    ASSERT_TRUE(fallback);
    EXPECT_EQ(*first, *fallback);
    EXPECT_NE(*first, *systemSymbolImage("printer.fill", 40));
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].contains("made.up.symbol"));
}

TEST(SymbolCatalogue, WithoutAReadableMapTheTwentyFallbackNames) {
    EXPECT_FALSE(parseSystemSymbolMap("not json"));
    EXPECT_FALSE(parseSystemSymbolMap(R"({"fallback": "help", "symbols": {}})"));
    EXPECT_FALSE(parseSystemSymbolMap(R"({"symbols": {"a": "b"}})"));
    const QStringList names = symbolNamesOf(SystemSymbolMap{});
    ASSERT_EQ(names.size(), 20);
    EXPECT_EQ(names.first(), "printer.fill");
    EXPECT_EQ(names[14], "doc.badge.gearshape.fill");
    EXPECT_EQ(names.last(), "envelope.fill");
}

TEST(SymbolCatalogue, PackListsDecodeWholeOrNotAtAll) {
    const auto icons = parseIconPackList(R"([{"n":"a","u":"e000","f":"e001","t":"A","x":1},{"n":"b","u":"e002"}])");
    ASSERT_EQ(icons.size(), 2);
    EXPECT_EQ(icons[0], (IconPackIcon{"a", "e000", QString("e001"), QString("A")}));
    EXPECT_EQ(icons[1], (IconPackIcon{"b", "e002", std::nullopt, std::nullopt}));
    EXPECT_TRUE(parseIconPackList(R"([{"n":"a","u":"e000"},{"n":"b"}])").isEmpty());
    EXPECT_TRUE(parseIconPackList(R"([{"n":"a","u":57344}])").isEmpty());
    EXPECT_TRUE(parseIconPackList(R"({"n":"a","u":"e000"})").isEmpty());
}

// A pack from the test's own resources: the Material font stands in for the
// regular glyphs and DejaVu Sans for the filled ones, so the font a glyph
// comes from shows in its family name.
TEST(SymbolCatalogue, PackGlyphsComeFromTheIndexAndTheRightFont) {
    ensureGuiApplication();
    brevanto::test::TempDir dir;
    namespace fs = std::filesystem;
    fs::copy_file(brevanto::test::buildIconResources() / "MaterialIcons-Regular.ttf", dir.path() / "Tabler-Outlined.ttf");
    fs::copy_file("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", dir.path() / "Tabler-Filled.ttf");
    writeFile(dir.path() / "tabler.json",
              R"([{"n":"printer","u":"e8ad","f":"41"},{"n":"plain","u":"e8ad"},{"n":"printer","u":"e000"},)"
              R"({"n":"broken","u":"d800"}])");
    writeFile(dir.path() / "phosphor.json", R"([{"n":"printer","u":"e8ad"},{"n":"nocode","f":"41"}])");
    brevanto::test::ResourcesOverride resources(dir.path());

    ASSERT_EQ(iconPackIcons(IconPack::tabler).size(), 4);
    const auto regular = packGlyph("printer", IconPack::tabler, false, 30);
    ASSERT_TRUE(regular);
    EXPECT_EQ(regular->text, QString(QChar(0xE8AD))); // the first of two icons named printer
    EXPECT_EQ(regular->font.familyName(), "Material Icons");
    EXPECT_EQ(regular->font.pixelSize(), 30);
    const auto filled = packGlyph("printer", IconPack::tabler, true, 30);
    ASSERT_TRUE(filled);
    EXPECT_EQ(filled->text, "A");
    EXPECT_EQ(filled->font.familyName(), "DejaVu Sans");
    const auto noFill = packGlyph("plain", IconPack::tabler, true, 30);
    ASSERT_TRUE(noFill);
    EXPECT_EQ(noFill->font.familyName(), "Material Icons");
    EXPECT_FALSE(packGlyph("broken", IconPack::tabler, false, 30));
    EXPECT_FALSE(packGlyph("absent", IconPack::tabler, false, 30));
    const auto image = glyphImage(*regular);
    ASSERT_TRUE(image);
    expectTight(*image, "tabler:printer");

    // One element without "u" empties the pack, and it stays empty.
    EXPECT_TRUE(iconPackIcons(IconPack::phosphor).isEmpty());
    writeFile(dir.path() / "phosphor.json", R"([{"n":"printer","u":"e8ad"}])");
    EXPECT_TRUE(iconPackIcons(IconPack::phosphor).isEmpty());
    EXPECT_FALSE(packGlyph("printer", IconPack::phosphor, false, 30));
    // No list at all: an empty pack, and no glyph.
    EXPECT_TRUE(iconPackIcons(IconPack::simple).isEmpty());
}

// A resources folder named for the program may hold anything: a FIFO is not
// waited on, a link to /dev/zero is not read and a file past the bound is
// not read at all (told once however often it is asked for), so the source
// is only empty; a link to a real font, as the installed Material font is,
// is read through.
TEST(SymbolCatalogue, ResourcesAreReadOnlyAsRegularFilesWithinTheBound) {
    ensureGuiApplication();
    brevanto::test::TempDir dir;
    namespace fs = std::filesystem;
    brevanto::test::ResourcesOverride resources(dir.path());
    static QStringList messages;
    messages.clear();
    const auto previous = qInstallMessageHandler(
        [](QtMsgType, const QMessageLogContext&, const QString& m) { messages << m; });
    for (const auto kind : brevanto::test::hostileFiles()) {
        SCOPED_TRACE(brevanto::test::hostileFileName(kind));
        const std::string name = "resource-" + std::to_string(int(kind));
        const fs::path path = dir.path() / (name + ".ttf");
        ASSERT_TRUE(brevanto::test::makeHostileFile(kind, path, maxIconResourceBytes + 1));
        EXPECT_FALSE(iconResourceBytes(name, "ttf"));
        EXPECT_FALSE(iconResourceBytes(name, "ttf"));
    }
    fs::create_symlink(brevanto::test::buildIconResources() / "MaterialIcons-Regular.ttf",
                       dir.path() / "MaterialIcons-Regular.ttf");
    const auto linked = iconResourceBytes("MaterialIcons-Regular", "ttf");
    qInstallMessageHandler(previous);
    ASSERT_TRUE(linked);
    EXPECT_TRUE(QRawFont(*linked, 12).isValid());
    // Only the oversized file is a file the folder lists; a FIFO or device
    // is no resource at all.
    ASSERT_EQ(messages.size(), 1) << messages.join('\n').toStdString();
    EXPECT_EQ(messages[0].toStdString(), "[SymbolCatalogue] Couldn't read " + (dir.path() / "resource-2.ttf").string() +
                                             ": it is larger than 16 MiB");
}

TEST(SymbolCatalogue, AGlyphWithoutOutlineHasNoImage) {
    ensureGuiApplication();
    ASSERT_TRUE(registerMaterialIconsFont());
    QFile f(QString::fromStdString((brevanto::test::buildIconResources() / "MaterialIcons-Regular.ttf").string()));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QRawFont font(f.readAll(), 20);
    EXPECT_FALSE(glyphImage(Glyph{" ", font}));
    EXPECT_FALSE(glyphImage(Glyph{"", font}));
}
