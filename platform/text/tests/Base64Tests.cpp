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
    EXPECT_EQ(base64(std::string("\xFF\xFE\x00", 3)), "//4A");
}

TEST(Base64, LinesOf76EndedByCRLF) {
    const std::string bytes(114, 'a');  // 152 characters: exactly two lines
    EXPECT_EQ(base64Lines(bytes), base64(bytes).substr(0, 76) + "\r\n" + base64(bytes).substr(76) + "\r\n");
    const std::string more(115, 'a');
    const std::string lines = base64Lines(more);
    EXPECT_EQ(lines.substr(154, 2), "\r\n");
    EXPECT_EQ(lines.substr(156), base64(more).substr(152) + "\r\n");
    EXPECT_EQ(base64Lines(""), "");
}
