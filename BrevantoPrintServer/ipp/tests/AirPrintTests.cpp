/*
 * Checks what AirPrint derives from a printer's configuration: the media names and sizes offered
 * to clients, and the printers and TXT records announced over Bonjour. Sizes are whole hundredths
 * of a millimetre, and one width and height pass through the point and millimetre conversions into
 * a single media name. Lists are compared entry by entry, so their order matters as much as their
 * content. The tests build their configurations in memory and start no server.
 */
#include "BrevantoPrintServer/ipp/AirPrint.h"

#include <gtest/gtest.h>

using brevanto::ipp::AirPrint;

TEST(AirPrintMedia, PWGNames) {
    struct Case {
        std::int64_t w, h;
        const char* name;
    };
    // Points are hundredths * 72 / 2540, rounded: 6200 gives 175.75 and so w176, 2900 gives 82.20
    // and so h82. The millimetre part is written from the unrounded input, so two sizes that share
    // their points still get different names.
    const Case cases[] = {
        {10160, 15240, "om_w288h432_101.60x152.40mm"}, // 4 x 6 inch
        {21000, 29700, "om_w595h842_210x297mm"},       // A4
        {21590, 27940, "om_w612h792_215.90x279.40mm"}, // US Letter
        {6200, 2900, "om_w176h82_62x29mm"},
        {2540, 1270, "om_w72h36_25.40x12.70mm"},
        {10000, 15000, "om_w283h425_100x150mm"},       // 283.46 and 425.20 points
        {5, 105, "om_w0h3_0.05x1.05mm"},
    };
    for (const auto& c : cases) EXPECT_EQ(AirPrint::pwgMediaName(c.w, c.h), c.name) << c.w << "x" << c.h;
}

TEST(AirPrintMedia, PointsRoundHalfAwayFromZero) {
    // 635 hundredths are exactly 18 points; 3175 are 90; 1235 give 35.01...
    EXPECT_EQ(AirPrint::mediaPoints(635, 3175), std::make_pair(std::int64_t{18}, std::int64_t{90}));
    // 4463 hundredths are 126.51 points, 4462 are 126.48.
    EXPECT_EQ(AirPrint::mediaPoints(4463, 4462), std::make_pair(std::int64_t{127}, std::int64_t{126}));
    // Rounding goes by magnitude: adding a half to -126.51 and truncating would give -126.
    EXPECT_EQ(AirPrint::mediaPoints(-4463, 0), std::make_pair(std::int64_t{-127}, std::int64_t{0}));
    // The largest member value a request can carry does not overflow.
    EXPECT_EQ(AirPrint::mediaPoints(4294967295LL, 1).first, 121747104LL);
}

TEST(AirPrintMedia, MillimetreText) {
    // Whole millimetres are written without decimals; other values get exactly two, a trailing
    // zero included.
    EXPECT_EQ(AirPrint::millimetreText(21000), "210");
    EXPECT_EQ(AirPrint::millimetreText(6200), "62");
    EXPECT_EQ(AirPrint::millimetreText(10160), "101.60");
    EXPECT_EQ(AirPrint::millimetreText(5080), "50.80");
    // The remainder needs padding to two digits, or 7 would read as 0.7.
    EXPECT_EQ(AirPrint::millimetreText(7), "0.07");
    EXPECT_EQ(AirPrint::millimetreText(0), "0");
    // In C++ both -150 / 100 and -150 % 100 are negative, yet the text must carry a single sign.
    EXPECT_EQ(AirPrint::millimetreText(-150), "-1.50");
}

TEST(AirPrintMedia, URFKeywordsInOrder) {
    const std::vector<std::string> expected{"V1.4", "W8", "SRGB24", "CP99", "PQ4", "RS300", "MT1", "IS1", "DM1"};
    EXPECT_EQ(AirPrint::urfCapabilities(), expected);
}

namespace {

brevanto::model::LabelSizeConfig size(std::int64_t w, std::int64_t h) {
    brevanto::model::LabelSizeConfig s;
    s.width = w;
    s.height = h;
    return s;
}

// supportedMedia passes over a group without a region, so withRegion decides whether the page size
// can appear at all.
brevanto::model::ExtractionGroupConfig group(const char* mode, std::int64_t w, std::int64_t h, bool withRegion) {
    brevanto::model::ExtractionGroupConfig g;
    g.installMode = mode;
    g.pageWidth = w;
    g.pageHeight = h;
    if (withRegion) g.regions.emplace_back();
    return g;
}

using Media = AirPrint::Media;

} // namespace

