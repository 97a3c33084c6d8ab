/*
 * Checks the square annotations written into a PDF by having two other readers look at the result.
 * The tests build small PDFs with the fixtures, pass them through addSquareAnnotations, and read
 * the squares back from qpdf's JSON or reopen the bytes as a Document. Reading with qpdf keeps the
 * writer from being checked against its own idea of the format. The last test needs no PDF: it
 * feeds boxes straight to the mapping from the page as shown to page coordinates.
 */
#include "platform/pdf/PDFAnnotations.h"

#include <gtest/gtest.h>

#include "platform/files/Files.h"
#include "platform/json/Json.h"
#include "platform/pdf/PDFDocument.h"
#include "platform/pdf/tests/PDFFixtures.h"
#include "platform/process/Process.h"
#include "platform/testing/TempHome.h"

namespace brevanto::pdf {
namespace {

// The page counts from 0, as in the list given to addSquareAnnotations; the dictionary is kept as
// qpdf's JSON shows it, with names and keys that start with a slash.
struct FoundAnnotation {
    int page = -1;
    json::Json dict;
};

// What qpdf itself reads from the file: every /Square annotation with the
// page whose /Annots lists it.
std::vector<FoundAnnotation> squaresSeenByQpdf(const std::string& pdf) {
    test::TempDir tmp;
    const auto path = tmp.path() / "out.pdf";
    EXPECT_TRUE(files::atomicWrite(path, pdf));
    auto run = process::run({"qpdf", "--json", "--json-key=qpdf", "--json-key=pages", path.string()});
    EXPECT_TRUE(run && run->succeeded()) << (run ? run->errorOutput : run.error().message);
    // The function returns a value, so gtest's ASSERT macros can't be used in it; the failure is
    // recorded above and an empty list is returned.
    if (!run || !run->succeeded()) return {};
    auto doc = json::parse(run->output);
    EXPECT_TRUE(doc.has_value());
    if (!doc) return {};
    // The second element of "qpdf" maps keys such as "obj:4 0 R" to objects, so a reference is
    // followed by putting "obj:" before its text.
    const auto& objects = (*doc)["qpdf"][1];
    std::vector<FoundAnnotation> found;
    int pageIndex = 0;
    for (const auto& page : (*doc)["pages"]) {
        const auto& pageDict = objects["obj:" + page["object"].get<std::string>()]["value"];
        if (pageDict.contains("/Annots")) {
            json::Json annots = pageDict["/Annots"];
            // /Annots may be the array itself or a reference to one. A string here is a reference,
            // and the copy made above can be replaced by the array it points to.
            if (annots.is_string()) annots = objects["obj:" + annots.get<std::string>()]["value"];
            for (const auto& ref : annots) {
                const auto& dict = objects["obj:" + ref.get<std::string>()]["value"];
                if (dict.value("/Subtype", "") == "/Square") found.push_back({pageIndex, dict});
            }
        }
        // Counted for pages without /Annots too, or the squares after such a page would get too
        // low a number.
        ++pageIndex;
    }
    return found;
}

// Reads whole numbers and fractions alike as double, so 50 and 50.0 compare equal.
std::vector<double> numbers(const json::Json& array) {
    std::vector<double> out;
    for (const auto& v : array) out.push_back(v.get<double>());
    return out;
}

// Four boxes go in and three squares come out: the box for page 7 of a three-page document is
// dropped without failing the call.
TEST(PDFAnnotations, squaresAreWrittenSoQpdfSeesThemWithRectAndBorderWidth2) {
    const std::string pdf = fixtures::blankPDF(200, 100, 3);
    auto out = addSquareAnnotations(pdf, {
        {0, ShownBox{0.25, 0.5, 0.5, 0.25}, 2},
        {2, ShownBox{0, 0, 1, 1}, 2},
        {2, ShownBox{0.1, 0.1, 0.1, 0.1}, 2},
        {7, ShownBox{0, 0, 1, 1}, 2}, // no such page
    });
    ASSERT_TRUE(out.has_value()) << out.error().message;

    const auto squares = squaresSeenByQpdf(*out);
    // An ASSERT, because the indexing below needs three entries. They come in page order and,
    // within a page, in /Annots order, so squares[1] is the box that covers the whole of page 2.
    ASSERT_EQ(squares.size(), 3u);
    EXPECT_EQ(squares[0].page, 0);
    EXPECT_EQ(squares[1].page, 2);
    EXPECT_EQ(squares[2].page, 2);
    for (const auto& s : squares) {
        EXPECT_EQ(s.dict["/Type"], "/Annot");
        EXPECT_EQ(s.dict["/BS"]["/W"].get<double>(), 2.0);
        EXPECT_EQ(s.dict["/BS"]["/S"], "/S");
        // In PDF an empty colour array means transparent, so neither the border nor the inside is
        // painted.
        EXPECT_TRUE(s.dict["/C"].is_array() && s.dict["/C"].empty()) << s.dict["/C"];
        EXPECT_TRUE(s.dict["/IC"].is_array() && s.dict["/IC"].empty()) << s.dict["/IC"];
    }
    // x from 50 to 150; from the top 50 to 75, so y from 25 to 50.
    EXPECT_EQ(numbers(squares[0].dict["/Rect"]), (std::vector<double>{50, 25, 150, 50}));
    EXPECT_EQ(numbers(squares[1].dict["/Rect"]), (std::vector<double>{0, 0, 200, 100}));

    // The result is still a document poppler reads, with its pages.
    auto reopened = Document::open(*out);
    ASSERT_TRUE(reopened.has_value());
    EXPECT_EQ(reopened->pageCount(), 3);
}

TEST(PDFAnnotations, existingAnnotationsStayAndAnEmptyListChangesNoPage) {
    const std::string pdf = fixtures::blankPDF(100, 100, 1);
    auto once = addSquareAnnotations(pdf, {{0, ShownBox{0, 0, 0.5, 0.5}, 2}});
    ASSERT_TRUE(once);
    // Starts from the output of the first call, so a count of 2 shows that the second call added
    // to the page's list and did not replace it.
    auto twice = addSquareAnnotations(*once, {{0, ShownBox{0.5, 0.5, 0.5, 0.5}, 2}});
    ASSERT_TRUE(twice);
    EXPECT_EQ(squaresSeenByQpdf(*twice).size(), 2u);

    // An empty list is a success that still returns a document, not an error.
    auto none = addSquareAnnotations(pdf, {});
    ASSERT_TRUE(none);
    EXPECT_TRUE(squaresSeenByQpdf(*none).empty());
    EXPECT_EQ(Document::open(*none)->pageCount(), 1);
}

// The last input has a PDF header and nothing usable after it, so the header alone must not be
// enough to pass.
TEST(PDFAnnotations, bytesThatAreNoPDFAreAnError) {
    for (std::string bytes : {std::string(), std::string("hello"), std::string("%PDF-1.4\ngarbage")}) {
        auto out = addSquareAnnotations(bytes, {{0, ShownBox{0, 0, 1, 1}, 2}});
        ASSERT_FALSE(out.has_value()) << bytes;
        EXPECT_EQ(out.error().code, PDFErrorCode::notPDF);
    }
}

TEST(PDFAnnotations, shownBoxesMapThroughTheCropBoxAndRotation) {
    // A 200 × 100 crop box whose lower-left corner is at (10, 20).
    const PageRect crop{10, 20, 200, 100};
    // The top-left quarter of the page as shown, for each rotation.
    const ShownBox topLeft{0, 0, 0.5, 0.5};
    // The expected sizes are 100 × 50 at every angle. At 90 the page is shown 100 wide and 200
    // high, so half the shown width is 50 along the page's y and half the shown height is 100
    // along its x.
    struct Case {
        int rotate;
        PageRect expected;
    };
    // Unrotated, y is 20 + 100 - 50 = 70, since page coordinates run upwards. The last two rows
    // take angles outside 0 to 270: -90 must act as 270, and 450 as 90.
    const std::vector<Case> cases = {
        {0, {10, 70, 100, 50}},    // unrotated: top-left of the box
        {90, {10, 20, 100, 50}},   // turned clockwise: the lower-left corner is shown top-left
        {180, {110, 20, 100, 50}}, // upside down: the lower-right corner
        {270, {110, 70, 100, 50}}, // turned anticlockwise: the upper-right corner
        {-90, {110, 70, 100, 50}},
        {450, {10, 20, 100, 50}},
    };
    for (const auto& c : cases) {
        const PageRect r = pageRectForShownBox(crop, c.rotate, topLeft);
        EXPECT_DOUBLE_EQ(r.x, c.expected.x) << c.rotate;
        EXPECT_DOUBLE_EQ(r.y, c.expected.y) << c.rotate;
        EXPECT_DOUBLE_EQ(r.width, c.expected.width) << c.rotate;
        EXPECT_DOUBLE_EQ(r.height, c.expected.height) << c.rotate;
    }
}

} // namespace
} // namespace brevanto::pdf
