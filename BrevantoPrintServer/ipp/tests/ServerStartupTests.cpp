/*
 * Checks the values the server starts from when it has no configured printer, and the text it
 * reports at startup. The functions under test return values and strings, so no server is started
 * here.
 */
#include "BrevantoPrintServer/ipp/ServerStartup.h"

#include <gtest/gtest.h>

using namespace brevanto;

TEST(ServerStartup, FallbackPrinterIsAPDFPrinter) {
    const model::PrinterConfig p = ipp::fallbackPrinter();
    EXPECT_EQ(p.id, "default");
    EXPECT_EQ(p.name, "Brevanto Printer");
    EXPECT_EQ(p.location, "localhost");
    EXPECT_EQ(p.connectionType, "PDF");
    EXPECT_EQ(p.deviceURI, "PDF");
    EXPECT_EQ(p.make, "Zebra");
    EXPECT_EQ(p.model, "GK420d");
    EXPECT_EQ(p.language, "ZPL");
    // The extra parentheses keep the comma inside the braces from splitting the macro's arguments.
    EXPECT_EQ(p.resolution, (std::vector<std::int64_t>{203, 203}));
    EXPECT_TRUE(p.shared);
    EXPECT_TRUE(p.airPrint);
    EXPECT_FALSE(p.installed);
    EXPECT_EQ(p.gap, 300);
    EXPECT_EQ(p.ditherType, "FloydSteinberg");
    EXPECT_EQ(p.iconBackgroundColor.red, 0.5);
    EXPECT_EQ(p.iconGradientColor.blue, 0.9);
    EXPECT_EQ(p.serialBaud, 9600);
    EXPECT_EQ(p.networkType, "Zebra Print Server");
    EXPECT_EQ(p.colourIntent, "Perceptual");
    EXPECT_EQ(p.edgeSensing, "Gap");
    EXPECT_EQ(p.pdfSaveMode, "single");
    EXPECT_TRUE(p.sizes.empty());
    EXPECT_TRUE(p.actions.empty());
}

TEST(ServerStartup, LinesForAnEmptyDocumentAndTheBanner) {
    const auto lines = ipp::configLoadedLines({}, "/h/printers.json");
    // An empty document still yields one line, so the log names the file that was read.
    EXPECT_EQ(lines, std::vector<std::string>{"[Config] Loaded 0 printer(s) from /h/printers.json"});
    // The port is the only part that varies, and the text ends without a newline.
    EXPECT_EQ(ipp::listeningBanner(8632), "Brevanto IPP Printer\n\nListening:\n  ipp://localhost:8632/ipp/print");
}
