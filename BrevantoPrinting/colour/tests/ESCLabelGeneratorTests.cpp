/*
 * Checks the jobs that ESCLabelGenerator builds, mostly by reading them back as text. Equal
 * neighbouring pages form a run: its PNG is uploaded once, label formats print it in batches that
 * follow the cutter, and the image is deleted again. Early tests use pages of three bytes in place
 * of a PNG, which works because page bytes are sent without being decoded. Later ones use real
 * images, and show that one-bit pages become grey PNGs and then take the same path as colour
 * pages.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <functional>

#include "BrevantoPrinting/colour/ESCLabelGenerator.h"
#include "BrevantoPrinting/factory/GeneratorFactory.h"
#include "platform/graphics/Image.h"
#include "platform/graphics/Png.h"
#include "platform/process/Process.h"
#include "platform/testing/TempHome.h"

using namespace brevanto;
using namespace brevanto::printing;

namespace {

// Built from the iterators and not from a C string, so zero bytes inside an image or a colour list
// are kept and positions in the text equal positions in the job.
std::string text(const Bytes& b) { return std::string(b.begin(), b.end()); }

// Pages whose "PNG" is a short tag: the generator sends page bytes as they are.
ColourImage fakePage(char tag, std::int64_t w = 1200, std::int64_t h = 900) {
    // The bytes depend only on the tag, so two pages with the same tag and size count as the same
    // page. Each has a length of 3, which the upload header repeats.
    return ColourImage{w, h, {std::uint8_t(tag), std::uint8_t(tag), std::uint8_t(tag)}};
}

// The starting point for the tests: 300 dpi, gap sensing and tear-off, which shows as the letter T
// in a batch. Each call returns a new object, so a test may change its own copy.
PrinterOptions options() {
    PrinterOptions o;
    o.language = "ESC/Label";
    o.make = "Epson";
    o.model = "CW-C6000Ae";
    o.resolution = {300};
    o.edgeSensing = "Gap";
    o.operationMode = "Tear";
    return o;
}

PrinterOptions cutter(const std::string& mode, std::int64_t interval) {
    PrinterOptions o = options();
    o.operationMode = "Cutter";
    o.cutterMode = mode;
    o.cutterInterval = interval;
    return o;
}

// Each label format of a job as its copy count and operation-mode letter
// ("2C"), in order.
std::vector<std::string> batches(const std::string& job) {
    std::vector<std::string> out;
    // The newline on either side of ^XA is what marks a label format. The delete commands also
    // begin with ^XA, but their next command follows on the same line, so they are not taken for
    // batches.
    for (std::size_t at = job.find("\n^XA\n"); at != std::string::npos; at = job.find("\n^XA\n", at + 1)) {
        const std::size_t end = job.find("^XZ\n", at);
        const std::string format = job.substr(at, end - at);
        const std::size_t mode = format.find("^S(CMP,M,");
        const std::size_t pq = format.find("^PQ");
        // Joins the digits between ^PQ and the end of its line with the letter after the
        // operation-mode command, whose text is nine characters long. "^S(CMP,M,C" and "^PQ2" give
        // "2C"; a dash shows that no mode was sent. Each format must contain ^PQ.
        out.push_back(format.substr(pq + 3, format.find('\n', pq) - pq - 3) +
                      (mode == std::string::npos ? "-" : format.substr(mode + 9, 1)));
    }
    return out;
}

std::size_t count(const std::string& s, const std::string& what) {
    std::size_t n = 0;
    // Moves on by one character after a match, so overlapping matches would be counted too.
    for (std::size_t at = s.find(what); at != std::string::npos; at = s.find(what, at + 1)) ++n;
    return n;
}

// A colourful page with a transparent corner, as the rasteriser makes them.
graphics::Image colourPage(int w, int h) {
    graphics::Image img = graphics::Image::make(w, h, graphics::PixelFormat::BGRA8Premultiplied, 255);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            std::uint8_t* p = img.row(y) + x * 4;
            p[0] = static_cast<std::uint8_t>(x * 255 / w);
            p[1] = static_cast<std::uint8_t>(y * 255 / h);
            p[2] = static_cast<std::uint8_t>((x / 10 + y / 10) % 2 ? 200 : 30);
            // Clears the colour together with the alpha, because a premultiplied pixel cannot have
            // a colour above its alpha. Anything else in this corner might not come back unchanged
            // from the PNG.
            if (x < 8 && y < 8) p[0] = p[1] = p[2] = p[3] = 0;
        }
    return img;
}

} // namespace

TEST(ESCLabelGenerator, LabelFormatAsDocumented) {
    // The whole format is compared, so the order of the commands is fixed as well. Of the
    // arguments, 2 is the copy count in ^PQ2, and true makes this batch end with a cut, the C in
    // the mode command. The single resolution value serves both directions.
    PrinterOptions o = cutter("AfterJob", 1);
    EXPECT_EQ(ESCLabelGenerator().labelFormat(1200, 900, 2, true, o),
              "\n^XA\n^S(CLR,R,300\n^S(CLR,P,300\n^S(CLM,F,DL\n^S(CLM,D,W\n^S(CLS,P,1200\n^S(CLS,L,900\n"
              "^S(CMP,M,C\n^PON\n^PMN\n^FO0,0^IMR:BPLABEL.PNG^FS\n^PQ2\n^XZ\n");
}

TEST(ESCLabelGenerator, JobLayoutUploadsEachRunOnce) {
    const ESCLabelGenerator g;
    const PrinterOptions o = options();
    // Sent before and after each run, so a job starts without an old image and leaves none behind.
    // Between two runs it therefore appears twice.
    const std::string del = "^XA^IDR:BPLABEL.PNG^FS^XZ\n";
    auto upload = [](char tag) { return std::string("~DYR:BPLABEL.PNG,B,P,3,,") + std::string(3, tag); };
    // Only neighbours are joined. The last A is uploaded again although it equals the first,
    // because the image was deleted after its run and B was stored under the same name since.
    auto job = g.generateColour({fakePage('A'), fakePage('A'), fakePage('B'), fakePage('A')}, o);
    ASSERT_TRUE(job);
    // The format begins with a newline of its own, which follows the last image byte directly.
    EXPECT_EQ(text(*job), del + upload('A') + g.labelFormat(1200, 900, 2, false, o) + del + del + upload('B') +
                              g.labelFormat(1200, 900, 1, false, o) + del + del + upload('A') +
                              g.labelFormat(1200, 900, 1, false, o) + del);

    auto three = g.generateColour({fakePage('A'), fakePage('A'), fakePage('A')}, o);
    ASSERT_TRUE(three);
    EXPECT_EQ(count(text(*three), "~DYR:"), 1u);
    EXPECT_EQ(batches(text(*three)), (std::vector<std::string>{"3T"}));
    // Same bytes but another size is another page.
    auto sizes = g.generateColour({fakePage('A'), fakePage('A', 1200, 901)}, o);
    EXPECT_EQ(count(text(*sizes), "~DYR:"), 2u);

    auto empty = g.generateColour({}, o);
    ASSERT_TRUE(empty);
    // No pages is not an error: the job succeeds and has no bytes, not even a delete command.
    EXPECT_TRUE(empty->empty());
}

// With EveryNLabels the count runs across different pages and is not restarted by a new image. For
// AABB cut every 3, the two A pages are printed without a cut, the first B is the third label and
// is cut, and the last B is cut because the job ends. AfterJob ignores the interval and cuts only
// the last label, so AABA gives 2T, 1T, 1C. An interval of 0 acts like 1.
TEST(ESCLabelGenerator, CutterBatches) {
    using V = std::vector<std::string>;
    struct Case { const char* what; std::string pages; PrinterOptions options; V batches; };
    const Case cases[] = {
        {"5 pages, every 2", "AAAAA", cutter("EveryNLabels", 2), {"2C", "2C", "1C"}},
        {"4 pages, every 3", "AAAA", cutter("EveryNLabels", 3), {"3C", "1C"}},
        {"A×2 B×2, every 3", "AABB", cutter("EveryNLabels", 3), {"2T", "1C", "1C"}},
        {"after the job", "AABA", cutter("AfterJob", 5), {"2T", "1T", "1C"}},
        {"interval 1", "AAA", cutter("EveryNLabels", 1), {"1C", "1C", "1C"}},
        {"interval 0", "AA", cutter("EveryNLabels", 0), {"1C", "1C"}},
        {"no cutter", "AAB", options(), {"2T", "1T"}},
    };
    for (const Case& c : cases) {
        std::vector<ColourImage> pages;
        // One character of the case is one page, so equal letters side by side become one run.
        for (char tag : c.pages) pages.push_back(fakePage(tag));
        auto job = ESCLabelGenerator().generateColour(pages, c.options);
        ASSERT_TRUE(job);
        EXPECT_EQ(batches(text(*job)), c.batches) << c.what;
    }
}

TEST(ESCLabelGenerator, SpotColoursTravelWithTheJob) {
    // Contains a zero byte, 0xFF and a newline, so the list survives only if it is sent by its
    // length of 6 and not treated as text.
    const Bytes list = {'U', 'C', 'L', 0, 0xFF, '\n'};
    const ESCLabelGenerator g(true, ColourQuality{}, list);
    auto job = g.generateColour({fakePage('A'), fakePage('B')}, options());
    ASSERT_TRUE(job);
    const std::string t = text(*job);
    const std::string head = std::string("~DYR:BPSPOT.UCL,B,UCL,6,0,") + std::string(list.begin(), list.end()) + "\n";
    // The list must come before the pages, since each format refers to it by name.
    EXPECT_EQ(t.substr(0, head.size()), head);
    // Both formats select the list, straight after their opening line. Loading it once is not
    // enough on its own.
    EXPECT_EQ(count(t, "\n^XA\n^S(CPC,I,R:BPSPOT.UCL\n"), 2u);
    const std::string tail = "^XA^S(CPC,I^XZ\n^XA^IDR:BPSPOT.UCL^FS^XZ\n";
    // The tail ends the job: first the list is deselected, then its file is deleted.
    EXPECT_EQ(t.substr(t.size() - tail.size()), tail);

    // Without pages the list is still loaded and cleared.
    auto none = g.generateColour({}, options());
    EXPECT_EQ(text(*none), head + tail);

    // An empty list is no list.
    for (const auto& spots : {std::optional<Bytes>(Bytes{}), std::optional<Bytes>()}) {
        // An empty list must behave like none at all, so neither its upload nor its clean-up may
        // leave a trace in the job.
        auto plain = ESCLabelGenerator(true, ColourQuality{}, spots).generateColour({fakePage('A')}, options());
        EXPECT_EQ(text(*plain).find("BPSPOT"), std::string::npos);
    }
}

TEST(ESCLabelGenerator, SettingsInTheFormat) {
    // These settings are shared by the cases below. Correction V matters most: it is sent when the
    // printer corrects the colours and replaced by D when they were matched beforehand.
    ColourQuality quality;
    quality.mediaType = "M1";
    quality.correction = "V";
    quality.speed = "300";
    struct Case {
        const char* what;
        bool printerCorrection;
        std::function<void(PrinterOptions&)> set;
        // Parts of the format that must occur and parts that must not. A part made of several
        // commands also checks that they follow each other directly and in that order.
        std::vector<std::string> present, absent;
    };
    // Only the first resolution value counts, so {600, 300} sends 600 twice. Relying on the
    // printer's own settings removes all ^S commands, with one exception: colours matched
    // beforehand still send ^S(CPC,C,D, or the printer would correct them a second time. Offsets
    // below zero become zero, and "flipped" in lower case prints upright.
    const Case cases[] = {
        {"203 dpi sends no resolution", true, [](PrinterOptions& o) { o.resolution = {203}; }, {}, {"^S(CLR"}},
        {"no resolution", true, [](PrinterOptions& o) { o.resolution = {}; }, {}, {"^S(CLR"}},
        {"600 dpi", true, [](PrinterOptions& o) { o.resolution = {600, 300}; }, {"^S(CLR,R,600\n^S(CLR,P,600\n"}, {}},
        {"continuous", true, [](PrinterOptions& o) { o.edgeSensing = "Continuous"; },
         {"^S(CLM,F,CL\n^S(CLM,D,N\n"}, {}},
        {"black mark", true, [](PrinterOptions& o) { o.edgeSensing = "BlackMark"; }, {"^S(CLM,F,DL\n^S(CLM,D,M\n"}, {}},
        {"peel", true, [](PrinterOptions& o) { o.operationMode = "PeelOff"; }, {"^S(CMP,M,P\n"}, {}},
        {"rewind", true, [](PrinterOptions& o) { o.operationMode = "Rewind"; }, {"^S(CMP,M,R\n"}, {}},
        {"applicator", true, [](PrinterOptions& o) { o.operationMode = "Applicator"; }, {"^S(CMP,M,A\n"}, {}},
        {"printer's correction with quality", true, [](PrinterOptions&) {},
         {"^S(CMP,M,T\n^S(CLM,T,M1\n^S(CPC,C,V\n^S(CPC,R,0\n^S(CPC,A,0\n^S(CPC,O,0\n^S(CMP,S,12\n^PON\n"}, {}},
        {"host-matched colours", false, [](PrinterOptions&) {}, {"^S(CLM,T,M1\n^S(CPC,C,D\n^S(CMP,S,12\n"},
         {"^S(CPC,C,V", "^S(CPC,R"}},
        {"printer settings, printer's correction", true, [](PrinterOptions& o) { o.usePrinterSettings = true; }, {},
         {"^S("}},
        {"printer settings, host-matched colours", false, [](PrinterOptions& o) { o.usePrinterSettings = true; },
         {"\n^XA\n^S(CPC,C,D\n^PON\n"}, {"^S(CLS", "^S(CLM"}},
        {"flipped and mirrored", true, [](PrinterOptions& o) { o.orientation = "Flipped"; o.mirror = true; },
         {"^POI\n^PMY\n"}, {}},
        {"flipped in lower case", true, [](PrinterOptions& o) { o.orientation = "flipped"; }, {"^PON\n"}, {}},
        {"offsets", true, [](PrinterOptions& o) { o.offsetX = 5; o.offsetY = 7; }, {"^FO5,7^IMR:"}, {}},
        {"negative offsets", true, [](PrinterOptions& o) { o.offsetX = -5; o.offsetY = -1; }, {"^FO0,0^IMR:"}, {}},
    };
    for (const Case& c : cases) {
        PrinterOptions o = options();
        c.set(o);
        // One copy without a cut, so the mode letter comes from the options of the case alone.
        const std::string f = ESCLabelGenerator(c.printerCorrection, quality, std::nullopt).labelFormat(10, 20, 1, false, o);
        for (const auto& p : c.present) EXPECT_NE(f.find(p), std::string::npos) << c.what << ": " << f;
        for (const auto& a : c.absent) EXPECT_EQ(f.find(a), std::string::npos) << c.what << ": " << f;
    }
}

// Takes the image back out of a finished job and compares it at three levels: the bytes of the
// page, the decoded pixels, and the opinion of the separate pngcheck tool.
TEST(ESCLabelGenerator, UploadedPNGIsThePage) {
    test::TempDir dir;
    const graphics::Image page = colourPage(300, 200);
    auto colour = ColourImage::fromImage(page);
    ASSERT_TRUE(colour);
    auto job = ESCLabelGenerator().generateColour({*colour}, options());
    auto again = ESCLabelGenerator().generateColour({*ColourImage::fromImage(page)}, options());
    ASSERT_TRUE(job && again);
    EXPECT_EQ(*job, *again); // the same page always gives the same bytes

    const std::string t = text(*job);
    const std::string marker = "~DYR:BPLABEL.PNG,B,P,";
    const std::size_t at = t.find(marker) + marker.size();
    const std::size_t comma = t.find(",,", at);
    // The length is the number between the marker and the double comma; the image starts right
    // after that, at comma + 2.
    const std::size_t size = std::stoul(t.substr(at, comma - at));
    // Cut from the job's bytes with positions found in the text, which works because both have the
    // same length and order.
    const Bytes png(job->begin() + static_cast<std::ptrdiff_t>(comma + 2),
                    job->begin() + static_cast<std::ptrdiff_t>(comma + 2 + size));
    EXPECT_EQ(png, colour->png);
    // The seven characters after the image are the start of the label format, so the announced
    // length matches the bytes sent.
    EXPECT_EQ(t.substr(comma + 2 + size, 7), "\n^XA\n^S");
    auto decoded = graphics::decodePNG(png);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(*decoded, page);

    const auto file = dir.path() / "label.png";
    // The temporary stream closes at the end of this statement, which writes out the file before
    // pngcheck opens it.
    std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(png.data()),
                                                static_cast<std::streamsize>(png.size()));
    auto check = process::run({"pngcheck", "-v", file.string()});
    ASSERT_TRUE(check);
    EXPECT_TRUE(check->succeeded()) << check->output;
    // A PNG can carry its time of writing in a tIME chunk. That would make two jobs of the same
    // page differ.
    EXPECT_EQ(check->output.find("tIME"), std::string::npos) << check->output;
}

// Ties the one-bit path to the colour path and the runs to the pages they expand to, so that the
// cutter and upload rules tested above hold for these as well.
TEST(ESCLabelGenerator, OneBitPagesBecomeGreyPNGPages) {
    PrintImage page = PrintImage::blank(10, 2);
    // The first and the last dot of the page, at index 0 and at 1 * 10 + 9 = 19 of the pixels.
    // Together they reveal swapped axes or a wrong row length.
    page.setDot(0, 0);
    page.setDot(9, 1);
    PrinterOptions o = options();
    auto normal = ESCLabelGenerator::monoPage(page, o);
    // Inversion is applied while the PNG is made, not by a printer command, so the two results
    // hold opposite pixels.
    o.invert = true;
    auto inverted = ESCLabelGenerator::monoPage(page, o);
    ASSERT_TRUE(normal && inverted);
    EXPECT_EQ(normal->width, 10);
    EXPECT_EQ(normal->height, 2);
    auto grey = graphics::decodePNG(normal->png);
    auto negative = graphics::decodePNG(inverted->png);
    ASSERT_TRUE(grey && negative);
    ASSERT_EQ(grey->format, graphics::PixelFormat::Grey8);
    std::vector<std::uint8_t> expected(20, 255);
    expected[0] = expected[19] = 0;
    EXPECT_EQ(grey->pixels, expected);
    for (auto& v : expected) v = static_cast<std::uint8_t>(255 - v);
    EXPECT_EQ(negative->pixels, expected);

    // The one-bit path is the colour path on those pages.
    const ESCLabelGenerator g;
    auto mono = g.generate({page, page}, options());
    auto colour = g.generateColour({*normal, *normal}, options());
    ASSERT_TRUE(mono && colour);
    EXPECT_EQ(*mono, *colour);

    // A bitmap one byte short fails, naming the page.
    PrintImage shortPage = page;
    shortPage.bitmap.pop_back();
    EXPECT_FALSE(ESCLabelGenerator::monoPage(shortPage, o));
    auto failed = g.generate({page, shortPage}, options());
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().code, GeneratorErrorCode::imageEncodingFailed);
    // Pages are counted from 1 in the message, and the good page before the bad one does not
    // produce a partial job.
    EXPECT_EQ(failed.error().message, "Page 2 could not be turned into an image for the printer.");
    // Runs: the same job as their pages, each run's page encoded and sent once.
    PrintImage other = PrintImage::blank(10, 2);
    other.setDot(4, 1);
    // Cutting every 2 labels splits the runs as follows: two copies of the first page are cut, its
    // third is printed without a cut, the other page completes that pair and is cut, and the last
    // two are cut together.
    const std::vector<PrintRun> runs = {{page, 3}, {other, 1}, {page, 2}};
    EXPECT_TRUE(g.printsRuns());
    auto fromRuns = g.generateRuns(runs, cutter("EveryNLabels", 2));
    auto fromPages = g.generate(PrintRun::expanded(runs), cutter("EveryNLabels", 2));
    ASSERT_TRUE(fromRuns && fromPages);
    EXPECT_EQ(*fromRuns, *fromPages);
    EXPECT_EQ(batches(text(*fromRuns)), (std::vector<std::string>{"2C", "1T", "1C", "2C"}));
    // A thousand copies still need one upload and one format; without a cutter the copy count is
    // not split.
    auto many = g.generateRuns({{page, 1000}}, options());
    ASSERT_TRUE(many);
    EXPECT_EQ(count(text(*many), "~DYR:"), 1u);
    EXPECT_EQ(batches(text(*many)), (std::vector<std::string>{"1000T"}));
    // Pages that differ only past their last dot give one PNG and one upload.
    PrintImage stray = page;
    // Sets the lowest bit of the first row's second byte. The row has only ten dots, so this bit
    // lies in the padding and must not change the image.
    stray.bitmap[1] |= 0x01;
    auto merged = g.generateRuns({{page, 1}, {stray, 1}}, options());
    EXPECT_EQ(batches(text(*merged)), (std::vector<std::string>{"2T"}));
    auto badRun = g.generateRuns({{page, 3}, {shortPage, 1}}, options());
    ASSERT_FALSE(badRun);
    // The number counts printed pages and not runs: after three copies of the first page, the
    // failing one is page 4.
    EXPECT_EQ(badRun.error().message, "Page 4 could not be turned into an image for the printer.");

    // Sizes beyond what can be held are refused before anything is allocated.
    PrintImage huge;
    // The product of these sides, 2 to the power of 80, does not fit in 64 bits, so the size has
    // to be checked without simply multiplying it out.
    huge.width = std::int64_t(1) << 40;
    huge.height = std::int64_t(1) << 40;
    EXPECT_FALSE(ESCLabelGenerator::monoPage(huge, o));
    // A page without any width is refused as well, even though its bitmap is not too short.
    EXPECT_FALSE(ESCLabelGenerator::monoPage(PrintImage::blank(0, 5), o));
}

TEST(ESCLabelGenerator, FactoryRow) {
    // The name is matched without regard to case and with or without the slash, but a space in its
    // place is not accepted, as the last check shows.
    for (const char* name : {"ESC/Label", "esc/label", "ESCLABEL"}) {
        auto g = makeGenerator(name);
        // The pointer belongs to g and is valid only while g lives. A result of another type gives
        // null, which the next line turns into a clear failure.
        auto* esc = dynamic_cast<ESCLabelGenerator*>(g.get());
        ASSERT_NE(esc, nullptr) << name;
        EXPECT_TRUE(esc->printerCorrection());
        EXPECT_EQ(esc->quality(), ColourQuality{});
        EXPECT_FALSE(esc->spotColours());
        // Asking for the colour interface must lead to this same object, not to a second generator
        // with settings of its own.
        EXPECT_EQ(asColourGenerator(*g), esc);
    }
    // Null comes out whether the factory gives no generator or one of another kind, so the test
    // leaves that choice open.
    EXPECT_EQ(dynamic_cast<ESCLabelGenerator*>(makeGenerator("ESC Label").get()), nullptr);
}
