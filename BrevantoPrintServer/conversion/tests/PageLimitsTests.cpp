// The memory a conversion may take: the pixel limit of one page, the
// process-wide budget of pages in flight, and copies that are never made as
// page images.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "BrevantoPrintServer/conversion/PDFKitRasterizer.h"
#include "BrevantoPrintServer/conversion/PDFPrintPipeline.h"
#include "BrevantoPrinting/core/PackedBitmapProcessor.h"
#include "BrevantoPrinting/generators/ZPLGenerator.h"
#include "platform/pdf/Render.h"
#include "platform/pdf/tests/PDFFixtures.h"

namespace brevanto::server {
namespace {

namespace fx = pdf::fixtures;
using fx::asBytes;

model::PrinterConfig zplPrinter(std::int64_t dpi = 203) {
    model::PrinterConfig p;
    p.language = "ZPL";
    p.resolution = {dpi, dpi};
    return p;
}

PDFPrintPipeline pipelineOn(graphics::PageBudget& budget) {
    return PDFPrintPipeline(std::make_shared<PDFKitRasterizer>(false, false),
                            std::make_shared<printing::PackedBitmapProcessor>(), &budget);
}

// Counts the pages it is handed, as every generator without quantities gets them.
class CountingGenerator : public printing::PrinterGenerator {
public:
    mutable std::size_t pages = 0;
    printing::GeneratorResult generate(const std::vector<printing::PrintImage>& p,
                                       const printing::PrinterOptions&) const override {
        pages = p.size();
        return printing::Bytes{'O', 'K'};
    }
};

std::size_t count(const std::string& haystack, const std::string& needle) {
    std::size_t n = 0;
    for (auto pos = haystack.find(needle); pos != std::string::npos; pos = haystack.find(needle, pos + 1)) ++n;
    return n;
}

TEST(PageLimits, APageBeyondThePixelLimitFailsNamingItsSizeAndTheLimit) {
    graphics::PageBudget budget(std::size_t{64} << 20);
    auto pipeline = pipelineOn(budget);
    printing::ZPLGenerator zpl;
    // 150 × 150 in: a document of a few hundred bytes that would need 927 million dots.
    const std::string huge = fx::blankPDF(150 * 72, 150 * 72);
    auto out = pipeline.convertForPrinter(asBytes(huge), zpl, zplPrinter(), std::nullopt, 1);
    ASSERT_FALSE(out);
    EXPECT_EQ(out.error().cause, ConversionError(ConversionLimit::pageTooLarge, "").cause);
    EXPECT_EQ(out.error().message,
              "Page 1 is too large to print: 30450 × 30450 dots at 203 dpi, more than the 100000000 dots a page may "
              "have.");
    EXPECT_EQ(budget.peak(), 0u);

    // The rasteriser itself refuses such a page too, whoever calls it.
    auto pages = PDFKitRasterizer().rasterize(asBytes(huge), 203, 203);
    ASSERT_FALSE(pages);
    EXPECT_EQ(pages.error(), PDFRasterizerError::pageTooLarge);

    // The longest real labels stay within it: a metre of 4-inch stock at
    // 600 dpi, of 4.4-inch colour stock at 720 dpi.
    EXPECT_TRUE(pdf::fitsPixelLimit(pdf::pixelSize({4 * 72, 39.37 * 72}, 600, 600)));
    EXPECT_TRUE(pdf::fitsPixelLimit(pdf::pixelSize({4.4 * 72, 39.37 * 72}, 720, 720)));
}

TEST(PageLimits, PagesAreHeldOneAtATimeAndAJobThatCanNeverFitFailsBeforeItsFirstPage) {
    // A 4 × 6 in page at 203 dpi is about 1.1 MB as a bitmap, 124 kB dithered.
    graphics::PageBudget budget(std::size_t{4} << 20);
    auto pipeline = pipelineOn(budget);
    printing::ZPLGenerator zpl;
    // Ten pages at once would need 11 MB; one bitmap and ten dithered pages fit.
    auto ten = pipeline.convertForPrinter(asBytes(fx::blankPDF(288, 432, 10)), zpl, zplPrinter(), std::nullopt, 1);
    ASSERT_TRUE(ten) << ten.error().message;
    EXPECT_EQ(count(std::string(ten->begin(), ten->end()), "^PQ10"), 1u);
    EXPECT_LT(budget.peak(), std::size_t{3} << 20);
    EXPECT_EQ(budget.inUse(), 0u);

    // 10,000 A4 pages: some 5 GB even dithered. Refused at once, before a page is drawn.
    graphics::PageBudget small(std::size_t{64} << 20);
    auto limited = pipelineOn(small);
    const std::string office = fx::blankPDF(595, 842, 10000);
    auto out = limited.convertForPrinter(asBytes(office), zpl, zplPrinter(), std::nullopt, 1);
    ASSERT_FALSE(out);
    EXPECT_EQ(out.error().cause, ConversionError(ConversionLimit::pageMemory, "").cause);
    EXPECT_EQ(out.error().message,
              "The job's pages need 4759 MB of memory at once, more than the 64 MB the server keeps for pages in "
              "flight.");
    EXPECT_EQ(small.peak(), 0u);
}

TEST(PageLimits, LargeJobsAtOnceWaitForEachOtherWithinTheBudget) {
    graphics::PageBudget budget(std::size_t{3} << 20);
    auto pipeline = pipelineOn(budget);
    const std::string pdf = fx::blankPDF(288, 432, 2); // about 2.2 MB each
    std::atomic<int> succeeded{0};
    std::vector<std::thread> jobs;
    for (int i = 0; i < 4; ++i)
        jobs.emplace_back([&] {
            printing::ZPLGenerator zpl;
            if (pipeline.convertForPrinter(asBytes(pdf), zpl, zplPrinter(), std::nullopt, 1)) ++succeeded;
        });
    for (auto& t : jobs) t.join();
    EXPECT_EQ(succeeded, 4);
    EXPECT_LE(budget.peak(), budget.capacity());
    EXPECT_GT(budget.peak(), std::size_t{2} << 20);
    EXPECT_EQ(budget.inUse(), 0u);
}

TEST(PageLimits, CopiesAreQuantitiesNotPageImages) {
    // 300 pages of 999 copies each: as page images some 4 GB, as runs one page each.
    graphics::PageBudget budget(std::size_t{16} << 20);
    auto pipeline = pipelineOn(budget);
    printing::ZPLGenerator zpl;
    const std::string pdf = fx::blankPDF(72, 72, 300);
    auto out = pipeline.convertForPrinter(asBytes(pdf), zpl, zplPrinter(), std::nullopt, 999);
    ASSERT_TRUE(out) << out.error().message;
    const std::string text(out->begin(), out->end());
    // Identical neighbouring pages are one run, as before.
    EXPECT_EQ(count(text, "^PQ299700"), 1u);
    EXPECT_LE(budget.peak(), std::size_t{16} << 20);

    // A generator without quantities gets every copy, counted in the budget.
    CountingGenerator plain;
    auto small = pipeline.convertForPrinter(asBytes(fx::blankPDF(72, 72, 3)), plain, zplPrinter(), std::nullopt, 4);
    ASSERT_TRUE(small);
    EXPECT_EQ(plain.pages, 12u);
    auto many = pipeline.convertForPrinter(asBytes(pdf), plain, zplPrinter(), std::nullopt, 999);
    ASSERT_FALSE(many);
    EXPECT_EQ(many.error().cause, ConversionError(ConversionLimit::pageMemory, "").cause);
    EXPECT_EQ(budget.inUse(), 0u);
}

} // namespace
} // namespace brevanto::server
