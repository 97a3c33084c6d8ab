// What the symbol picker lists, without widgets: the libraries, the Filled
// choice, the search key, every source's items and the references written,
// and glyphs for thumbnails that stay empty for unknown names.
#include <gtest/gtest.h>

#include "BrevantoPrintUtility/icons/SymbolPickerCatalogue.h"
#include "BrevantoPrintUtility/icons/tests/IconTestSupport.h"

using namespace brevanto::utility;
using brevanto::test::ensureGuiApplication;

TEST(SymbolPickerCatalogue, LibrariesAndTheFilledChoice) {
    ensureGuiApplication();
    // List equality compares position by position, so this pins the order as well as the names.
    EXPECT_EQ(symbolPickerLibraries(), (QStringList{"All", "SF", "Material", "tabler", "phosphor", "simple"}));
    struct Case {
        const char* library;
        bool shows;
    };
    // Library names match case-sensitively: "All" has the toggle, "all" has none.
    for (const Case& c : {Case{"All", true}, Case{"tabler", true}, Case{"phosphor", true}, Case{"SF", false},
                          Case{"Material", false}, Case{"simple", false}, Case{"all", false}}) {
        EXPECT_EQ(showsFilledToggle(c.library), c.shows) << c.library;
    }
}

TEST(SymbolPickerCatalogue, TheSearchKeyTrimsSpacesAndTabsOnly) {
    EXPECT_EQ(symbolSearchKey(" \tPrinter Fill\t "), QStringLiteral("printer fill"));
    EXPECT_EQ(symbolSearchKey("   "), QString());
    // The leading newline has to survive, which a general whitespace trim such as
    // QString::trimmed() would not allow.
    EXPECT_EQ(symbolSearchKey("\nabc"), QStringLiteral("\nabc"));
}

TEST(SymbolPickerCatalogue, EverySourceWithItsReferences) {
    ensureGuiApplication();
    const auto sf = symbolPickerItems("SF", "", false);
    // An ASSERT, so that a wrong count ends the test before front() is read. The cast brings the
    // vector's unsigned size to Qt's signed one.
    ASSERT_EQ(qsizetype(sf.size()), sfSymbolNames().size());
    // An SF symbol's reference is its bare name, without a library prefix, so the first two fields
    // are equal.
    EXPECT_EQ(sf.front(), (SymbolPickerItem{sfSymbolNames().front(), sfSymbolNames().front(), false}));

    const auto material = symbolPickerItems("Material", "", false);
    ASSERT_EQ(qsizetype(material.size()), materialCodepoints().size());
    EXPECT_TRUE(std::is_sorted(material.begin(), material.end(),
                               [](const auto& a, const auto& b) { return a.name < b.name; }));
    EXPECT_EQ(material.front().stored, QStringLiteral("material:") + material.front().name);
    EXPECT_TRUE(material.front().material);

    const auto all = symbolPickerItems("All", "", false);
    std::size_t packs = 0;
    for (IconPack p : allIconPacks) packs += std::size_t(iconPackIcons(p).size());
    // A plain sum: a name found in two libraries counts twice, as nothing is merged under "All".
    EXPECT_EQ(all.size(), sf.size() + material.size() + packs);

    // Filled: ".fill" for tabler and phosphor, never for simple.
    const auto tabler = symbolPickerItems("tabler", "star", true);
    ASSERT_FALSE(tabler.empty());
    // Strictly fewer: some star icons have no filled form, and Filled leaves those out instead of
    // listing their outline.
    EXPECT_LT(tabler.size(), symbolPickerItems("tabler", "star", false).size());
    for (const auto& i : tabler) EXPECT_TRUE(i.stored.startsWith("tabler.fill:")) << i.stored.toStdString();
    const auto simple = symbolPickerItems("simple", "github", true);
    ASSERT_FALSE(simple.empty());
    // The reference carries the slug and the item the brand's title. With Filled on, the prefix
    // still is "simple:".
    EXPECT_EQ(simple.front(), (SymbolPickerItem{"simple:github", "GitHub", false}));
}

TEST(SymbolPickerCatalogue, ThumbnailsOfUnknownNamesAreEmptyWhileTheIconDrawsTheFallback) {
    ensureGuiApplication();
    EXPECT_TRUE(storedSymbolImage("printer.fill", 18, false));
    EXPECT_TRUE(storedSymbolImage("tabler:printer", 18, false));
    EXPECT_TRUE(storedSymbolImage("material:print", 18, false));
    for (const char* unknown : {"no.such.symbol", "tabler:no-such-icon", "material:no_such_icon"}) {
        EXPECT_FALSE(storedSymbolImage(unknown, 18, false)) << unknown;
    }
    // With the last argument true an unknown plain name draws the fallback, while an unknown
    // tabler name stays empty even then.
    EXPECT_TRUE(storedSymbolImage("no.such.symbol", 18, true));
    EXPECT_FALSE(storedSymbolImage("tabler:no-such-icon", 18, true));
    EXPECT_TRUE(storedSymbolImage("", 18, true)); // printer.fill
}
