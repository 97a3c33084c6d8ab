/*
 * Follows a job from its document or raw label program to the bytes a printer gets. Language
 * detection is tested first by itself; then a default PDFPrintPipeline converts whole jobs,
 * passing a program on unchanged, drawing it through an interpreter or rasterising the PDF.
 * Recording generators keep the pages they are given, so a test can count dots in them, while real
 * ZPL generators serve the tests of output bytes and memory. The server log belongs to the whole
 * process, so a LogWatch has to be made before the call whose lines it is to catch.
 */
#include <gtest/gtest.h>

#include <malloc.h>

#include <algorithm>
#include <cstdlib>
#include <span>
#include <stdexcept>

#include "BrevantoPrintServer/conversion/PDFKitRasterizer.h"
#include "BrevantoPrintServer/conversion/JobDocument.h"
#include "BrevantoPrintServer/conversion/PDFPrintPipeline.h"
#include "BrevantoPrintServer/conversion/RawLabel.h"
#include "BrevantoPrintServer/conversion/RawLanguage.h"
#include "BrevantoPrintServer/conversion/tests/LabelReading.h"
#include "BrevantoPrintServer/history/ServerLog.h"
#include "BrevantoPrinting/core/PackedBitmapProcessor.h"
#include "BrevantoPrinting/factory/GeneratorFactory.h"
#include "BrevantoPrinting/generators/ZPLGenerator.h"
#include "platform/files/Files.h"
#include "platform/pdf/PDFDocument.h"
#include "platform/pdf/tests/PDFFixtures.h"
#include "platform/pdf/tests/ReleaseLibraryCaches.h"
#include "platform/testing/TempHome.h"

