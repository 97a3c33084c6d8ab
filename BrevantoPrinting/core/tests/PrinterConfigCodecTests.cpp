/*
 * Pins down the exact bytes exchanged with printers for reading back, storing and maintaining
 * their configuration. The codec picks a dialect from a free-form language name, and a reply is
 * parsed under the same name into optional values plus the raw text. Requests and commands are
 * compared as strings, with an empty optional or an empty result meaning that the language has no
 * such command. Random and cut-off replies complete the parser checks, because what arrives from a
 * device can stop anywhere.
 */
#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "BrevantoPrinting/core/PrinterConfigCodec.h"

using namespace brevanto::printing;
namespace codec = brevanto::printing::PrinterConfigCodec;

namespace {

// Builds the string from iterators, not from a C string, so a NUL inside a command survives the
// comparison.
std::string text(const Bytes& b) { return std::string(b.begin(), b.end()); }

// Keeps "no command" apart from a command of zero bytes, and lets the tables compare both cases
// with one EXPECT_EQ.
std::optional<std::string> text(const std::optional<Bytes>& b) {
    if (!b) return std::nullopt;
    return text(*b);
}

PrinterReadback parse(std::string_view language, std::string_view reply) {
    // An exact-size heap copy, so a read past the end shows under ASan.
    std::vector<std::uint8_t> bytes(reply.begin(), reply.end());
    return codec::parseReadback(language, bytes);
}

} // namespace