TEST(AirPrintMedia, SupportedMediaOrderDedupAndFallbacks) {
    brevanto::model::PrinterConfig p;
    p.connectionType = "USB";
    // A repeated size is kept once, and a size with a zero or negative side is dropped.
    p.sizes = {size(6200, 2900), size(6200, 2900), size(0, 10000), size(5000, -1)};
    EXPECT_EQ(AirPrint::supportedMedia(p), (std::vector<Media>{{6200, 2900}}));

    // The "printer" group's size comes first, then the printer's own sizes, then the "sizes"
    // group, although that group is listed first here. The 30000 group has no region and "other"
    // is not a mode that counts, so neither appears.
    p.extractionGroups = {group("sizes", 21000, 29700, true), group("printer", 10000, 15000, true),
                          group("printer", 30000, 30000, false), group("other", 1000, 1000, true)};
    EXPECT_EQ(AirPrint::supportedMedia(p), (std::vector<Media>{{10000, 15000}, {6200, 2900}, {21000, 29700}}));

    // With no usable size configured, the connection type picks the default: 4 x 6 inch for
    // Network, A4 and US Letter for PDF.
    brevanto::model::PrinterConfig zpl;
    zpl.connectionType = "Network";
    EXPECT_EQ(AirPrint::supportedMedia(zpl), (std::vector<Media>{{10160, 15240}}));
    brevanto::model::PrinterConfig pdf;
    pdf.connectionType = "PDF";
    EXPECT_EQ(AirPrint::supportedMedia(pdf), (std::vector<Media>{{21000, 29700}, {21590, 27940}}));
}

// The document's sharing switch gates the whole list, then each printer's shared flag decides its
// entry. The AirPrint switch removes no entry; it is combined with the printer's own flag into the
// entry's airPrint value.
TEST(AirPrintBonjour, AdvertisedPrintersFollowBothSwitches) {
    brevanto::model::PrinterConfigDocument doc;
    brevanto::model::PrinterConfig a, b, c;
    a.id = "a"; a.shared = true; a.airPrint = true;
    b.id = "b"; b.shared = false;
    c.id = "c"; c.shared = true; c.airPrint = false;
    doc.printers = {a, b, c};
    doc.bonjourSharingEnabled = false;
    doc.airPrintEnabled = true;
    EXPECT_TRUE(AirPrint::advertisedPrinters(doc).empty());

    doc.bonjourSharingEnabled = true;
    doc.airPrintEnabled = false;
    auto list = AirPrint::advertisedPrinters(doc);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].printer.id, "a");
    EXPECT_FALSE(list[0].airPrint);
    EXPECT_EQ(list[1].printer.id, "c");

    doc.airPrintEnabled = true;
    list = AirPrint::advertisedPrinters(doc);
    EXPECT_TRUE(list[0].airPrint);
    EXPECT_FALSE(list[1].airPrint);
}

TEST(AirPrintBonjour, TXTRecord) {
    brevanto::model::PrinterConfig p;
    // Mixed case on purpose: rp must keep it, since the request path is matched to the id exactly,
    // while UUID is lowercased.
    p.id = "AbC-12";
    p.name = "Shipping";
    // An empty location makes note fall back to the second argument.
    p.location = "";
    const AirPrint::TXTRecord expected{
        {"txtvers", "1"},  {"qtotal", "1"},
        {"rp", "ipp/print/AbC-12"}, {"ty", "Shipping"},
        {"product", "(Shipping)"}, {"note", "Front-Desk"},
        {"UUID", "abc-12"}, {"pdl", "application/pdf,image/urf"},
        {"URF", "V1.4,W8,SRGB24,CP99,PQ4,RS300,MT1,IS1,DM1"}, {"Color", "T"},
        {"Duplex", "F"}, {"Copies", "T"},
        {"priority", "0"}, {"kind", "document,label"},
    };
    EXPECT_EQ(AirPrint::bonjourTXTRecord(p, "Front-Desk", true), expected);

    p.location = "Warehouse";
    auto mono = AirPrint::bonjourTXTRecord(p, "Front-Desk", false);
    // Entries are read by position: 5 is note, 8 is URF and 9 is Color. Without colour, SRGB24
    // leaves the URF list and Color turns to F.
    EXPECT_EQ(mono[5].second, "Warehouse");
    EXPECT_EQ(mono[8].second, "V1.4,W8,CP99,PQ4,RS300,MT1,IS1,DM1");
    EXPECT_EQ(mono[9].second, "F");
}
