/*
 * Pins the Base64 encoder, its line-wrapped form and its decoder to known texts, then ties encoder
 * and decoder together by round trips. The decoder is expected to give none for anything but the
 * exact padded form.
 */
#include <gtest/gtest.h>

#include "platform/text/Base64.h"

using brevanto::text::base64;
using brevanto::text::base64Lines;

TEST(Base64, RFC4648Vectors) {
    const std::pair<const char*, const char*> vectors[] = {
        {"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"},
    };
    for (const auto& [in, out] : vectors) EXPECT_EQ(base64(in), out) << in;
    // The explicit length keeps the zero byte, which a C string would end at. The bits regroup as
    // 63, 63, 56, 0, which are "/", "/", "4" and "A".
    EXPECT_EQ(base64(std::string("\xFF\xFE\x00", 3)), "//4A");
}

TEST(Base64, LinesOf76EndedByCRLF) {
    const std::string bytes(114, 'a');  // 152 characters: exactly two lines
    EXPECT_EQ(base64Lines(bytes), base64(bytes).substr(0, 76) + "\r\n" + base64(bytes).substr(76) + "\r\n");
    // 115 bytes encode to 156 characters. Two full lines with their breaks take 2 × 78 = 156
    // positions, so the second break is at 154 and the last four characters start at 156.
    const std::string more(115, 'a');
    const std::string lines = base64Lines(more);
    EXPECT_EQ(lines.substr(154, 2), "\r\n");
    EXPECT_EQ(lines.substr(156), base64(more).substr(152) + "\r\n");
    EXPECT_EQ(base64Lines(""), "");
}

TEST(Base64, DecodingIsStrictAndRoundTrips) {
    using brevanto::text::base64Decoded;
    const std::pair<const char*, const char*> vectors[] = {
        {"", ""}, {"Zg==", "f"}, {"Zm8=", "fo"}, {"Zm9v", "foo"}, {"Zm9vYmFy", "foobar"},
    };
    for (const auto& [in, out] : vectors) EXPECT_EQ(base64Decoded(in), out) << in;
    std::string all;
    for (int i = 0; i < 256; ++i) all += static_cast<char>(i);
    // The sizes cover every remainder modulo 3, and so each amount of fill, for short and long
    // input.
    for (std::size_t n : {0u, 1u, 2u, 3u, 254u, 255u, 256u})
        EXPECT_EQ(base64Decoded(base64(all.substr(0, n))), all.substr(0, n)) << n;
    // Line breaks, blanks, missing fill, fill in the middle, the URL alphabet
    // and leftover bits all make the text undecodable.
    for (const char* bad : {"Zm9v\r\n", "Zm 9v", "Zg", "Zg=", "Zg==Zm9v", "Zm9-", "Zm9_", "Zh==", "Zm9=", "====", "Z==="})
        EXPECT_EQ(base64Decoded(bad), std::nullopt) << bad;
}
