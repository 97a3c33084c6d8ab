/*
 * Checks how rendered pages and a printer's colour settings become what is printed: encoded pages,
 * plus in some cases a generator rebuilt with the profile, quality or spot colour list. Most tests
 * call prepare(), which hands two copies of a tiny synthetic page to prepareColourPages, and then
 * compare the encoded pages, the concrete type and state of `rebuilt`, and the "[Print] colour
 * profile " log lines. Expected pages are made by running the same page through ColourProfile and
 * the same encoder, so they are compared for equality, not closeness. Settings that can't be used
 * must give a ConversionError whose cause or message is compared whole. The last test runs a real
 * PDF through the pipeline and looks inside the finished job.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "BrevantoPrintServer/conversion/ColourPages.h"
#include "BrevantoPrintServer/conversion/PDFKitRasterizer.h"
#include "BrevantoPrintServer/conversion/PDFPrintPipeline.h"
#include "BrevantoPrinting/colour/ColourProfile.h"
#include "BrevantoPrinting/colour/ESCLabelGenerator.h"
#include "BrevantoPrinting/colour/EpsonRasterGenerator.h"
#include "BrevantoPrinting/factory/GeneratorFactory.h"
#include "platform/colour/tests/ColourFixtures.h"
#include "platform/files/Files.h"
#include "platform/graphics/Png.h"
#include "platform/log/tests/LogCapture.h"
#include "platform/pdf/tests/PDFFixtures.h"
#include "platform/testing/HostileFiles.h"
#include "platform/testing/TempHome.h"

namespace brevanto::server {
namespace {

namespace fs = std::filesystem;
using printing::ColourImage;
using printing::ColourProfile;
using printing::ColourQuality;
using printing::ESCLabelGenerator;
using printing::EpsonRasterGenerator;
using Intent = ColourProfile::Intent;
using Problem = printing::EpsonProfiles::Problem;
namespace ct = colourtest;

// A colour generator this path knows nothing of: it is never rebuilt.
class OtherColourGenerator : public printing::ColourPrinterGenerator {
public:
    // The two overrides only make the class concrete. The tests look at the pages and at `rebuilt`
    // for this generator and never ask it for output, so empty bytes are enough.
    printing::GeneratorResult generate(const std::vector<printing::PrintImage>&,
                                       const printing::PrinterOptions&) const override {
        return printing::Bytes{};
    }
    printing::GeneratorResult generateColour(const std::vector<ColourImage>&,
                                             const printing::PrinterOptions&) const override {
        return printing::Bytes{};
    }
};

// The chart's colours side by side, one opaque pixel each, as the
// rasteriser gives them (premultiplied BGRA), over two rows.
graphics::Image chartPage() {
    const auto chart = ct::colourChart();
    // The fill of 255 is what makes the pixels opaque, because the loop below writes three of the
    // four bytes and leaves alpha alone. At full alpha premultiplied and plain values are equal,
    // so the chart's colours need no scaling.
    auto page = graphics::Image::make(static_cast<int>(chart.size()), 2, graphics::PixelFormat::BGRA8Premultiplied, 255);
    for (int y = 0; y < 2; ++y)
        for (std::size_t x = 0; x < chart.size(); ++x) {
            std::uint8_t* p = page.row(y) + x * 4;
            // The chart is in red, green, blue order and the page in blue, green, red, so the
            // indices run backwards: {51, 153, 204} would be stored as 204, 153, 51, 255.
            p[0] = chart[x][2], p[1] = chart[x][1], p[2] = chart[x][0];
        }
    return page;
}

ColourImage encoded(const graphics::Image& image) {
    // A failure is reported with EXPECT, since ASSERT returns without a value and can't be used in
    // a function that returns one. The empty image then lets the caller's comparison go on.
    auto page = ColourImage::fromImage(image);
    EXPECT_TRUE(page);
    return page.value_or(ColourImage{});
}

// The model matters to the automatic choice: the profile names in that test carry C4000, and later
// C6000 once the test changes the model. An empty profile means none is chosen, and an empty
// intent gives the perceptual one.
model::PrinterConfig colourPrinter(std::string language, std::string profile, std::string intent = "") {
    model::PrinterConfig p;
    p.language = std::move(language);
    p.model = "CW-C4000";
    p.resolution = {300, 300};
    p.colourProfile = std::move(profile);
    p.colourIntent = std::move(intent);
    return p;
}

std::expected<ColourPages, ConversionError> prepare(const printing::ColourPrinterGenerator& generator,
                                                    const model::PrinterConfig& printer,
                                                    const ColourQuality& quality = {}) {
    // Two equal pages let a test check that the page count is kept and that the second page is
    // treated like the first.
    return prepareColourPages(generator, printer, quality, {chartPage(), chartPage()});
}

void writeFile(const fs::path& path, std::size_t bytes, char fill = 'U') {
    // The stream is a temporary, closed at the end of the statement, so the file has its full size
    // on disk before the caller goes on to read it.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << std::string(bytes, fill);
}

TEST(ColourProfileError, TextsNameTheFileAndWhatToChange) {
    struct Case { ColourProfileError error; std::string text; };
    // Two paths test how the name is cut out: a trailing slash still gives "spot colours.ucl", and
    // "Auto", which has no folder, is given whole.
    const Case cases[] = {
        {ColourProfileError::unreadable("/Users/x/Profiles/Matte Paper C4000.icc"),
         "The colour profile Matte Paper C4000.icc couldn't be used. Choose it again in the printer's settings."},
        {ColourProfileError::needsRGB("/usr/share/color/icc/ghostscript/default_cmyk.icc"),
         "default_cmyk.icc is a CMYK profile, and this printer takes RGB. Choose an RGB profile."},
        {ColourProfileError::noAutomatic(Problem::noMediaType),
         "Automatic colour profile: choose the Media Type in the printer's settings."},
        {ColourProfileError::noAutomatic(Problem::noneInstalled),
         "Automatic colour profile: no Epson profile for this printer and media is installed."},
        {ColourProfileError::noAutomatic(Problem::chooseInk),
         "Automatic colour profile: choose the Black Ink in the printer's settings."},
        {ColourProfileError::spotList("/srv/labels/spot colours.ucl/"),
         "The spot colour list spot colours.ucl couldn't be read. Choose it again in the printer's settings."},
        {ColourProfileError::unreadable("Auto"),
         "The colour profile Auto couldn't be used. Choose it again in the printer's settings."},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.error.description(), c.text);
        EXPECT_EQ(ConversionError(c.error).message, c.text) << "the job's history shows the same text";
    }
}

TEST(ColourPages, WithoutAProfilePagesGoUnconvertedAndTheGeneratorGetsTheQuality) {
    // Declared before all three calls, so the check at the end of the test covers each of them:
    // without a profile nothing is logged.
    test::LogCapture log;
    ColourQuality quality;
    quality.mediaType = "M1";
    quality.speed = "150";
    quality.correction = "V";

    auto epson = prepare(EpsonRasterGenerator(), colourPrinter("ESC/P Colour", ""), quality);
    ASSERT_TRUE(epson) << epson.error().message;
    // The cast gives null both when nothing was rebuilt and when the rebuilt generator is of
    // another type, so the one assertion after it rules out both.
    auto* rebuilt = dynamic_cast<const EpsonRasterGenerator*>(epson->rebuilt.get());
    ASSERT_TRUE(rebuilt);
    EXPECT_FALSE(rebuilt->separation());
    EXPECT_EQ(rebuilt->quality(), quality);
    ASSERT_EQ(epson->pages.size(), 2u);
    EXPECT_EQ(epson->pages[0], encoded(chartPage()));
    EXPECT_EQ(epson->pages[1], epson->pages[0]);

    auto label = prepare(ESCLabelGenerator(), colourPrinter("ESC/Label", ""), quality);
    ASSERT_TRUE(label) << label.error().message;
    auto* esc = dynamic_cast<const ESCLabelGenerator*>(label->rebuilt.get());
    ASSERT_TRUE(esc);
    EXPECT_TRUE(esc->printerCorrection()) << "no profile on the host: the printer corrects";
    EXPECT_EQ(esc->quality(), quality);
    EXPECT_FALSE(esc->spotColours());
    EXPECT_EQ(label->pages[0], encoded(chartPage()));

    auto other = prepare(OtherColourGenerator(), colourPrinter("ESC/Label", ""), quality);
    ASSERT_TRUE(other);
    // A null `rebuilt` means the caller goes on with the generator it passed in. That isn't an
    // error: the pages are still returned.
    EXPECT_FALSE(other->rebuilt);
    EXPECT_TRUE(log.starting("[Print] colour profile ").empty());
}

TEST(ColourPages, AnRGBProfileIsAppliedByTheServerWithThePrintersIntent) {
    // The test loads the profile itself to work out the expected pages, so it compares the result
    // with a conversion made outside prepareColourPages.
    auto profile = ColourProfile::fromFile(ct::adobeRGB);
    ASSERT_TRUE(profile);
    struct Case { std::string intentText; Intent intent; };
    // An intent that matches no name exactly falls back to perceptual instead of failing the job.
    // The log line still repeats the text as it was set, so the empty one ends in
    // "AdobeRGB1998.icc, " with nothing after the comma and space.
    const Case cases[] = {
        {"Relative Colorimetric", Intent::relative},
        {"Saturation", Intent::saturation},
        {"relative colorimetric", Intent::perceptual}, // names are exact
        {"", Intent::perceptual},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.intentText);
        // A fresh capture for each case, as the comparison below is with the whole list of lines
        // and would otherwise see those of earlier cases.
        test::LogCapture log;
        auto out = prepare(ESCLabelGenerator(), colourPrinter("ESC/Label", ct::adobeRGB.string(), c.intentText));
        ASSERT_TRUE(out) << out.error().message;
        auto converted = profile->convert(chartPage(), c.intent);
        ASSERT_TRUE(converted);
        ASSERT_EQ(out->pages.size(), 2u);
        EXPECT_EQ(out->pages[0], encoded(*converted));
        // Without this, a conversion that changed nothing would also pass the comparison above.
        EXPECT_NE(out->pages[0], encoded(chartPage()));
        auto* esc = dynamic_cast<const ESCLabelGenerator*>(out->rebuilt.get());
        ASSERT_TRUE(esc);
        EXPECT_FALSE(esc->printerCorrection()) << "matched on the host: the printer's correction goes off";
        // One line is expected although there are two pages: the profile is logged once for the
        // job, not once a page.
        EXPECT_EQ(log.starting("[Print] colour profile "),
                  std::vector<std::string>{"[Print] colour profile AdobeRGB1998.icc, " + c.intentText});
    }

    // The ESC/P2 raster generator gets the converted pages and separates nothing.
    auto epson = prepare(EpsonRasterGenerator(), colourPrinter("ESC/P Colour", ct::adobeRGB.string()));
    ASSERT_TRUE(epson);
    auto* rebuilt = dynamic_cast<const EpsonRasterGenerator*>(epson->rebuilt.get());
    ASSERT_TRUE(rebuilt);
    EXPECT_FALSE(rebuilt->separation());
    EXPECT_EQ(epson->pages[0], encoded(*profile->convert(chartPage(), Intent::perceptual)));

    // Any other colour generator keeps its place and gets converted pages.
    auto other = prepare(OtherColourGenerator(), colourPrinter("ESC/Label", ct::adobeRGB.string()));
    ASSERT_TRUE(other);
    EXPECT_FALSE(other->rebuilt);
    // Same profile and same fallback intent as for the ESC/P2 generator above, so equal pages show
    // that an RGB conversion doesn't depend on which generator follows.
    EXPECT_EQ(other->pages[0], epson->pages[0]);
}

TEST(ColourPages, ACMYKProfileSeparatesInTheESCP2GeneratorAndIsRefusedElsewhere) {
    {
        test::LogCapture log;
        auto out = prepare(EpsonRasterGenerator(),
                           colourPrinter("ESC/P Colour", ct::ghostscriptCMYK.string(), "Relative Colorimetric"));
        ASSERT_TRUE(out) << out.error().message;
        auto* rebuilt = dynamic_cast<const EpsonRasterGenerator*>(out->rebuilt.get());
        // Both pointers are tested before the lines below follow them. The separation holds the
        // profile and the intent, which the generator needs later because the pages reach it in
        // their plain colours.
        ASSERT_TRUE(rebuilt && rebuilt->separation());
        EXPECT_EQ(rebuilt->separation()->profile.kind, ColourProfile::Kind::cmyk);
        EXPECT_EQ(rebuilt->separation()->intent, Intent::relative);
        EXPECT_EQ(out->pages[0], encoded(chartPage())) << "the generator separates: the pages come unconverted";
        EXPECT_EQ(log.starting("[Print] colour profile "),
                  std::vector<std::string>{"[Print] colour profile default_cmyk.icc, Relative Colorimetric"});
    }
    for (bool escLabel : {true, false}) {
        test::LogCapture log;
        const ESCLabelGenerator esc;
        const OtherColourGenerator other;
        // Both generators live until the end of the loop's body and the reference binds to one of
        // them without a copy. The cast gives the two branches a common type, which they lack as
        // unrelated derived classes.
        const printing::ColourPrinterGenerator& generator =
            escLabel ? static_cast<const printing::ColourPrinterGenerator&>(esc) : other;
        auto out = prepare(generator, colourPrinter("ESC/Label", ct::ghostscriptCMYK.string()));
        ASSERT_FALSE(out);
        EXPECT_EQ(out.error().cause, ConversionError(ColourProfileError::needsRGB(ct::ghostscriptCMYK.string())).cause);
        EXPECT_EQ(out.error().message,
                  "default_cmyk.icc is a CMYK profile, and this printer takes RGB. Choose an RGB profile.");
        // The line stands for a profile in use, so a refused one must leave none.
        EXPECT_TRUE(log.starting("[Print] colour profile ").empty());
    }
}

TEST(ColourPages, AProfileThatCannotBeUsedFailsTheJob) {
    test::TempDir dir;
    writeFile(dir.path() / "notes.icc", 4000);
    std::vector<std::uint8_t> cut = ct::readBytes(ct::adobeRGB);
    // An ICC header is 128 bytes long, so this file keeps its whole header and loses everything
    // after it. A check of the header alone would accept it.
    cut.resize(128);
    std::ofstream(dir.path() / "cut.icc", std::ios::binary)
        .write(reinterpret_cast<const char*>(cut.data()), static_cast<std::streamsize>(cut.size()));
    // The list mixes files that can't be opened or parsed with real profiles of kinds that aren't
    // taken here (grey and named colours) and a folder. All of them must give the same error,
    // which names the last part of the path.
    const std::vector<std::string> paths = {
        (dir.path() / "missing.icc").string(),
        (dir.path() / "notes.icc").string(),
        (dir.path() / "cut.icc").string(),
        ct::ghostscriptGrey.string(),
        ct::namedColours.string(),
        dir.path().string(),
        "Auto", // only "auto" itself is the automatic choice
        "AUTO",
    };
    for (const auto& path : paths) {
        test::LogCapture log;
        auto out = prepare(ESCLabelGenerator(), colourPrinter("ESC/Label", path));
        ASSERT_FALSE(out) << path;
        EXPECT_EQ(out.error().cause, ConversionError(ColourProfileError::unreadable(path)).cause) << path;
        EXPECT_EQ(out.error().message, "The colour profile " + lastPathComponent(path) +
                                           " couldn't be used. Choose it again in the printer's settings.");
        EXPECT_TRUE(log.starting("[Print] colour profile ").empty());
    }
}

TEST(ColourPages, AutoChoosesAmongTheImportedAndTheSystemsEpsonProfiles) {
    test::TempHome home;
    const fs::path imported = files::configurationDirectory() / "ColorProfiles";
    const fs::path system = home.path() / ".local/share/icc";
    fs::create_directories(imported);
    fs::create_directories(system);
    auto printer = colourPrinter("ESC/Label", "auto", "Saturation");
    ColourQuality quality;
    quality.mediaType = "M1";

    // Nothing installed for this printer.
    auto none = prepare(ESCLabelGenerator(), printer, quality);
    // The folders exist but hold no profile yet, so this is the case of nothing found rather than
    // of a missing setting: the media type is already set.
    ASSERT_FALSE(none);
    EXPECT_EQ(none.error().message, "Automatic colour profile: no Epson profile for this printer and media is installed.");

    // The system's folder, then the imported one, which takes precedence.
    fs::copy_file(ct::colordSRGB, system / "Matte Paper C4000.icc");
    test::LogCapture log;
    auto fromSystem = prepare(ESCLabelGenerator(), printer, quality);
    ASSERT_TRUE(fromSystem) << fromSystem.error().message;
    // The copy in the other folder stays where it is, so both fit now and the order of precedence
    // decides. Underscores in place of spaces must match too, and they let the log show which of
    // the two was taken.
    fs::copy_file(ct::adobeRGB, imported / "Matte_Paper_C4000.icc");
    auto fromImported = prepare(ESCLabelGenerator(), printer, quality);
    ASSERT_TRUE(fromImported) << fromImported.error().message;
    EXPECT_EQ(log.starting("[Print] colour profile "),
              (std::vector<std::string>{"[Print] colour profile Matte Paper C4000.icc, Saturation",
                                        "[Print] colour profile Matte_Paper_C4000.icc, Saturation"}));
    auto adobe = ColourProfile::fromFile(ct::adobeRGB);
    ASSERT_TRUE(adobe);
    // A second proof of the choice, from the pixels: the system's copy is an sRGB profile and the
    // imported one is AdobeRGB, so picking the wrong file would change the page.
    EXPECT_EQ(fromImported->pages[0], encoded(*adobe->convert(chartPage(), Intent::saturation)));
    // The cast to a reference throws when the type is another, which fails the test, so no
    // separate null check of a pointer follows.
    EXPECT_FALSE(dynamic_cast<const ESCLabelGenerator&>(*fromImported->rebuilt).printerCorrection());

    // What the search cannot decide is for the user to choose.
    quality.mediaType = "";
    auto noMedia = prepare(ESCLabelGenerator(), printer, quality);
    ASSERT_FALSE(noMedia);
    EXPECT_EQ(noMedia.error().cause, ConversionError(ColourProfileError::noAutomatic(Problem::noMediaType)).cause);
    EXPECT_EQ(noMedia.error().message, "Automatic colour profile: choose the Media Type in the printer's settings.");

    // Two profiles now fit the new model and medium and differ only in BK and MK. With no black
    // ink set the search must refuse to pick one. Setting "MK" leaves a single match, and the same
    // call succeeds.
    printer.model = "CW-C6000";
    quality.mediaType = "M1";
    fs::copy_file(ct::adobeRGB, imported / "Matte Paper C6000 BK.icc");
    fs::copy_file(ct::adobeRGB, imported / "Matte Paper C6000 MK.icc");
    auto bothInks = prepare(ESCLabelGenerator(), printer, quality);
    ASSERT_FALSE(bothInks);
    EXPECT_EQ(bothInks.error().message, "Automatic colour profile: choose the Black Ink in the printer's settings.");
    quality.blackInk = "MK";
    EXPECT_TRUE(prepare(ESCLabelGenerator(), printer, quality));
}

TEST(ColourPages, TheSpotColourListIsReadWholeBelowItsLimit) {
    test::TempDir dir;
    struct Case { std::string name; std::optional<std::size_t> size; bool used; };
    // The limit itself is already too much: 1,999,999 bytes are taken and 2,000,000 are not. An
    // empty file is refused like a missing one, while a single byte is enough. No size means that
    // the file is never written.
    const Case cases[] = {
        {"spots.ucl", 1'999'999, true},
        {"large.ucl", 2'000'000, false},
        {"larger.ucl", 5'000'000, false},
        {"small.ucl", 1, true},
        {"empty.ucl", 0, false},
        {"missing.ucl", std::nullopt, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path path = dir.path() / c.name;
        if (c.size) writeFile(path, *c.size);
        ColourQuality quality;
        quality.spotColourList = path.string();
        auto out = prepare(ESCLabelGenerator(), colourPrinter("ESC/Label", ""), quality);
        if (c.used) {
            ASSERT_TRUE(out) << out.error().message;
            auto* esc = dynamic_cast<const ESCLabelGenerator*>(out->rebuilt.get());
            ASSERT_TRUE(esc && esc->spotColours());
            // The whole content is compared, so a list cut short on reading would fail here even
            // though it was accepted.
            EXPECT_EQ(*esc->spotColours(), printing::Bytes(*c.size, 'U'));
        } else {
            ASSERT_FALSE(out);
            EXPECT_EQ(out.error().cause, ConversionError(ColourProfileError::spotList(path.string())).cause);
            EXPECT_EQ(out.error().message, "The spot colour list " + c.name +
                                               " couldn't be read. Choose it again in the printer's settings.");
        }
    }
    // Nor is a FIFO, a link to a device or a file of a gigabyte, which are
    // refused at once rather than waited on or read.
    for (const auto kind : test::hostileFiles()) {
        SCOPED_TRACE(test::hostileFileName(kind));
        const fs::path path = dir.path() / ("hostile " + std::to_string(int(kind)) + ".ucl");
        // The size asked for is 2^30, or 1,073,741,824 bytes, far above the limit tested before.
        ASSERT_TRUE(test::makeHostileFile(kind, path, std::uintmax_t(1) << 30));
        ColourQuality quality;
        quality.spotColourList = path.string();
        testing::internal::CaptureStdout();
        auto out = prepare(ESCLabelGenerator(), colourPrinter("ESC/Label", ""), quality);
        // The capture is ended before the assertions, because a failing ASSERT leaves the function
        // at once and would leave standard output redirected for the tests that follow.
        const std::string told = testing::internal::GetCapturedStdout();
        ASSERT_FALSE(out);
        EXPECT_EQ(out.error().cause, ConversionError(ColourProfileError::spotList(path.string())).cause);
        EXPECT_NE(told.find("[ColourPages] Couldn't read " + path.string()), std::string::npos) << told;
    }
    // A folder is no list; the ESC/P2 raster generator takes none and reads none.
    ColourQuality quality;
    // The same unusable path goes to both generators: it fails the job where the list is used and
    // has no effect where it isn't.
    quality.spotColourList = dir.path().string();
    EXPECT_FALSE(prepare(ESCLabelGenerator(), colourPrinter("ESC/Label", ""), quality));
    EXPECT_TRUE(prepare(EpsonRasterGenerator(), colourPrinter("ESC/P Colour", ""), quality));
}

TEST(ColourPages, APageThatCannotBeEncodedFailsWithItsNumber) {
    graphics::Image broken = chartPage();
    // Ten bytes can't hold two rows of four-byte pixels for the chart, while width and height
    // still claim they do, so encoding this page must fail.
    broken.pixels.resize(10);
    auto out = prepareColourPages(ESCLabelGenerator(), colourPrinter("ESC/Label", ""), {}, {chartPage(), broken});
    ASSERT_FALSE(out);
    // The error counts pages from zero: the good page is 0 and the broken one is 1.
    EXPECT_EQ(out.error().cause, ConversionError(printing::GeneratorError::imageEncodingFailed(1)).cause);
}

// Through the conversion: the rebuilt generator is the one that prints, and
// a profile error ends the conversion with its text.
TEST(ColourPages, TheConversionPrintsWithTheRebuiltGenerator) {
    test::TempDir dir;
    writeFile(dir.path() / "spots.ucl", 300, 'S');
    // One page of 72 by 36 points in a single colour. In bytes the colour is 0.2 × 255 = 51, 0.6 ×
    // 255 = 153 and 0.8 × 255 = 204, the values given to the reference conversion further down.
    auto pdf = pdf::fixtures::makePDF({{72, 36, [](cairo_t* cr, int) {
        cairo_set_source_rgb(cr, 0.2, 0.6, 0.8);
        cairo_paint(cr);
    }}});
    auto printer = colourPrinter("ESC/Label", ct::adobeRGB.string(), "Perceptual");
    // At 72 dots per inch a point is one pixel, so the label comes out 72 pixels wide.
    printer.resolution = {72};
    printer.colourQuality = R"({"spotColourList": ")" + (dir.path() / "spots.ucl").string() + R"(", "correction": "V"})";
    // The generator is made from the language alone and knows neither the profile nor the spot
    // list. Whatever the job shows of the list must therefore come from the generator rebuilt on
    // the way.
    const auto generator = printing::makeGenerator(printer.language);
    const auto pipeline = PDFPrintPipeline::makeDefault();
    auto out = pipeline.convertForPrinter(pdf::fixtures::asBytes(pdf), *generator, printer, std::nullopt, 1);
    ASSERT_TRUE(out) << out.error().message;
    const std::string job(out->begin(), out->end());
    // The upload gives the length, 300, and then the file's bytes as they are. The fill letter S
    // was chosen in writeFile's call above, so the run of 300 can be recognised.
    EXPECT_NE(job.find("~DYR:BPSPOT.UCL,B,UCL,300,0," + std::string(300, 'S')), std::string::npos) << job.substr(0, 300);
    // The PNG it uploads holds the page in the profile's values.
    const std::string marker = "~DYR:BPLABEL.PNG,B,P,";
    const std::size_t at = job.find(marker);
    ASSERT_NE(at, std::string::npos);
    // After the marker come the PNG's size in decimal digits, two commas and then its bytes. The
    // digits end at `comma` and the data starts two further on. The string is a byte-for-byte copy
    // of the job, so a position found in it holds in `out` as well.
    const std::size_t comma = job.find(",,", at + marker.size());
    const std::size_t size = std::stoul(job.substr(at + marker.size(), comma - at - marker.size()));
    auto png = graphics::decodePNG(std::span(out->data() + comma + 2, size));
    ASSERT_TRUE(png);
    EXPECT_EQ(png->width, 72);
    // The expected colour comes from a separate tool, transicc, and not from ColourProfile, so a
    // mistake in the conversion can't cancel itself out. Intent 0 is the ICC number for
    // perceptual, as set on the printer.
    const auto values = ct::transiccFromSRGB(ct::adobeRGB, 0, {{51, 153, 204}}, 3);
    ASSERT_EQ(values.size(), 1u);
    // The middle of the 72 by 36 page, away from any edge. Pixels are blue, green, red, alpha, so
    // index 2 is compared with the red value. A difference of 2 allows for rounding between the
    // two conversions.
    const std::uint8_t* centre = png->row(18) + 36 * 4;
    EXPECT_NEAR(centre[2], values[0][0], 2);
    EXPECT_NEAR(centre[1], values[0][1], 2);
    EXPECT_NEAR(centre[0], values[0][2], 2);

    // Only the profile changes. The same generator and page printed a moment ago, so the refusal
    // comes from the CMYK profile.
    printer.colourProfile = ct::ghostscriptCMYK.string();
    auto refused = pipeline.convertForPrinter(pdf::fixtures::asBytes(pdf), *generator, printer, std::nullopt, 1);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message,
              "default_cmyk.icc is a CMYK profile, and this printer takes RGB. Choose an RGB profile.");

    // An ESC/P2 raster printer separates the same page with the profile.
    printer.language = "ESC/P Colour";
    printer.resolution = {360, 360};
    printer.colourIntent = "Saturation";
    printer.colourQuality = R"({"mediaType": "M1"})";
    const auto epson = printing::makeGenerator(printer.language);
    auto separated = pipeline.convertForPrinter(pdf::fixtures::asBytes(pdf), *epson, printer, std::nullopt, 1);
    ASSERT_TRUE(separated) << separated.error().message;
    // The expected job is built beside the pipeline from its parts: the page rendered at the same
    // 360 dpi, the settings and quality read from the same printer, and a generator given the
    // profile directly.
    auto pages = PDFKitRasterizer(true, false).rasterize(pdf::fixtures::asBytes(pdf), 360, 360);
    ASSERT_TRUE(pages);
    const auto options = printer.makeJobSettings();
    const auto quality = ColourQuality::fromJSON(printer.colourQuality);
    const EpsonRasterGenerator withProfile(ColourProfile::fromFile(ct::ghostscriptCMYK), Intent::saturation, quality);
    EXPECT_EQ(*separated, *withProfile.generateColour({encoded((*pages)[0])}, options));
    // A generator with the same quality but no profile must give other bytes. Otherwise the
    // equality above would also hold if the profile were ignored.
    EXPECT_NE(*separated, *EpsonRasterGenerator(quality).generateColour({encoded((*pages)[0])}, options));
}

} // namespace
} // namespace brevanto::server
