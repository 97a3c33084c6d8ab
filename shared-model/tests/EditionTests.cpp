/*
 * Pins the edition's fixed names, port and identifiers, then runs a table of texts through the
 * function that inserts the edition name after the base name. The constants are compared with
 * literals, so changing one requires changing its expectation here as well.
 */
#include <gtest/gtest.h>

#include "shared-model/Edition.h"

namespace brevanto::model {
namespace {

TEST(Edition, Constants) {
    EXPECT_EQ(Edition::displayName, "Brevanto Print Colour");
    EXPECT_EQ(Edition::folderName, "BrevantoPrintColour");
    EXPECT_EQ(Edition::ippPort, 8632);
    EXPECT_EQ(Edition::identifierSuffix, ".colour");
    // Stops the test on a wrong size, before the two elements are indexed.
    ASSERT_EQ(Edition::supportedLanguages.size(), 2u);
    EXPECT_EQ(Edition::supportedLanguages[0], "ESC/Label");
    EXPECT_EQ(Edition::supportedLanguages[1], "ESC/P Colour");
    // Compares addresses, so both names must refer to one object; an equal copy would fail.
    EXPECT_EQ(&Edition::printerLanguages, &Edition::supportedLanguages);
    EXPECT_EQ(Edition::urlScheme, "brevantoprintcolour");
    EXPECT_EQ(Edition::serverIdentifier, "com.brevanto.print.server.colour");
    EXPECT_EQ(Edition::helperIdentifier, "com.brevanto.print.helper.colour");
    EXPECT_TRUE(Edition::serverIdentifier.ends_with(Edition::identifierSuffix));
    EXPECT_TRUE(Edition::helperIdentifier.ends_with(Edition::identifierSuffix));
}

TEST(Edition, BrandPutsTheEditionNameWhereTheBaseNameStandsAlone) {
    struct Case {
        const char* in;
        const char* out;
    };
    // The base name is matched with case and changed only if no ASCII letter follows and " Colour"
    // does not come next. That second check keeps already branded text from gaining the word
    // twice, and it looks no further, so "Colourful" is left alone as well. A digit does not block
    // the change. In the doubled name, the first is followed by "B" and stays, while the second
    // ends the text and is extended.
    const Case cases[] = {
        {"Brevanto Print", "Brevanto Print Colour"},
        {"%@ isn't approved to print. Approve it in Brevanto Print Utility \u25B8 Settings \u25B8 Devices.",
         "%@ isn't approved to print. Approve it in Brevanto Print Colour Utility \u25B8 Settings \u25B8 Devices."},
        {"Brevanto Printer", "Brevanto Printer"},
        {"Brevanto Print Colour", "Brevanto Print Colour"},
        {"Brevanto Print Colourful", "Brevanto Print Colourful"},
        {"brevanto print", "brevanto print"},
        {"Brevanto Print, then Brevanto Print.", "Brevanto Print Colour, then Brevanto Print Colour."},
        {"Brevanto PrintBrevanto Print", "Brevanto PrintBrevanto Print Colour"},
        {"Brevanto Print\u00E9", "Brevanto Print Colour\u00E9"}, // only ASCII letters count
        {"Brevanto Print Col", "Brevanto Print Colour Col"},
        {"Brevanto Print9", "Brevanto Print Colour9"},
        {"", ""},
        {"No name here", "No name here"},
    };
    for (const auto& c : cases) EXPECT_EQ(Edition::brand(c.in), c.out) << c.in;
}

} // namespace
} // namespace brevanto::model
