#include <gtest/gtest.h>

#include "platform/files/Files.h"
#include "platform/pdf/PDFDocument.h"
#include "platform/pdf/PDFPageCopy.h"
#include "platform/pdf/tests/PDFFixtures.h"
#include "platform/process/Process.h"
#include "platform/testing/TempHome.h"

using namespace brevanto;

namespace {
std::string qpdfOutput(const std::filesystem::path& file, std::vector<std::string> args) {
    args.insert(args.begin(), "qpdf");
    args.push_back(file.string());
    auto r = process::run(args);
    return r ? r->output : std::string();
}
} // namespace

TEST(PDFPageCopy, EachPageBecomesADocumentOfItsOwn) {
    const double sizes[3][2] = {{288, 432}, {612, 792}, {144, 72}};
    std::vector<pdf::fixtures::PageSpec> specs;
    for (auto& s : sizes)
        specs.push_back({s[0], s[1], [](cairo_t* cr, int i) {
                             pdf::fixtures::drawLines(cr, {"Label " + std::to_string(i + 1)});
                         }});
    auto copies = pdf::copyEachPage(pdf::fixtures::makePDF(specs));
    ASSERT_TRUE(copies) << copies.error().message;
    ASSERT_EQ(copies->size(), 3u);
    test::TempDir dir;
    for (int i = 0; i < 3; ++i) {
        const auto& copy = (*copies)[static_cast<std::size_t>(i)];
        ASSERT_TRUE(copy.has_value());
        auto file = dir.path() / std::string("p").append(std::to_string(i + 1)).append(".pdf");
        ASSERT_TRUE(files::atomicWrite(file, *copy));
        EXPECT_EQ(qpdfOutput(file, {"--show-npages"}), "1\n");
        auto check = process::run({"qpdf", "--check", file.string()});
        ASSERT_TRUE(check);
        EXPECT_EQ(check->exitCode, 0) << check->output;

        auto doc = pdf::Document::open(*copy);
        ASSERT_TRUE(doc);
        auto size = doc->pageSize(0);
        ASSERT_TRUE(size);
        EXPECT_NEAR(size->width, sizes[i][0], 0.01);
        EXPECT_NEAR(size->height, sizes[i][1], 0.01);
        EXPECT_NE(doc->pageText(0).find("Label " + std::to_string(i + 1)), std::string::npos);
    }
}

TEST(PDFPageCopy, BytesThatAreNoPDFFail) {
    auto r = pdf::copyEachPage("^XA^FO50,50^FDnot a pdf^FS^XZ");
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().code, pdf::PDFErrorCode::notPDF);
    EXPECT_FALSE(pdf::copyEachPage(""));
}
