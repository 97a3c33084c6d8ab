/*
 * Pins the text that PPDGenerator makes from a printer's configuration: the paper size entries
 * with their keys and labels, the title lines, the resolution and the icon line. Small cases look
 * for single lines, while the goldens compare whole files byte by byte. Each generated file also
 * goes through the helper's own acceptance check, cupstestppd and libcups, so a change must
 * satisfy the programs that read the PPD and not only the stored copy.
 */
#include <gtest/gtest.h>

// libcups marks its PPD reader deprecated (driverless queues need none); it
// is still what the print service reads a queue's PPD with.
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
#include <cups/ppd.h>

#include <fstream>
#include <sstream>

#include "BrevantoPrintHelper/request/PPDShape.h"
#include "BrevantoPrintUtility/queues/PPDGenerator.h"
#include "platform/files/Files.h"
#include "platform/process/Process.h"
#include "platform/testing/TempHome.h"

using namespace brevanto;
using namespace brevanto::utility;
using PPDGenerator::SizeEntry;

namespace {

// Width and height are in hundredths of a millimetre: 6200 is 62 mm, which is 62 / 25.4 × 72 =
// 175.7 and so 176 points.
model::LabelSizeConfig size(std::string name, std::int64_t w, std::int64_t h) {
    model::LabelSizeConfig s;
    s.name = std::move(name);
    s.width = w;
    s.height = h;
    return s;
}

// The regions are left at their defaults, since only their number matters here: a group without
// any gets no size entry.
model::ExtractionGroupConfig group(std::string name, std::int64_t w, std::int64_t h, std::string mode, int regions) {
    model::ExtractionGroupConfig g;
    g.name = std::move(name);
    g.pageWidth = w;
    g.pageHeight = h;
    g.installMode = std::move(mode);
    g.regions.resize(static_cast<std::size_t>(regions));
    return g;
}

// The fixed id matters to the icon test, which stores its picture as P1.png.
model::PrinterConfig printer(std::string name) {
    model::PrinterConfig p;
    p.id = "P1";
    p.name = std::move(name);
    return p;
}

// The examples the goldens hold.
struct Golden {
    const char* file;
    model::PrinterConfig printer;
    // None leaves the icon line out of the PPD.
    std::optional<std::string> icon;
};

std::vector<Golden> goldens() {
    std::vector<Golden> out;
    {
        // No name, no sizes, no resolutions: the defaults everywhere.
        model::PrinterConfig p = printer("");
        p.resolution.clear();
        out.push_back({"default.ppd", p, std::nullopt});
    }
    {
        // The colon and the slash have a meaning in PPD syntax, so the name can't go into the
        // title lines as it is.
        model::PrinterConfig p = printer("Front:Desk/2");
        p.resolution = {300, 600};
        // Two sizes and the first group below all measure 288 × 432 points, so their keys need
        // suffixes: w288h432, w288h432_2 and w288h432_3.
        p.sizes = {size("62 x 29", 6200, 2900), size("Square", 2540, 2540), size("Box 1/2: large", 5000, 3000),
                   size("4x6", 10160, 15240), size("4x6 again", 10160, 15240)};
        // Only the first group becomes an entry: the second has no regions and the third isn't of
        // the "sizes" mode. With the five sizes that makes six entries, and libcups counts seven
        // with Custom.
        p.extractionGroups = {group("Sheet", 10160, 15240, "sizes", 2), group("Empty", 21000, 29700, "sizes", 0),
                              group("Own printer", 21000, 29700, "printer", 1)};
        out.push_back({"sizes.ppd", p, std::string("/var/lib/brevanto-print/icons/P1.png")});
    }
    {
        // Accented letters, quotes and katakana together: the last have no place in Latin-1, so
        // the file's bytes can't simply be the name's.
        model::PrinterConfig p = printer("\xC3\x89tiquettes \"Entrep\xC3\xB4t\" \xE3\x83\xA9\xE3\x83\x99\xE3\x83\xAB Nord-Ost 12");
        // Unlike the cleared list of the first example, this list has an entry, but its value is
        // 0.
        p.resolution = {0};
        p.sizes = {size("Gro\xC3\x9F \"A\"\nB", 10000, 5000)};
        out.push_back({"latin1.ppd", p, std::nullopt});
    }
    return out;
}

std::string readFile(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

} // namespace

TEST(PPDGenerator, SizeEntries) {
    model::PrinterConfig p = printer("x");
    // A printer without sizes or groups still gets one entry, 4 × 6 inches, so the PPD has a
    // default paper size.
    EXPECT_EQ(PPDGenerator::sizeEntries(p), (std::vector<SizeEntry>{{"w288h432", "4 \u00d7 6 in \u00b7 101.6 \u00d7 152.4 mm", 288, 432}}));

    // A, B and C share one size in points and are told apart by key suffixes counted from 2.
    // Slash, colon, CR and LF in a name each become a hyphen, while quotes stay.
    p.sizes = {size("62 x 29", 6200, 2900), size("Square", 2540, 2540), size("A", 10160, 15240),
               size("B", 10160, 15240), size("C", 10160, 15240), size("Box 1/2: large", 5000, 3000),
               size("Cr\rLf\n", 1000, 1000), size("Quote \"q\"", 1025, 1035)};
    // Groups follow the sizes and share their suffix count, so Sheet becomes w288h432_4 after A, B
    // and C. Only groups of the "sizes" mode with at least one region appear.
    p.extractionGroups = {group("Sheet", 10160, 15240, "sizes", 1), group("Empty", 10160, 15240, "sizes", 0),
                          group("Printer", 10160, 15240, "printer", 1), group("Small", 100, 100, "sizes", 3)};
    const auto e = PPDGenerator::sizeEntries(p);
    const std::vector<SizeEntry> expected = {
        {"w176h82", "62 x 29 \u00b7 62 \u00d7 29 mm", 176, 82},
        {"w72h72", "Square \u00b7 25.4 \u00d7 25.4 mm", 72, 72},
        {"w288h432", "A \u00b7 101.6 \u00d7 152.4 mm", 288, 432},
        {"w288h432_2", "B \u00b7 101.6 \u00d7 152.4 mm", 288, 432},
        {"w288h432_3", "C \u00b7 101.6 \u00d7 152.4 mm", 288, 432},
        {"w142h85", "Box 1-2- large \u00b7 50 \u00d7 30 mm", 142, 85},
        {"w28h28", "Cr-Lf- \u00b7 10 \u00d7 10 mm", 28, 28},
        // Halves to a tenth go away from zero: 10.25 is 10.3.
        {"w29h29", "Quote \"q\" \u00b7 10.3 \u00d7 10.4 mm", 29, 29},
        {"w288h432_4", "Sheet \u00b7 101.6 \u00d7 152.4 mm", 288, 432},
        {"w3h3", "Small \u00b7 1 \u00d7 1 mm", 3, 3},
    };
    EXPECT_EQ(e, expected);

    // Names stored by earlier versions stay as stored, under the keys their
    // sizes always had.
    p.sizes = {size("4 x 6 Inch", 10160, 15240), size("4x6 Inch", 10160, 15240), size("2 x 1 Inch", 5080, 2540)};
    p.extractionGroups.clear();
    EXPECT_EQ(PPDGenerator::sizeEntries(p),
              (std::vector<SizeEntry>{{"w288h432", "4 x 6 Inch \u00b7 101.6 \u00d7 152.4 mm", 288, 432},
                                      {"w288h432_2", "4x6 Inch \u00b7 101.6 \u00d7 152.4 mm", 288, 432},
                                      {"w144h72", "2 x 1 Inch \u00b7 50.8 \u00d7 25.4 mm", 144, 72}}));
    // A name the app made says its size already: once, not twice.
    p.sizes = {size("62 \u00d7 29 mm", 6200, 2900), size("4 \u00d7 6 in", 10160, 15240)};
    EXPECT_EQ(PPDGenerator::sizeEntries(p),
              (std::vector<SizeEntry>{{"w176h82", "62 \u00d7 29 mm", 176, 82},
                                      {"w288h432", "4 \u00d7 6 in \u00b7 101.6 \u00d7 152.4 mm", 288, 432}}));
}

// Sizes keep a quote in their names; the helper takes the file all the same,
// whatever number of quotes a name holds.
TEST(PPDGenerator, SizesNamedWithQuotesAreAcceptedByTheHelper) {
    test::TempHome home;
    model::PrinterConfig p = printer("Tape \"Printer\"");
    // One, two, three and no quotes: a reader that pairs quotes across the file would stumble over
    // the odd numbers.
    for (const char* name : {"4\" Tape", "2\" x 1\"", "\"\"\"", "Plain"}) {
        model::LabelSizeConfig size;
        size.name = name;
        size.width = 10160;
        size.height = 2540;
        p.sizes.push_back(size);
    }
    const std::string text = PPDGenerator::ppd(p);
    // All four sizes are equal, so the first one holds the key without a suffix, and its quote
    // stands unescaped in the label.
    EXPECT_NE(text.find("*PageSize w288h72/4\" Tape \u00b7 101.6 \u00d7 25.4 mm: "), std::string::npos) << text;
    EXPECT_TRUE(helper::isAcceptedPPD(text)) << text;
    EXPECT_TRUE(helper::isAcceptedPPD(PPDGenerator::ppd(p, std::string("/var/lib/brevanto-print/icons/Q.png"))));
}

TEST(PPDGenerator, TitleResolutionAndIcon) {
    test::TempHome home;
    // Quote, colon, slash, CR and LF are each replaced by one hyphen, so the line break leaves
    // two.
    model::PrinterConfig p = printer("A\"B:C/D\r\nE");
    std::string text = PPDGenerator::ppd(p);
    EXPECT_NE(text.find("*%  Generated by Brevanto Print for A-B-C-D--E\n"), std::string::npos);
    EXPECT_NE(text.find("*NickName: \"A-B-C-D--E\"\n*PSVersion"), std::string::npos) << "no icon line without an icon";
    EXPECT_NE(text.find("*DefaultResolution: 203dpi\n"), std::string::npos);
    EXPECT_TRUE(text.ends_with("\n*% End of BREVANTO.PPD\n"));
    EXPECT_FALSE(text.ends_with("\n\n*% End of BREVANTO.PPD\n\n"));

    // The short nickname is cut to its first 31 characters; the full one keeps all 40.
    p.name = std::string(40, 'n');
    text = PPDGenerator::ppd(p);
    EXPECT_NE(text.find("*ShortNickName: \"" + std::string(31, 'n') + "\"\n"), std::string::npos);
    EXPECT_NE(text.find("*NickName: \"" + std::string(40, 'n') + "\"\n"), std::string::npos);

    // Only the icon it is given: the printer's own icon file is named only
    // once the installer has taken it.
    const auto icons = files::configurationDirectory() / "icons";
    std::filesystem::create_directories(icons);
    // The file lies where the printer's icon is looked for, which shows that the generator doesn't
    // look there by itself.
    ASSERT_TRUE(files::atomicWrite(icons / "P1.png", "png"));
    EXPECT_EQ(PPDGenerator::ppd(p).find("APPrinterIconPath"), std::string::npos);
    // The path is written as given; no such file is made here.
    EXPECT_NE(PPDGenerator::ppd(p, std::string("/given.png")).find("*APPrinterIconPath: \"/given.png\"\n"), std::string::npos);
}

// The files byte for byte; each also passes cupstestppd, is of the shape the
// helper accepts, and libcups finds every size under its key.
TEST(PPDGenerator, GoldensPassCupstestppdAndOpenInLibcups) {
    test::TempHome home; // no icon files of a real home
    test::TempDir out;
    for (const Golden& g : goldens()) {
        const std::string text = PPDGenerator::ppd(g.printer, g.icon);
        EXPECT_TRUE(helper::isAcceptedPPD(text)) << g.file;
        // The golden holds these encoded bytes, not the text they are made from.
        const std::string bytes = helper::ppdFileBytes(text);
        const auto written = out.path() / g.file;
        ASSERT_TRUE(files::atomicWrite(written, bytes));
        const auto golden = std::filesystem::path(TEST_SOURCE_DIR) / "goldens" / g.file;
        // With this variable set, the golden is overwritten before the comparison, so that
        // comparison passes whatever changed. Check the changed goldens by eye before keeping
        // them.
        if (std::getenv("BREVANTO_WRITE_GOLDENS")) {
            ASSERT_TRUE(files::atomicWrite(golden, bytes));
        }
        EXPECT_EQ(bytes, readFile(golden)) << g.file << " differs from its golden; written to " << written;

        process::RunOptions options;
        options.mergeErrorIntoOutput = true;
        auto checked = process::run({"cupstestppd", written.string()}, options);
        ASSERT_TRUE(checked);
        EXPECT_EQ(checked->exitCode, 0) << g.file << ":\n" << checked->output;

        ppd_file_t* ppd = ppdOpenFile(written.c_str());
        ASSERT_NE(ppd, nullptr) << g.file;
        const auto entries = PPDGenerator::sizeEntries(g.printer);
        // The sizes, and "Custom" of the variable paper size.
        EXPECT_EQ(ppd->num_sizes, static_cast<int>(entries.size()) + 1) << g.file;
        for (const auto& e : entries) {
            ppd_size_t* s = ppdPageSize(ppd, e.key.c_str());
            ASSERT_NE(s, nullptr) << g.file << " " << e.key;
            // The entries are whole numbers of points, which a float holds exactly, so comparing
            // for equality works.
            EXPECT_EQ(s->width, static_cast<float>(e.w)) << e.key;
            EXPECT_EQ(s->length, static_cast<float>(e.h)) << e.key;
        }
        ppd_option_t* pageSize = ppdFindOption(ppd, "PageSize");
        ASSERT_NE(pageSize, nullptr);
        // The first entry is the default paper size, for example w176h82 in sizes.ppd and w288h432
        // where no sizes are set.
        EXPECT_EQ(std::string(pageSize->defchoice), entries.front().key) << g.file;
        ppdClose(ppd);
    }
}
