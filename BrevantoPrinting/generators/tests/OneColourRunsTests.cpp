// What the one-colour generators that print quantities share: a run is printed as one label
// with its quantity, whether the caller hands over pages or runs.
#include "GeneratorTestSupport.h"

#include <memory>

#include "BrevantoPrinting/factory/GeneratorFactory.h"

using namespace brevanto::printing;
using namespace brevanto::printing::test;

TEST(OneColourGenerators, RunsGiveTheSameJobAsTheirPages) {
    const PrintImage a = label(), b = otherLabel();
    const std::vector<PrintRun> runs = {{a, 4}, {b, 1}, {a, 2}};
    PrinterOptions flipped;
    flipped.orientation = "Flipped";
    flipped.invert = true;
    for (const char* language : {"EPL", "EZPL", "TSPL", "TPCL", "CPCL", "SBPL", "SLCS", "DPL", "CAB",
                                     "Direct Protocol", "Fingerprint", "IPL", "Monarch"}) {
        SCOPED_TRACE(language);
        const auto generator = makeGenerator(language);
        EXPECT_TRUE(generator->printsRuns());
        for (const PrinterOptions& o : {PrinterOptions{}, flipped}) {
            auto fromRuns = generator->generateRuns(runs, o);
            auto fromPages = generator->generate(PrintRun::expanded(runs), o);
            ASSERT_TRUE(fromRuns && fromPages);
            EXPECT_TRUE(*fromRuns == *fromPages);
        }
        // A thousand copies are one graphic, not a thousand.
        auto many = generator->generateRuns({{a, 1000}}, {});
        ASSERT_TRUE(many);
        EXPECT_LT(many->size(), a.bitmap.size() * 2 + 200);
        // A malformed page is named by its place in the job.
        auto bad = generator->generateRuns({{a, 3}, {PrintImage{16, 2, {1}}, 1}}, {});
        ASSERT_FALSE(bad);
        EXPECT_EQ(bad.error().code, GeneratorErrorCode::invalidPage);
        EXPECT_TRUE(bad.error().message.starts_with("Page 4 could not be printed")) << bad.error().message;
    }
}

// The languages without a quantity send every copy in full, and get the
// same job whether the copies come as pages or as runs.
TEST(OneColourGenerators, CopiesAreSentInFullWhereTheLanguageHasNoQuantity) {
    const PrintImage a = label(), b = otherLabel();
    const std::vector<PrintRun> runs = {{a, 3}, {b, 1}, {a, 2}};
    PrinterOptions flipped;
    flipped.orientation = "Flipped";
    flipped.invert = true;
    for (const char* language : {"Brady", "ESC/POS", "ESC/POS (ESC *)", "Star Line"}) {
        SCOPED_TRACE(language);
        const auto generator = makeGenerator(language);
        EXPECT_FALSE(generator->printsRuns());
        for (const PrinterOptions& o : {PrinterOptions{}, flipped}) {
            auto fromRuns = generator->generateRuns(runs, o);
            auto fromPages = generator->generate(PrintRun::expanded(runs), o);
            ASSERT_TRUE(fromRuns && fromPages);
            EXPECT_TRUE(*fromRuns == *fromPages);
            auto once = generator->generate({a}, o);
            ASSERT_TRUE(once);
            EXPECT_GT(fromRuns->size(), once->size() * 5);
        }
        auto bad = generator->generateRuns({{a, 3}, {PrintImage{16, 2, {1}}, 1}}, {});
        ASSERT_FALSE(bad);
        EXPECT_EQ(bad.error().code, GeneratorErrorCode::invalidPage);
        EXPECT_TRUE(bad.error().message.starts_with("Page 4 could not be printed")) << bad.error().message;
    }
}
