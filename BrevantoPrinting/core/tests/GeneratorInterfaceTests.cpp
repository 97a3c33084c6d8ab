/*
 * Checks that asColourGenerator tells by type whether a generator can print colour, and that
 * GeneratorError's factories fill in its code and texts. The two stubs are held through
 * PrinterGenerator pointers, so the tests see only the base type and the answer has to come from
 * the object itself.
 */
#include <gtest/gtest.h>

#include "BrevantoPrinting/core/PrinterGenerator.h"

using namespace brevanto::printing;

namespace {

struct MonoOnly : PrinterGenerator {
    GeneratorResult generate(const std::vector<PrintImage>&, const PrinterOptions&) const override { return Bytes{1}; }
};

struct Colour : ColourPrinterGenerator {
    GeneratorResult generate(const std::vector<PrintImage>&, const PrinterOptions&) const override { return Bytes{2}; }
    GeneratorResult generateColour(const std::vector<ColourImage>&, const PrinterOptions&) const override {
        // Fails while generate succeeds, so the has_value check below proves that the call reached
        // this override.
        return std::unexpected(GeneratorError{GeneratorErrorCode::unreadableImage, "x", {}, 0});
    }
};

} // namespace

TEST(GeneratorInterfaces, ColourTestAnswersOnlyForColourGenerators) {
    std::unique_ptr<PrinterGenerator> mono = std::make_unique<MonoOnly>();
    std::unique_ptr<PrinterGenerator> colour = std::make_unique<Colour>();
    EXPECT_EQ(asColourGenerator(*mono), nullptr);
    ASSERT_NE(asColourGenerator(*colour), nullptr);
    EXPECT_FALSE(asColourGenerator(*colour)->generateColour({}, {}).has_value());
}

TEST(GeneratorError, UnsupportedLanguageQuotesTheNameAsGiven) {
    GeneratorError e = GeneratorError::unsupportedLanguage("shipLabel.example");
    EXPECT_EQ(e.code, GeneratorErrorCode::unsupportedLanguage);
    EXPECT_EQ(e.description(), "The command language 'shipLabel.example' is not supported yet.");
    EXPECT_EQ(e.detail, "shipLabel.example");
}

TEST(GeneratorError, InvalidPageNamesThePageAndSizes) {
    // The page index counts from 0 and the message from 1; 10 dots take 2 bytes a row, so 2 rows
    // need 4.
    GeneratorError e = GeneratorError::invalidPage(0, 10, 2, 3);
    EXPECT_EQ(e.code, GeneratorErrorCode::invalidPage);
    EXPECT_EQ(e.message, "Page 1 could not be printed: its image of 10 × 2 dots holds 3 bytes instead of 4.");
}
