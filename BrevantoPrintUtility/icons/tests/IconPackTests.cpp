// The three icon packs as installed from their npm packages: lists loaded and
// indexed, the filled and regular fonts told apart, and their glyphs drawn
// tight and into a printer's icon.
#include <gtest/gtest.h>

#include "BrevantoPrintUtility/icons/PrinterIcon.h"
#include "BrevantoPrintUtility/icons/SymbolCatalogue.h"
#include "BrevantoPrintUtility/icons/tests/IconTestSupport.h"
#include "BrevantoPrintUtility/model/PrinterSettings.h"

using namespace brevanto::utility;
using brevanto::test::ensureGuiApplication;
using brevanto::test::pixelBounds;

// The tests ask the packs for glyphs by name, turn them into images and measure the pixels. The
// first covers the loaded lists and the drawn glyphs, the second which font a filled glyph comes
// from, and the last takes a pack symbol through the printer settings to the finished icon. Each
// starts by making sure a QGuiApplication exists, since the fonts need one.
TEST(IconPacks, TheInstalledPacksLoadWithTheirGlyphs) {
    ensureGuiApplication();
    struct Case {
        IconPack pack;
        const char* name;
        qsizetype atLeast;
    };
    for (const Case& c : {Case{IconPack::tabler, "printer", 4000}, Case{IconPack::phosphor, "printer", 1000},
                          Case{IconPack::simple, "github", 2000}}) {
        const auto& icons = iconPackIcons(c.pack);
        EXPECT_GE(icons.size(), c.atLeast) << rawValue(c.pack).toStdString();
        const auto glyph = packGlyph(c.name, c.pack, false, 64);
        ASSERT_TRUE(glyph) << rawValue(c.pack).toStdString();
        const auto image = glyphImage(*glyph);
        ASSERT_TRUE(image) << rawValue(c.pack).toStdString();
        // Bounds equal to the whole rectangle mean that the first and last row and column each
        // hold a pixel with some alpha, so the image has no empty margin.
        EXPECT_EQ(pixelBounds(*image, [](QRgb p) { return qAlpha(p) > 0; }), image->rect());
        EXPECT_LE(std::max(image->width(), image->height()), 66);
        EXPECT_GE(std::max(image->width(), image->height()), 32);
    }
    const auto github = std::find_if(iconPackIcons(IconPack::simple).begin(), iconPackIcons(IconPack::simple).end(),
                                     [](const IconPackIcon& i) { return i.n == "github"; });
    ASSERT_NE(github, iconPackIcons(IconPack::simple).end());
    EXPECT_EQ(github->t, QString("GitHub"));
}

TEST(IconPacks, FilledGlyphsComeFromTheFilledFont) {
    ensureGuiApplication();
    const auto regular = packGlyph("printer", IconPack::phosphor, false, 40);
    const auto filled = packGlyph("printer", IconPack::phosphor, true, 40);
    ASSERT_TRUE(regular && filled);
    EXPECT_NE(regular->font.familyName(), filled->font.familyName());
    EXPECT_NE(*glyphImage(*regular), *glyphImage(*filled));
    // Tabler's printer has no filled glyph: the regular one, from the regular font.
    const auto tablerFilled = packGlyph("printer", IconPack::tabler, true, 40);
    const auto tablerRegular = packGlyph("printer", IconPack::tabler, false, 40);
    ASSERT_TRUE(tablerFilled && tablerRegular);
    EXPECT_EQ(tablerFilled->font.familyName(), tablerRegular->font.familyName());
    EXPECT_EQ(tablerFilled->text, tablerRegular->text);
}

TEST(IconPacks, APackSymbolIsDrawnAsThePrintersIcon) {
    ensureGuiApplication();
    PrinterSettings printer;
    printer.setIconSymbol("tabler:printer");
    const QImage icon = renderPrinterIcon(printer, 256);
    const QRect symbol = pixelBounds(icon, [](QRgb p) { return qAlpha(p) > 200; });
    // The default scale is 60 % and the default style gives the symbol the whole icon: 0.6 × 256 =
    // 153.6. Counting only alpha above 200 drops the soft edge pixels, hence the 3 px of
    // tolerance.
    EXPECT_NEAR(std::max(symbol.width(), symbol.height()), 153.6, 3);
    // A known pack with an unknown name draws nothing at all, not a substitute glyph; pixelBounds
    // then returns the empty QRect.
    printer.setIconSymbol("tabler:no-such-icon");
    EXPECT_EQ(pixelBounds(renderPrinterIcon(printer, 256), [](QRgb p) { return qAlpha(p) > 0; }), QRect());
}