namespace brevanto::server {
namespace {

using graphics::Image;
using printing::PrintImage;
namespace fx = pdf::fixtures;

using fx::asBytes;
std::string text(const Bytes& b) { return std::string(b.begin(), b.end()); }

// Reads what the server log gained since it was created.
class LogWatch {
public:
    // Remembers the log's length in bytes, so lines that earlier tests wrote to the same file
    // don't count.
    LogWatch() { start_ = current().size(); }
    std::string added() const {
        std::string all = current();
        // A log that is now shorter than at the start gives an empty string; substr past the end
        // would throw.
        return all.size() > start_ ? all.substr(start_) : std::string();
    }

private:
    static std::string current() {
        // Without the flush, entries not yet written out would be absent from the file. A log that
        // can't be read counts as empty.
        ServerLog::shared().flush();
        return files::readFile(ServerLog::shared().filePath()).value_or("");
    }
    std::size_t start_ = 0;
};

// Records the pages and options a conversion hands to its generator.
class RecordingGenerator : public printing::PrinterGenerator {
public:
    // generate is const in the interface, so what it records has to be mutable. A second call
    // replaces pages and options and raises calls.
    mutable std::vector<PrintImage> pages;
    mutable printing::PrinterOptions options;
    mutable int calls = 0;
    printing::GeneratorResult generate(const std::vector<PrintImage>& p,
                                       const printing::PrinterOptions& o) const override {
        pages = p;
        options = o;
        ++calls;
        // A fixed answer tells the generator's output from a program passed through: a test that
        // reads "OK" knows the pages went this way.
        return Bytes{'O', 'K'};
    }
};

// Serves both ways into a generator. monoCalls shows whether the pipeline took the black-and-white
// one, whose result is empty, while the colour one answers "C".
class RecordingColourGenerator : public printing::ColourPrinterGenerator {
public:
    mutable std::vector<printing::ColourImage> pages;
    mutable int monoCalls = 0;
    printing::GeneratorResult generate(const std::vector<PrintImage>&, const printing::PrinterOptions&) const override {
        ++monoCalls;
        return Bytes{};
    }
    printing::GeneratorResult generateColour(const std::vector<printing::ColourImage>& p,
                                             const printing::PrinterOptions&) const override {
        pages = p;
        return Bytes{'C'};
    }
};

// Sets only the two settings given here; the others keep the defaults of PrinterConfig. The
// resolution list is horizontal, then vertical.
model::PrinterConfig printer(std::string language = "ZPL", std::vector<std::int64_t> resolution = {203, 203}) {
    model::PrinterConfig p;
    p.language = std::move(language);
    p.resolution = std::move(resolution);
    return p;
}

// zplProgram below is these lines joined by newlines with none at the end, the form detection
// gives back. Change the two together.
const std::vector<std::string> zplLines = {"^XA", "^FO50,50^A0N,40,40^FDHello^FS", "^FO50,120^BCN,80^FD12345^FS",
                                           "^XZ"};
const std::string zplProgram = "^XA\n^FO50,50^A0N,40,40^FDHello^FS\n^FO50,120^BCN,80^FD12345^FS\n^XZ";

// The cases mark out the rules. ZPL needs ^XA and a later ^XZ, in either letter case, and a
// setting such as ~SD20 may come before. TSPL needs a SIZE with measures and a PRINT with a
// number, not necessarily SIZE first. EPL needs a first line that is a capital N alone and a line
// such as P1. Plain words after a command's name, as in "SIZE CHART" or "P1 is the ward", make the
// text an ordinary document.
TEST(DetectRawLanguage, RecognisesProgramsInRealPDFs) {
    struct Case { std::vector<std::string> lines; std::optional<std::string> language; };
    const std::vector<Case> cases = {
        {zplLines, "ZPL"},
        {{"^xa^fo10,10^fdlower^fs^xz"}, "ZPL"},
        {{"~SD20", "^XA^FDx^FS", "^XZ"}, "ZPL"},
        {{"~JA only a tilde command"}, std::nullopt},
        {{"SIZE 100 mm, 150 mm", "CLS", "TEXT 10,10,\"3\",0,1,1,\"Hi\"", "PRINT 1"}, "TSPL"},
        {{"SIZE 4,6", "CLS", "TEXT 10,10,\"3\",0,1,1,\"Hello\""}, std::nullopt},
        {{"GAP 3 mm,0", "DIRECTION 1", "SIZE 800 dot,400 dot", "BITMAP 0,0,2,2,0,ffff", "PRINT 1,1"}, "TSPL"},
        {{"DIRECTION 1", "BITMAP 0,0,2,2,0,ffff"}, std::nullopt}, // no label size: nothing to print on
        {{"N", "A50,50,0,3,1,1,N,\"Hello\"", "P1"}, "EPL"},
        {{"N", "q812", "GW10,10,1,1,x", "P1,1"}, "EPL"},
        {{"N", "GW10,10,1,1,x"}, std::nullopt}, // never printed
        {{"n", "A50,50,0,3,1,1,N,\"Hello\"", "P1"}, std::nullopt},
        {{"Invoice 2024-118", "Thank you for your order."}, std::nullopt},
        // Ordinary documents whose first words look like commands.
        {{"Size: M", "Cotton 100%", "Printed in Portugal"}, std::nullopt},
        {{"Size 4 of the kit", "Print this page"}, std::nullopt},
        {{"SIZE CHART", "Waist 70 cm", "Printed on recycled paper"}, std::nullopt},
        {{"Set of 6 glasses", "Printed in China"}, std::nullopt},
        {{"Gap year programme 2025", "Print and sign below"}, std::nullopt},
        {{"Directions: take the second exit", "Printed by the tourist office"}, std::nullopt},
        {{"CLS 300 service manual", "Printed 2024"}, std::nullopt},
        {{"^XA is how a label starts", "Printed manual"}, std::nullopt},
        {{"^XZ ends a label, ^XA opens one"}, std::nullopt},
        {{"N", "Please call P1 at the desk"}, std::nullopt},
        {{"N", "P1 is the ward"}, std::nullopt},
    };
    for (const auto& c : cases) {
        auto pdf = fx::textPDF(c.lines);
        auto found = detectRawLanguage(asBytes(pdf));
        EXPECT_EQ(found.language, c.language) << c.lines[0];
    }
    auto found = detectRawLanguage(asBytes(fx::textPDF(zplLines)));
    EXPECT_EQ(found.text, zplProgram);
}

// Programs and documents over several pages: read page by page, the result
// is the one the whole text gives, including where the first page has no
// text, where a program starts on the first page and ends on a later one,
// and where only a later page holds a program.
TEST(DetectRawLanguage, SeveralPagesGiveWhatTheWholeTextGives) {
    using Pages = std::vector<std::vector<std::string>>;
    struct Case { Pages pages; std::optional<std::string> language; };
    // Empty pages ahead of a program are passed over, but a first page of other words settles the
    // matter: "Delivery note, page 1" before a complete ZPL page is a document. "N 4711" is no
    // opening for EPL either, since N doesn't stand alone on its line.
    const std::vector<Case> cases = {
        {{{"^XA", "^FO50,50^FDone^FS"}, {"^FO50,90^FDtwo^FS", "^XZ"}}, "ZPL"},
        {{{}, {}, zplLines}, "ZPL"},
        {{{"SIZE 4,6", "CLS"}, {"TEXT 10,10,\"3\",0,1,1,\"Hi\"", "PRINT 1"}}, "TSPL"},
        {{{"N"}, {"A50,50,0,3,1,1,N,\"Hi\"", "P1"}}, "EPL"},
        {{{"Delivery note, page 1"}, zplLines}, std::nullopt},
        {{{"Set"}, {"SIZE 4,6", "PRINT 1"}}, std::nullopt},
        {{{"N 4711"}, {"GW", "P1"}}, std::nullopt},
        {{{"Invoice"}, {}, {"^XA^FDx^FS^XZ"}}, std::nullopt},
    };
    for (const auto& c : cases) {
        std::vector<fx::PageSpec> specs;
        // An empty list draws nothing, which gives a page without text. The lambda holds its own
        // copy of the lines, so the page description doesn't depend on the loop variable.
        for (const auto& lines : c.pages)
            specs.push_back({288, 432, [lines](cairo_t* cr, int) { if (!lines.empty()) fx::drawLines(cr, lines); }});
        const std::string pdf = fx::makePDF(specs);
        auto doc = pdf::Document::open(pdf);
        ASSERT_TRUE(doc);
        const auto whole = detectRawLanguageInText(doc->text());
        const auto found = detectRawLanguage(asBytes(pdf));
        EXPECT_EQ(found.language, c.language) << c.pages.front().size();
        EXPECT_EQ(found.language, whole.language);
        if (found.language) {
            EXPECT_EQ(found.text, whole.text);
        }
    }
}

// Within a scope the scope's document is opened once and its text read once:
// its bytes blanked behind its back (which the scope's owner must not do)
// still give the first answer, while another document, even with the same
// bytes elsewhere, is opened and read anew, and so is the document after the
// scope.
TEST(DetectRawLanguage, AJobDocumentScopeOpensAndReadsItsDocumentOnce) {
    std::string zpl = fx::textPDF(zplLines);
    const std::string plain = fx::textPDF({"Dear customer,", "your parcel is on its way."});
    // The same bytes at another address, which is how the test tells a match by memory range from
    // one by content.
    const std::string kept = zpl;
    {
        const JobDocumentScope scope(asBytes(zpl));
        const OpenedDocument first(asBytes(zpl));
        ASSERT_TRUE(first);
        EXPECT_EQ(first->pageCount(), 1);
        // Equal addresses mean the very same opened document, not a second one with equal content.
        // first is still alive here, so a new document can't have landed on its address.
        EXPECT_EQ(&*OpenedDocument(asBytes(zpl)), &*first);
        EXPECT_NE(&*OpenedDocument(asBytes(kept)), &*first);
        EXPECT_EQ(detectRawLanguage(asBytes(zpl)).language, "ZPL");
        // Overwrites the bytes in place, so address and length stay the scope's. Whatever still
        // answers ZPL for this range comes from what was kept, as the bytes are now blanks.
        std::fill(zpl.begin(), zpl.end(), ' ');
        EXPECT_EQ(detectRawLanguage(asBytes(zpl)).language, "ZPL");
        EXPECT_EQ(detectRawLanguage(asBytes(zpl)).text, zplProgram);
        EXPECT_TRUE(OpenedDocument(asBytes(zpl)));
        // One byte further on is another range than the scope's, so it is opened from the bytes
        // themselves, and blanks are no PDF.
        EXPECT_FALSE(OpenedDocument(asBytes(zpl).subspan(1)));
        EXPECT_EQ(detectRawLanguage(asBytes(kept)).language, "ZPL");
        EXPECT_EQ(detectRawLanguage(asBytes(plain)).language, std::nullopt);
        {
            // Scopes nest: with an inner scope for the letter in place, the outer scope's document
            // still gives its kept answer.
            const JobDocumentScope inner(asBytes(plain));
            EXPECT_EQ(detectRawLanguage(asBytes(zpl)).language, "ZPL");
            EXPECT_EQ(detectRawLanguage(asBytes(plain)).language, std::nullopt);
        }
    }
    EXPECT_EQ(detectRawLanguage(asBytes(zpl)).language, std::nullopt);
    EXPECT_FALSE(OpenedDocument(asBytes(zpl)));
}

TEST(DetectRawLanguage, NothingFromNonPDFsOrPagesWithoutText) {
    // The ZPL program as bare bytes isn't a PDF, so nothing is found in it here, though the same
    // text on a PDF page is ZPL. The blank page is a PDF, but has no text.
    for (const std::string& doc : {std::string(zplProgram), std::string(), fx::shippingLabelPDF().substr(0, 0),
                                   fx::blankPDF(288, 432)}) {
        auto found = detectRawLanguage(asBytes(doc));
        EXPECT_FALSE(found.language);
        EXPECT_EQ(found.text, "");
    }
}

TEST(DetectRawLanguage, TrimsWhiteSpaceAndNewlinesOnly) {
    // The no-break space and the line separator are white space beyond ASCII and take several
    // bytes in UTF-8, so trimming must treat them as characters, not as single bytes.
    auto found = detectRawLanguageInText(" \r\n\t\u00a0^XA^FDx^FS^XZ \n\u2028");
    EXPECT_EQ(found.language, "ZPL");
    EXPECT_EQ(found.text, "^XA^FDx^FS^XZ");
    // The first line for EPL is trimmed of blanks, not of other text.
    EXPECT_EQ(detectRawLanguageInText("\n\n  N  \nP1").language, "EPL");
    // N has to be the whole line: N1 is something else. Line ends may be CRLF, as the next case
    // shows.
    EXPECT_EQ(detectRawLanguageInText("N1\nP1").language, std::nullopt);
    EXPECT_EQ(detectRawLanguageInText("N\r\nq812\r\nP1").language, "EPL");
    // A SET line may come before SIZE, but SIZE is still required, and SETUP doesn't count as SET.
    EXPECT_EQ(detectRawLanguageInText("SET CUTTER OFF\nSIZE 4,6\nPRINT 1").language, "TSPL");
    EXPECT_EQ(detectRawLanguageInText("SET CUTTER OFF\nPRINT 1").language, std::nullopt);
    EXPECT_EQ(detectRawLanguageInText("SETUP\nSIZE 4,6\nPRINT 1").language, std::nullopt);
    EXPECT_EQ(detectRawLanguageInText(" \n ").text, "");
}

class ConversionTest : public ::testing::Test {
protected:
    PDFPrintPipeline pipeline = PDFPrintPipeline::makeDefault();
};

// Five printers get the same ZPL program. The name ZPL matches in either letter case, while
// ESC/Label takes the program unchanged in this spelling but not as "esc/label", which gets a
// drawn page. The three copies asked for change neither result: the program comes back once, and
// the interpreter hands over one page.
TEST_F(ConversionTest, RawProgramPassesThroughToItsOwnLanguageOrIsInterpreted) {
    const std::string pdf = fx::textPDF(zplLines);
    struct Case { std::string language; bool passThrough; };
    for (auto c : {Case{"ZPL", true}, Case{"zpl", true}, Case{"ESC/Label", true}, Case{"esc/label", false},
                   Case{"TSPL", false}}) {
        RecordingGenerator generator;
        LogWatch log;
        auto out = pipeline.convertForPrinter(asBytes(pdf), generator, printer(c.language), std::nullopt, 3);
        ASSERT_TRUE(out) << c.language;
        const std::string added = log.added();
        if (c.passThrough) {
            EXPECT_EQ(text(*out), zplProgram) << c.language;
            EXPECT_EQ(generator.calls, 0);
            EXPECT_NE(added.find("[Print] raw ZPL pass-through (matches printer language, " +
                                 std::to_string(zplProgram.size()) + " bytes)"),
                      std::string::npos)
                << added;
            continue;
        }
        // One label page whatever the copies: the 4 × 6 inch default at 203 dpi.
        EXPECT_EQ(text(*out), "OK");
        ASSERT_EQ(generator.pages.size(), 1u) << c.language;
        EXPECT_EQ(generator.pages[0].width, 812);
        EXPECT_EQ(generator.pages[0].height, 1218);
        EXPECT_NE(added.find("[Print] converting raw ZPL -> " + c.language + " via interpreter"), std::string::npos)
            << added;
    }
    RecordingGenerator generator;
    auto epl = fx::textPDF({"N", "A50,50,0,3,1,1,N,\"Hello\"", "P1"});
    auto out = pipeline.convertForPrinter(asBytes(epl), generator, printer("epl"), std::nullopt, 1);
    ASSERT_TRUE(out);
    EXPECT_EQ(text(*out), "N\nA50,50,0,3,1,1,N,\"Hello\"\nP1");

}

// A program for a printer of another language that the interpreters cannot
// turn into a label fails the job: sent as it is, a TSPL printer would print
// ZPL as text, or nothing, and the job would count as printed.
struct UndrawableCase {
    std::string language;
    std::string program;
    // Need only occur somewhere in the message; the opening that names both languages is checked
    // apart.
    std::string reason;
};
// Builds a program with as many fields as a case needs. The callers ask for 10001, one more than
// the 10000 the message names, so they sit right at the limit.
std::string manyFields(std::string_view field, int count, std::string_view before, std::string_view after) {
    std::string out(before);
    for (int i = 0; i < count; ++i) out += field;
    return out + std::string(after);
}
// Three ways to fail: a label too large, too many fields, or nothing that can be drawn. 20000 ×
// 20000 is refused although either side is below the 32767 dots a side named in the TSPL case, and
// a program with just a graphic field counts as placing nothing. The list is built on first use
// and then shared.
const std::vector<UndrawableCase>& undrawablePrograms() {
    static const std::vector<UndrawableCase> cases = {
        {"ZPL", "^XA^PW999999999^FO1,1^FDx^FS^XZ", "the label is 999999999 × 1218 dots"},
        {"ZPL", "^XA^PW20000^LL20000^FO1,1^FDx^FS^XZ", "the label is 20000 × 20000 dots"},
        {"ZPL", manyFields("^FO1,1^FDx^FS", 10'001, "^XA", "^XZ"), "or more than 10000 of them"},
        {"ZPL", "^XA^FO10,10^GFA,8,8,1,FFFFFFFFFFFFFFFF^FS^XZ", "places no text, barcode or shape"},
        {"TSPL", "SIZE 99999999 mm,50 mm\nCLS\nTEXT 10,10,\"3\",0,1,1,\"x\"\nPRINT 1",
         "dots, more than the 32767 dots a side"},
        {"TSPL", "SIZE 4,6\nCLS\nPRINT 1", "places no text, barcode or shape"},
        {"EPL", manyFields("A1,1,0,1,1,1,N,\"x\"\n", 10'001, "N\n", "P1"), "or more than 10000 of them"},
        {"EPL", "N\nq812\nGW10,10,1,1,x\nP1", "places no text, barcode or shape"},
    };
    return cases;
}

TEST_F(ConversionTest, ARawProgramThatCannotBeRedrawnForAnotherLanguageFailsAndNothingIsSent) {
    for (const auto& c : undrawablePrograms()) {
        // The target must speak another language, or the program would go through unchanged: TSPL
        // programs go to a ZPL printer, the others to a TSPL one.
        const std::string other = c.language == "TSPL" ? "ZPL" : "TSPL";
        const std::string says = "This " + c.language + " label can't be redrawn for a " + other + " printer: ";

        // A file of a watched folder or the inbox.
        RecordingGenerator fileGenerator;
        auto file = pipeline.convertRawFileForPrinter(c.language, c.program, fileGenerator, printer(other),
                                                      std::nullopt);
        ASSERT_FALSE(file) << c.program.substr(0, 40);
        EXPECT_EQ(fileGenerator.calls, 0);
        EXPECT_TRUE(std::holds_alternative<RawLabelFailure>(file.error().cause));
        const std::string& message = file.error().message;
        EXPECT_TRUE(message.starts_with(says)) << message;
        EXPECT_NE(message.find(c.reason), std::string::npos) << message;

        // The same program typed into a document (the short ones: a page
        // holds a few dozen lines).
        if (c.program.size() < 200) {
            std::vector<std::string> lines;
            for (auto line : splitLabelLines(c.program)) lines.emplace_back(line);
            const std::string pdf = fx::textPDF(lines);
            // Makes sure the PDF is taken for a program. Otherwise it would print as an ordinary
            // page and the failure under test wouldn't be reached.
            ASSERT_EQ(detectRawLanguage(asBytes(pdf)).language, c.language) << c.program;
            RecordingGenerator generator;
            auto out = pipeline.convertForPrinter(asBytes(pdf), generator, printer(other), std::nullopt, 1);
            ASSERT_FALSE(out) << c.program;
            EXPECT_EQ(generator.calls, 0);
            EXPECT_EQ(out.error().message, message);
        }

        // A printer of the program's own language reads it as it is.
        RecordingGenerator own;
        // The 300 dpi source doesn't match the printer's 203, which sends a drawable ZPL file
        // through the interpreter even for a ZPL printer (see ConvertRawFile). These can't be
        // drawn, and then the program goes out unchanged instead of failing.
        auto same = pipeline.convertRawFileForPrinter(c.language, c.program, own, printer(c.language), 300);
        ASSERT_TRUE(same);
        EXPECT_EQ(text(*same), c.program);
    }
}

// The printer speaks TSPL, so a wrong match would send the words out as commands; "OK" shows that
// a page was generated. The second document holds the same words inside a TEXT command of a real
// program and comes back unchanged.
TEST_F(ConversionTest, AnOrdinaryPDFThatBeginsLikeACommandPrintsAsItsPage) {
    const std::string pdf = fx::textPDF({"Size: M", "Cotton 100%", "Printed in Portugal"});
    RecordingGenerator generator;
    auto out = pipeline.convertForPrinter(asBytes(pdf), generator, printer("TSPL"), std::nullopt, 1);
    ASSERT_TRUE(out);
    EXPECT_EQ(text(*out), "OK");
    ASSERT_EQ(generator.pages.size(), 1u);
    const auto tspl = fx::textPDF({"SIZE 4,6", "CLS", "TEXT 10,10,\"3\",0,1,1,\"Size: M\"", "PRINT 1"});
    auto program = pipeline.convertForPrinter(asBytes(tspl), generator, printer("TSPL"), std::nullopt, 1);
    ASSERT_TRUE(program);
    EXPECT_EQ(text(*program), "SIZE 4,6\nCLS\nTEXT 10,10,\"3\",0,1,1,\"Size: M\"\nPRINT 1");
}

TEST_F(ConversionTest, InterpretedLabelKeepsItsBarcodeReadable) {
    // The label goes through the printer's own dithering and generator.
    const std::string pdf = fx::textPDF({"^XA", "^FO60,60^BY3^BCN,120,N^FDBREVANTO-7^FS", "^XZ"});
    RecordingGenerator generator;
    auto out = pipeline.convertForPrinter(asBytes(pdf), generator, printer("TSPL"), std::nullopt, 1);
    ASSERT_TRUE(out);
    ASSERT_EQ(generator.pages.size(), 1u);
    const PrintImage& page = generator.pages[0];
    // Turns the one-bit page back into a grey image for zbarimg: white to start with, black where
    // a dot is set. The list must be exactly one symbol, so a barcode that drawing or dithering
    // damaged fails the test.
    Image grey = Image::make(int(page.width), int(page.height), graphics::PixelFormat::Grey8, 255);
    for (int y = 0; y < grey.height; ++y)
        for (int x = 0; x < grey.width; ++x)
            if (page.dot(x, y)) grey.row(y)[x] = 0;
    EXPECT_EQ(test::zbarRead(grey), std::vector<std::string>{"CODE-128:BREVANTO-7"});
}

// A bare ZPL program is refused on this route even for a ZPL printer, since convertForPrinter
// takes PDFs; raw programs go through convertRawFileForPrinter.
TEST_F(ConversionTest, DocumentsThatAreNoPDFOrHaveNoPages) {
    RecordingGenerator generator;
    auto plain = pipeline.convertForPrinter(asBytes(zplProgram), generator, printer(), std::nullopt, 1);
    ASSERT_FALSE(plain);
    EXPECT_EQ(plain.error().cause, ConversionError(PDFRasterizerError::invalidPDF).cause);
    EXPECT_EQ(plain.error().message, "The document couldn't be read as a PDF.");

    test::TempDir dir;
    auto path = dir.path() / "empty.pdf";
    ASSERT_EQ(std::system(("qpdf --empty '" + path.string() + "'").c_str()), 0);
    auto empty = files::readFile(path);
    auto none = pipeline.convertForPrinter(asBytes(*empty), generator, printer(), std::nullopt, 1);
    ASSERT_FALSE(none);
    EXPECT_EQ(none.error(), ConversionError(PDFRasterizerError::noPages));
    EXPECT_EQ(generator.calls, 0);
}

// Page i is a black bar 10·(i+1) points wide, so pages tell themselves apart.
std::string numberedPages(int count) {
    std::vector<fx::PageSpec> pages;
    for (int i = 0; i < count; ++i)
        pages.push_back({72, 72, [](cairo_t* cr, int index) {
            // index counts from 0, so the first page has 10 dots of ink a row at 72 dpi. The page
            // is 72 pt wide, so bars fit up to the seventh page.
            cairo_rectangle(cr, 0, 0, 10.0 * (index + 1), 72);
            cairo_fill(cr);
        }});
    return fx::makePDF(pages);
}

int blackDotsInRow(const PrintImage& page, int y) {
    int n = 0;
    for (int x = 0; x < page.width; ++x) n += page.dot(x, y);
    return n;
}

// Two pages with 3 copies must come out as 1, 1, 1, 2, 2, 2, not as 1, 2 three times. Zero or
// negative counts give one copy. The bar's width in dots divided by 10 names the page.
TEST_F(ConversionTest, CopiesRepeatEachPageBeforeTheNext) {
    const std::string pdf = numberedPages(2);
    struct Case { std::int64_t copies; std::vector<int> order; };
    for (auto c : {Case{3, {1, 1, 1, 2, 2, 2}}, Case{2, {1, 1, 2, 2}}, Case{1, {1, 2}}, Case{0, {1, 2}},
                   Case{-4, {1, 2}}}) {
        RecordingGenerator generator;
        auto out = pipeline.convertForPrinter(asBytes(pdf), generator, printer("ZPL", {72}), std::nullopt, c.copies);
        ASSERT_TRUE(out);
        std::vector<int> order;
        for (const auto& page : generator.pages) order.push_back(blackDotsInRow(page, 36) / 10);
        EXPECT_EQ(order, c.order) << c.copies;
    }
}

// The 4 × 6 in page shows how the list is read: empty means 203 dpi, one value serves both
// directions, two are horizontal and vertical, and values of zero or less count as 1 dpi, giving 4
// × 6 dots.
TEST_F(ConversionTest, ResolutionOfThePrinter) {
    const std::string pdf = fx::blankPDF(288, 432);
    struct Case { std::vector<std::int64_t> resolution; std::int64_t w, h; };
    for (auto c : {Case{{}, 812, 1218}, Case{{300}, 1200, 1800}, Case{{203, 300}, 812, 1800},
                   Case{{0, -1}, 4, 6}}) {
        RecordingGenerator generator;
        auto p = printer("ZPL", c.resolution);
        ASSERT_TRUE(pipeline.convertForPrinter(asBytes(pdf), generator, p, std::nullopt, 1));
        ASSERT_EQ(generator.pages.size(), 1u);
        EXPECT_EQ(generator.pages[0].width, c.w);
        EXPECT_EQ(generator.pages[0].height, c.h);
        // The generator gets the printer's settings, resolution list unchanged.
        EXPECT_EQ(generator.options.resolution, c.resolution);
    }
}

TEST_F(ConversionTest, ExtractionGroupCutsEveryPage) {
    auto p = printer("ZPL", {72});
    model::ExtractionGroupConfig g;
    g.name = "Three up";
    g.installMode = "sizes";
    // Lengths are in hundredths of a millimetre: 2540 is 25.4 mm.
    g.pageWidth = 2540;  // 1 in
    g.pageHeight = 2540;
    for (int i = 1; i <= 3; ++i) {
        model::ExtractionRegionConfig r;
        r.labelWidth = 2540 * i / 4; // 18, 36, 54 dots
        r.labelHeight = 2540;
        g.regions.push_back(r);
    }
    p.extractionGroups = {g};
    const std::string pdf = numberedPages(2);

    RecordingGenerator generator;
    // The media is 72 × 72 pt, the group's page of 1 × 1 in, so the group applies. Copies are made
    // of the cut labels, not of the page: each label comes twice before the next.
    ASSERT_TRUE(pipeline.convertForPrinter(asBytes(pdf), generator, p, std::string("Custom.w72h72"), 2));
    // Width tells the region and ink the page. On the second page the 18-dot label cuts through
    // the 20-dot bar and so shows 18.
    std::vector<std::pair<std::int64_t, int>> got;
    for (const auto& page : generator.pages) got.push_back({page.width, blackDotsInRow(page, 36)});
    // Page 1 (10 dots of ink) then page 2 (20), each cut into the three labels, each twice.
    const std::vector<std::pair<std::int64_t, int>> expected = {
        {18, 10}, {18, 10}, {36, 10}, {36, 10}, {54, 10}, {54, 10},
        {18, 18}, {18, 18}, {36, 20}, {36, 20}, {54, 20}, {54, 20}};
    EXPECT_EQ(got, expected);

    // Another media: the pages stay whole.
    RecordingGenerator whole;
    ASSERT_TRUE(pipeline.convertForPrinter(asBytes(pdf), whole, p, std::string("na_letter_8.5x11in"), 1));
    ASSERT_EQ(whole.pages.size(), 2u);
    EXPECT_EQ(whole.pages[0].width, 72);
}

TEST_F(ConversionTest, PDFBecomesZPLThroughTheFactory) {
    auto generator = printing::makeGenerator("ZPL");
    auto p = printer("ZPL", {203, 203});
    const std::string pdf = fx::shippingLabelPDF();
    auto out = pipeline.convertForPrinter(asBytes(pdf), *generator, p, std::nullopt, 2);
    ASSERT_TRUE(out) << out.error().message;
    const std::string zpl = text(*out);
    EXPECT_NE(zpl.find("^XA"), std::string::npos) << zpl.substr(0, 200);
    // 4 in at 203 dpi are 812 dots. At eight dots a byte that is 101.5, so a row takes 102 bytes.
    EXPECT_NE(zpl.find("^PW812"), std::string::npos);
    // One uncompressed graphic field of 102 bytes per row × 1218 rows.
    EXPECT_NE(zpl.find("^GFA,124236,124236,102,"), std::string::npos);
    EXPECT_NE(zpl.find("^XZ"), std::string::npos);

    // The same page through the processor alone is what the field carries.
    auto pages = PDFKitRasterizer().rasterize(asBytes(pdf), 203, 203);
    ASSERT_TRUE(pages);
    // The options must be those of the same printer, since the search below compares the encoded
    // field byte for byte and a differently dithered page wouldn't be found.
    auto dots = printing::PackedBitmapProcessor().process((*pages)[0], processingOptions(p));
    ASSERT_TRUE(dots);
    EXPECT_NE(zpl.find(printing::ZPLImageEncoder::graphicField(*dots)), std::string::npos);
}

TEST_F(ConversionTest, ALongJobsBytesLeaveThroughTheSinkWhileItConverts) {
    // Twelve different pages of 4 KB of ZPL each (1 × 2 in at 203 dpi).
    std::vector<fx::PageSpec> specs;
    for (int i = 0; i < 12; ++i)
        specs.push_back({72, 144, [](cairo_t* cr, int index) {
            cairo_rectangle(cr, 0, 0, 5.0 * (index + 1), 72);
            cairo_fill(cr);
        }});
    const std::string pdf = fx::makePDF(specs);
    const auto generator = printing::makeGenerator("ZPL");
    const auto p = printer("ZPL", {203, 203});
    auto whole = pipeline.convertForPrinter(asBytes(pdf), *generator, p, std::nullopt, 1);
    ASSERT_TRUE(whole) << whole.error().message;
    // The average size of a page's ZPL plus 256 bytes of room, as pages may differ a little in
    // size. The bound of three such pages lets twelve leave in several pieces.
    const std::size_t page = whole->size() / specs.size() + 256;

    Bytes streamed;
    std::vector<std::size_t> pieces;
    CommandSink sink{[&](std::span<const std::uint8_t> b) {
                         pieces.push_back(b.size());
                         streamed.insert(streamed.end(), b.begin(), b.end());
                     },
                     3 * page};
    auto rest = pipeline.convertForPrinter(asBytes(pdf), *generator, p, std::nullopt, 1, nullptr, &sink);
    ASSERT_TRUE(rest) << rest.error().message;
    // Never more than the bound and a page held.
    EXPECT_GE(pieces.size(), 2u);
    for (const std::size_t n : pieces) EXPECT_LT(n, sink.held + page);
    EXPECT_LT(rest->size(), sink.held + page);
    // What is returned is just the rest after the last piece; the job is complete only with it
    // appended.
    streamed.insert(streamed.end(), rest->begin(), rest->end());
    EXPECT_TRUE(streamed == *whole) << "the same bytes, in order";

    // A job within the bound stays whole.
    pieces.clear();
    // One byte more than the job has, so the bound isn't reached: the sink stays unused and the
    // result carries the whole job.
    sink.held = whole->size() + 1;
    auto once = pipeline.convertForPrinter(asBytes(pdf), *generator, p, std::nullopt, 1, nullptr, &sink);
    ASSERT_TRUE(once);
    EXPECT_TRUE(pieces.empty());
    EXPECT_TRUE(*once == *whole);

    // A sink that throws stops the conversion.
    const CommandSink full{[](std::span<const std::uint8_t>) { throw std::runtime_error("disk full"); }, page};
    // The bound is one page here, so the callback is reached early in the job, and its exception
    // has to come out of convertForPrinter to the caller.
    EXPECT_THROW((void)pipeline.convertForPrinter(asBytes(pdf), *generator, p, std::nullopt, 1, nullptr, &full),
                 std::runtime_error);
}

TEST_F(ConversionTest, ALongDocumentTakesNoMoreMemoryThanAShortOne) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the sanitizer's allocator keeps no malloc statistics";
#else
    // The bytes malloc has handed out and not had back, in every arena and mapping.
    auto heapInUse = [] {
        // mallinfo2 counts large blocks that malloc maps separately in hblkhd, so uordblks alone
        // would overlook them.
        const struct mallinfo2 info = mallinfo2();
        return info.uordblks + info.hblkhd;
    };
    // 2 × 1 in labels at 203 dpi, every page different: about 20 KB of ZPL
    // and 400 KB of bitmaps each.
    auto document = [](int count) {
        std::vector<fx::PageSpec> specs;
        for (int i = 0; i < count; ++i)
            specs.push_back({144, 72, [](cairo_t* cr, int index) {
                cairo_rectangle(cr, 2, 2, 2.0 + index, 30);
                cairo_fill(cr);
            }});
        return fx::makePDF(specs);
    };
    const auto generator = printing::makeGenerator("ZPL");
    const auto p = printer("ZPL", {203, 203});
    // The most in use whenever the job's bytes leave, a page in hand.
    auto peak = [&](const std::string& pdf) {
        // Stays 0 if the sink isn't called, which the ASSERT_GT below would catch. At 64 KB a
        // piece and about 20 KB a page, the sink runs every few pages.
        std::size_t most = 0;
        const CommandSink sink{[&](std::span<const std::uint8_t>) { most = std::max(most, heapInUse()); },
                               64 << 10};
        auto rest = pipeline.convertForPrinter(asBytes(pdf), *generator, p, std::nullopt, 1, nullptr, &sink);
        EXPECT_TRUE(rest);
        return most;
    };
    // Both documents exist before anything is measured, so their own bytes are in both figures and
    // cancel out.
    const std::string shortJob = document(10), longJob = document(40);
    (void)peak(shortJob); // the libraries' caches fill on the first job
    const std::size_t few = peak(shortJob);
    const std::size_t many = peak(longJob);
    ASSERT_GT(few, 0u);
    // Holding the thirty pages more, dithered or as ZPL, would take 900 KB.
    EXPECT_LT(many, few + (300 << 10)) << few << " bytes for 10 pages, " << many << " for 40";
#endif
}

// The generator takes colour pages, so the pipeline has to call generateColour and leave generate
// alone. Copies work as for black and white: two copies are two equal pages.
TEST_F(ConversionTest, ColourGeneratorsGetColourPages) {
    RecordingColourGenerator generator;
    auto p = printer("ESC/Label", {72});
    p.colourQuality = R"({"sharpEdges": true})";
    auto pdf = fx::makePDF({{144, 72, [](cairo_t* cr, int) {
        cairo_set_source_rgb(cr, 1, 0, 0);
        cairo_rectangle(cr, 10.5, 10.5, 50, 50);
        cairo_fill(cr);
    }}});
    auto out = pipeline.convertForPrinter(asBytes(pdf), generator, p, std::nullopt, 2);
    ASSERT_TRUE(out);
    EXPECT_EQ(text(*out), "C");
    EXPECT_EQ(generator.monoCalls, 0);
    ASSERT_EQ(generator.pages.size(), 2u);
    EXPECT_EQ(generator.pages[0].width, 144);
    EXPECT_EQ(generator.pages[0].height, 72);
    EXPECT_EQ(generator.pages[0], generator.pages[1]);
}

// Here the caller names the file's language and nothing is detected. The program goes unchanged if
// the languages match and the source resolution, where given, equals the printer's horizontal one;
// otherwise it is drawn and generated anew. Log lines of this route start with [Watch], those of
// documents with [Print].
TEST(ConvertRawFile, SameLanguageUnchangedOtherwiseThroughTheInterpreter) {
    auto pipeline = PDFPrintPipeline::makeDefault();
    const std::string program = "^XA^FO10,10^FDHi^FS^XZ\n";
    struct Case {
        std::string fileLanguage;
        std::string printerLanguage;
        std::optional<std::int64_t> sourceDPI;
        std::string logLine;          // empty: no line
        std::int64_t width, height;   // of the page generated; 0: the bytes go unchanged
    };
    for (const auto& c : {
             Case{"ZPL", "ZPL", std::nullopt, "", 0, 0},
             Case{"zpl", "ZPL", 203, "", 0, 0}, // only x is compared: 203 of 203 × 300
             // Read at 300 × 300 (1200 × 1800), rescaled to 203 × 300.
             Case{"ZPL", "ZPL", 300, "[Watch] converting raw ZPL -> ZPL via interpreter", 812, 1800},
             // Another language: read at the printer's own 203 × 300.
             Case{"ZPL", "TSPL", std::nullopt, "[Watch] converting raw ZPL -> TSPL via interpreter", 812, 1800},
             // No exception for ESC/Label printers here.
             Case{"ZPL", "ESC/Label", std::nullopt, "[Watch] converting raw ZPL -> ESC/Label via interpreter", 812,
                  1800},
         }) {
        RecordingGenerator generator;
        LogWatch log;
        auto out = pipeline.convertRawFileForPrinter(c.fileLanguage, program, generator,
                                                     printer(c.printerLanguage, {203, 300}), c.sourceDPI);
        ASSERT_TRUE(out);
        if (c.width == 0) {
            EXPECT_EQ(text(*out), program); // not trimmed
            EXPECT_EQ(generator.calls, 0);
        } else {
            EXPECT_EQ(text(*out), "OK");
            ASSERT_EQ(generator.pages.size(), 1u);
            EXPECT_EQ(generator.pages[0].width, c.width) << c.printerLanguage;
            EXPECT_EQ(generator.pages[0].height, c.height) << c.printerLanguage;
        }
        const std::string added = log.added();
        if (c.logLine.empty()) {
            EXPECT_EQ(added.find("[Watch]"), std::string::npos) << added;
        } else {
            EXPECT_NE(added.find(c.logLine), std::string::npos) << added;
        }
    }
    // Of a language no interpreter reads, or of a label that is none in its
    // language, nothing goes to a printer of another language.
    for (const auto& [language, reason] :
         {std::pair<std::string, std::string>{"DPL", "there is no interpreter for DPL programs."},
          {"TSPL", "places no text, barcode or shape"}}) {
        // The second case declares a ZPL program to be TSPL. It is read as what it is declared to
        // be, and as TSPL it places nothing.
        RecordingGenerator generator;
        LogWatch log;
        auto out = pipeline.convertRawFileForPrinter(language, program, generator, printer("ZPL"), std::nullopt);
        ASSERT_FALSE(out);
        EXPECT_NE(out.error().message.find("This " + language + " label can't be redrawn for a ZPL printer: "),
                  std::string::npos);
        EXPECT_NE(out.error().message.find(reason), std::string::npos) << out.error().message;
        EXPECT_NE(log.added().find("[Watch] raw " + language + ": no interpreter result — the job fails"),
                  std::string::npos);
    }
}

} // namespace
} // namespace brevanto::server
