#include "BrevantoPrintServer/ipp/AirPrint.h"

#include <gtest/gtest.h>

using brevanto::ipp::AirPrint;

TEST(AirPrintMedia, PWGNames) {
    struct Case {
        std::int64_t w, h;
        const char* name;
    };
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
    EXPECT_EQ(AirPrint::mediaPoints(-4463, 0), std::make_pair(std::int64_t{-127}, std::int64_t{0}));
    // The largest member value a request can carry does not overflow.
    EXPECT_EQ(AirPrint::mediaPoints(4294967295LL, 1).first, 121747104LL);
}

TEST(AirPrintMedia, MillimetreText) {
    EXPECT_EQ(AirPrint::millimetreText(21000), "210");
    EXPECT_EQ(AirPrint::millimetreText(6200), "62");
    EXPECT_EQ(AirPrint::millimetreText(10160), "101.60");
    EXPECT_EQ(AirPrint::millimetreText(5080), "50.80");
    EXPECT_EQ(AirPrint::millimetreText(7), "0.07");
    EXPECT_EQ(AirPrint::millimetreText(0), "0");
    EXPECT_EQ(AirPrint::millimetreText(-150), "-1.50");
}

TEST(AirPrintMedia, URFKeywordsInOrder) {
    const std::vector<std::string> expected{"V1.4", "W8", "SRGB24", "CP99", "PQ4", "RS300", "MT1", "IS1", "DM1"};
    EXPECT_EQ(AirPrint::urfCapabilities(), expected);
}