TEST(PrinterConfigCodec, ReadbackRequests) {
    // The TPCL strings carry an explicit length of 5 because they end in a NUL that belongs to the
    // request; a plain literal would lose it. The names also show that a language is recognised
    // inside a longer name, as in "Zebra ZPL II", and that "toshiba" matches in lower case.
    struct Case { const char* language; std::optional<std::string> request; };
    const Case cases[] = {
        {"ZPL", "^XA^HH^XZ\r\n"}, {"Zebra ZPL II", "^XA^HH^XZ\r\n"}, {"ZPL-CPCL", "^XA^HH^XZ\r\n"},
        {"EPL2", "\r\nUQ\r\n"},   {"TSPL-EZD", "~!@\r\n"},            {"TSC", "~!@\r\n"},
        {"TPCL", std::string("\x1BIR\n\0", 5)}, {"Toshiba TEC", std::string("\x1BIR\n\0", 5)},
        {"toshiba", std::string("\x1BIR\n\0", 5)},
        {"DPL", std::nullopt}, {"ESC/POS", std::nullopt}, {"", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(text(codec::readbackRequest(c.language)), c.request) << c.language;
}

TEST(PrinterConfigCodec, ZPLReplies) {
    for (const char* eol : {"\r\n", "\n", "\r"}) {
        // The value stands before its label here, and the fraction is dropped, so "+10.0" reads as
        // 10. The same text with each line ending must give the same result.
        const std::string reply = std::string("  PRINTER STATUS") + eol + "+10.0 DARKNESS" + eol + "4 IPS PRINT SPEED" + eol;
        const PrinterReadback r = parse("ZPL", reply);
        EXPECT_EQ(r.density, 10);
        EXPECT_EQ(r.speed, 4);
        EXPECT_TRUE(r.understood);
        EXPECT_EQ(r.raw, reply);
        EXPECT_FALSE(r.model || r.serial || r.media);
    }
    // The first DARKNESS line has no number; a later one does.
    EXPECT_EQ(parse("ZPL", "DARKNESS\r\nDARKNESS SETTING 20\r\n").density, 20);
    // A lone hyphen is not a number, so the search goes on to the next DARKNESS line, where the
    // value may also follow the label.
    EXPECT_EQ(parse("ZPL", "- DARKNESS\nDARKNESS -5\n").density, -5);
    // The sign counts when it stands directly before the digits, even with a letter in front of
    // it.
    EXPECT_EQ(parse("ZPL", "x-3 PRINT SPEED").speed, -3);
    // A number too long for 64 bits is no number.
    EXPECT_EQ(parse("ZPL", "99999999999999999999 DARKNESS\n7 DARKNESS").density, 7);
    // Labels are matched in upper case only.
    const PrinterReadback none = parse("ZPL", "darkness 10\nNOTHING HERE");
    EXPECT_FALSE(none.density || none.speed);
    EXPECT_FALSE(none.understood);
    // One value found is enough for the reply to count as understood.
    const PrinterReadback onlySpeed = parse("ZPL", "6 IPS PRINT SPEED");
    EXPECT_FALSE(onlySpeed.density);
    EXPECT_TRUE(onlySpeed.understood);
}

TEST(PrinterConfigCodec, EPLReplies) {
    const PrinterReadback r = parse("EPL2", "I8,A,001 S3 D10");
    EXPECT_EQ(r.speed, 3);
    EXPECT_EQ(r.density, 10);
    EXPECT_TRUE(r.understood);
    // An S followed by a letter is passed over.
    EXPECT_EQ(parse("EPL", "SPEED S5 DX D7").speed, 5);
    EXPECT_EQ(parse("EPL", "SPEED S5 DX D7").density, 7);
    EXPECT_FALSE(parse("EPL", "S").understood);  // fewer than 2 characters
    EXPECT_FALSE(parse("EPL", "").understood);
    EXPECT_FALSE(parse("EPL", "s3 d10").understood);  // upper case only
    // The closing S has nothing after it: the parser must stop there and still keep the 7 found
    // earlier.
    EXPECT_EQ(parse("EPL", "D7S").density, 7);
}

TEST(PrinterConfigCodec, TPCLReplies) {
    // The reply has fixed columns, 20 bytes of model and then 11 of serial, both padded with
    // blanks that are trimmed. Hence 31 bytes is the least that can be understood and 30 gives
    // nothing.
    const std::string model = "B-EX4T1             ";  // 20 bytes
    const std::string serial = "  2345678  ";           // 11 bytes
    ASSERT_EQ(model.size(), 20u);
    ASSERT_EQ(serial.size(), 11u);
    const PrinterReadback r = parse("TPCL", model + serial + "\r\n");
    EXPECT_EQ(r.model, "B-EX4T1");
    EXPECT_EQ(r.serial, "2345678");
    EXPECT_TRUE(r.understood);
    EXPECT_FALSE(parse("TPCL", (model + serial).substr(0, 30)).understood);  // 30 bytes
    // Long enough, but fields holding only blanks count as absent.
    const PrinterReadback blanks = parse("Toshiba TEC", std::string(31, ' '));
    EXPECT_FALSE(blanks.model || blanks.serial);
    EXPECT_FALSE(blanks.understood);
    // Only the serial present; an invalid byte becomes U+FFFD.
    const PrinterReadback half = parse("TPCL", std::string(20, ' ') + "\xFF" "2345678901");
    EXPECT_FALSE(half.model);
    EXPECT_EQ(half.serial, "\xEF\xBF\xBD" "2345678901");
    EXPECT_EQ(half.raw, std::string(20, ' ') + "\xEF\xBF\xBD" "2345678901");
}

TEST(PrinterConfigCodec, OtherLanguagesKeepOnlyTheRawReply) {
    for (const char* language : {"TSPL", "DPL", "ESC/POS", ""}) {
        // The reply holds text that the ZPL and EPL parsers would accept and is long enough for
        // TPCL, so an empty result shows that the language name decides, not the content.
        const PrinterReadback r = parse(language, "+10 DARKNESS S3 D10 and more than thirty-one bytes");
        EXPECT_FALSE(r.understood) << language;
        EXPECT_FALSE(r.density || r.speed || r.model || r.serial) << language;
        EXPECT_EQ(r.raw, "+10 DARKNESS S3 D10 and more than thirty-one bytes");
    }
}

TEST(PrinterConfigCodec, RandomAndTruncatedRepliesAreReadSafely) {
    std::mt19937 random(19);
    const std::string samples[] = {"+10.0 DARKNESS\r\n4 IPS PRINT SPEED\r\n", "I8,A,001 S3 D10\r\n",
                                   "B-EX4T1             2345678    \r\n"};
    for (const char* language : {"ZPL", "EPL", "TPCL"}) {
        // Each sample is cut at every length, from nothing to the whole, and goes to each parser,
        // including those it was not written for.
        for (const std::string& sample : samples)
            for (std::size_t n = 0; n <= sample.size(); ++n) (void)parse(language, std::string_view(sample).substr(0, n));
        for (int i = 0; i < 2000; ++i) {
            const std::size_t length = random() % 80;
            std::vector<std::uint8_t> reply(length);
            // Mostly the characters the parsers look for, with any byte among them.
            static constexpr char alphabet[] = "0123456789-+SD DARKNESS PRINT SPEED\r\n\xC3\xFF";
            // About a quarter of the bytes can take any value. The minus one leaves the literal's
            // closing NUL out of the alphabet.
            for (auto& b : reply)
                b = random() % 4 == 0 ? static_cast<std::uint8_t>(random())
                                      : static_cast<std::uint8_t>(alphabet[random() % (sizeof alphabet - 1)]);
            const PrinterReadback r = codec::parseReadback(language, reply);
            EXPECT_EQ(r.understood, r.density || r.speed || r.model || r.serial);
        }
    }
    EXPECT_FALSE(codec::parseReadback("ZPL", {}).understood);
}

TEST(PrinterConfigCodec, StoreSettingsCommands) {
    // Density is limited per language: ZPL turns 45 into 30 and -3 into 0, while EPL2 and TSC stop
    // at 15. A speed of 0 becomes ^PR1 in ZPL, but EPL and TSC leave the speed line out. Only the
    // exact spelling "Flipped" turns the page; "flipped" prints as normal.
    EXPECT_EQ(text(codec::storeSettingsCommand("ZPL", 12, 4, "Gap", false, "Normal")),
              "~SD12\r\n^XA^PR4^MTD^MNY^PON^JUS^XZ\r\n");
    EXPECT_EQ(text(codec::storeSettingsCommand("ZPL II", 45, 0, "Continuous", true, "Flipped")),
              "~SD30\r\n^XA^PR1^MTT^MNN^POI^JUS^XZ\r\n");
    EXPECT_EQ(text(codec::storeSettingsCommand("ZPL", -3, 1, "BlackMark", false, "flipped")),
              "~SD0\r\n^XA^PR1^MTD^MNY^PON^JUS^XZ\r\n");
    EXPECT_EQ(text(codec::storeSettingsCommand("EPL2", 20, 3, "Gap", true, "Flipped")), "\r\nD15\r\nS3\r\nZB\r\n");
    EXPECT_EQ(text(codec::storeSettingsCommand("EPL", 7, 0, "Gap", false, "Normal")), "\r\nD7\r\nZT\r\n");
    EXPECT_EQ(text(codec::storeSettingsCommand("TSPL", 8, 4, "Gap", false, "Normal")),
              "SPEED 4\r\nDENSITY 8\r\nDIRECTION 0\r\nGAP 3 mm, 0 mm\r\n");
    EXPECT_EQ(text(codec::storeSettingsCommand("TSC", 16, 0, "Continuous", false, "Flipped")),
              "DENSITY 15\r\nDIRECTION 1\r\nGAP 0 mm, 0 mm\r\n");
    for (const char* language : {"TPCL", "Toshiba TEC", "DPL", "ESC/POS", ""})
        EXPECT_TRUE(codec::storeSettingsCommand(language, 10, 4, "Gap", true, "Normal").empty()) << language;
}

TEST(PrinterConfigCodec, MaintenanceCommands) {
    using S = std::optional<std::string>;
    // An empty optional means that the language has no command for that action. "\x02" and "F" are
    // written as two literals because F is a hexadecimal digit and would join the escape; K in
    // "\x02KF\r" is not, so no split is needed there.
    struct Row { const char* language; S calibrate, reset, printConfig; };
    const S none;
    const Row rows[] = {
        {"ZPL", "~JC\r\n", "^XA^JUF^XZ\r\n", "~WC\r\n"},
        {"ZPL-CPCL", "~JC\r\n", "^XA^JUF^XZ\r\n", "~WC\r\n"},
        {"EPL2", "\r\nxa\r\n", "\r\n^default\r\n", "\r\nU\r\n"},
        {"TSPL", "AUTODETECT\r\n", "INITIALPRINTER\r\n", "SELFTEST\r\n"},
        {"CPCL", none, none, "! U1 getvar \"device.product_name\"\r\n"},
        {"Comtec", none, none, "! U1 getvar \"device.product_name\"\r\n"},
        {"TPCL", none, std::string("\x1BWR\n\0", 5), none},
        {"Toshiba TEC", none, std::string("\x1BWR\n\0", 5), none},
        {"ESC/POS", none, "\x1B@", none},
        {"StarPRNT", none, "\x1B@", none},
        {"Direct Protocol", "TESTFEED\r\n", "REBOOT\r\n", none},
        {"DPL", "\x02" "F", "\x02KF\r", "\x02Z"},
        {"Datamax", "\x02" "F", "\x02KF\r", "\x02Z"},
        {"FINGERPRINT", none, none, none},
        {"", none, none, none},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(text(codec::maintenanceCommand("calibrate", r.language)), r.calibrate) << r.language;
        EXPECT_EQ(text(codec::maintenanceCommand("reset", r.language)), r.reset) << r.language;
        EXPECT_EQ(text(codec::maintenanceCommand("printConfig", r.language)), r.printConfig) << r.language;
        // Action names must match exactly, letter case included, whatever the language.
        for (const char* other : {"Calibrate", "RESET", "printconfig", ""})
            EXPECT_FALSE(codec::maintenanceCommand(other, r.language)) << other << " " << r.language;
    }
    // Spells the command out as numbers, so that a slip in the escapes of the table above cannot
    // hide.
    EXPECT_EQ(*codec::maintenanceCommand("reset", "DPL"), (Bytes{0x02, 0x4B, 0x46, 0x0D}));
}
