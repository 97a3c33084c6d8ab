/*
 * Holds ColourProfile to its rules from the outside in: first the header bytes that decide between
 * RGB and CMYK, then what a file must be before it loads, then the two conversions. Pages go
 * through convert() with an RGB profile and through separate() with a CMYK one, and their results
 * are compared with those of the transicc tool for one shared colour chart. The later tests cover
 * transparency, unusable pages, the names of the intents and the use of one profile by several
 * threads. The profiles come from files on the system, so most tests begin by loading one.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "BrevantoPrinting/colour/ColourProfile.h"
#include "platform/testing/HostileFiles.h"
#include "platform/testing/TempHome.h"
#include "platform/colour/tests/ColourFixtures.h"

using namespace brevanto;
using namespace brevanto::colourtest;
using printing::ColourProfile;
using Kind = ColourProfile::Kind;
using Intent = ColourProfile::Intent;

namespace {

// The function returns a value, so it cannot use the ASSERT macros, which return nothing. A failed
// load is recorded as a test failure and the test goes on with sRGB, so that the caller needs no
// check of its own.
ColourProfile load(const std::filesystem::path& path) {
    auto p = ColourProfile::fromFile(path);
    if (!p) {
        ADD_FAILURE() << "cannot load " << path;
        return ColourProfile{colour::Profile::sRGB(), Kind::rgb};
    }
    return *p;
}

// The chart as one row of opaque BGRA pixels.
graphics::Image chartImage(const std::vector<std::array<std::uint8_t, 3>>& chart) {
    // The fill of 255 leaves each alpha byte opaque, so the premultiplied values equal the plain
    // ones and the loop writes colours only.
    graphics::Image img = graphics::Image::make(static_cast<int>(chart.size()), 1,
                                                graphics::PixelFormat::BGRA8Premultiplied, 255);
    for (std::size_t i = 0; i < chart.size(); ++i) {
        // The chart holds red, green, blue and the pixel blue, green, red. A chart entry {10, 20,
        // 30} is stored as 30, 20, 10, 255.
        img.pixels[i * 4] = chart[i][2];
        img.pixels[i * 4 + 1] = chart[i][1];
        img.pixels[i * 4 + 2] = chart[i][0];
    }
    return img;
}

// The engine's number of each intent, as transicc takes it.
int engineNumber(Intent intent) {
    switch (intent) {
    case Intent::perceptual: return 0;
    case Intent::relative: return 1;
    case Intent::saturation: return 2;
    case Intent::absolute: return 3;
    }
    return 0;
}

} // namespace

// The kind is decided from the bytes alone, before any colour engine sees them. A row with no kind
// is data that must be refused at this first step.
TEST(ColourProfile, HeaderCheck) {
    const auto rgb = readBytes(adobeRGB);
    const auto cmyk = readBytes(ghostscriptCMYK);
    // Takes the bytes by value, so the profile read above stays as it is for the other rows.
    // Exactly four characters are written, without the terminator. In an ICC header offset 16
    // holds the colour space code and offset 36 the "acsp" signature.
    auto with = [](std::vector<std::uint8_t> bytes, std::size_t at, const char* text) {
        std::memcpy(bytes.data() + at, text, 4);
        return bytes;
    };
    struct Case { const char* what; std::vector<std::uint8_t> data; std::optional<Kind> kind; };
    // Two rows fix the length limit: 128 bytes, the bare header, are refused and 129 are accepted.
    // The codes are compared exactly, so "rgb " and "ACSP" fail on their case alone.
    const Case cases[] = {
        {"RGB profile", rgb, Kind::rgb},
        {"CMYK profile", cmyk, Kind::cmyk},
        {"cut to the 128-byte header", std::vector(rgb.begin(), rgb.begin() + 128), std::nullopt},
        {"header and one more byte", std::vector(rgb.begin(), rgb.begin() + 129), Kind::rgb},
        {"grey profile", readBytes(ghostscriptGrey), std::nullopt},
        {"grey code in an RGB header", with(rgb, 16, "GRAY"), std::nullopt},
        {"Lab code", with(rgb, 16, "Lab "), std::nullopt},
        {"RGB code in lower case", with(rgb, 16, "rgb "), std::nullopt},
        {"no file signature", with(rgb, 36, "ACSP"), std::nullopt},
        {"nothing", {}, std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(ColourProfile::kindOf(c.data), c.kind) << c.what;
}

// Loading asks for more than the header check. The CMYK tables under an RGB header and the
// scanner's profile are both shown to pass kindOf() before they are refused, which proves that a
// later step turns them away.
TEST(ColourProfile, OnlyUsableOutputProfilesLoad) {
    auto rgb = ColourProfile::fromFile(adobeRGB);
    ASSERT_TRUE(rgb);
    EXPECT_EQ(rgb->kind, Kind::rgb);
    auto cmyk = ColourProfile::fromFile(ghostscriptCMYK);
    ASSERT_TRUE(cmyk);
    EXPECT_EQ(cmyk->kind, Kind::cmyk);
    EXPECT_EQ(cmyk->space.colourSpace(), colour::ColourSpace::cmyk);

    const auto rgbBytes = readBytes(adobeRGB);
    // Not const, unlike the RGB bytes, because its colour space code is overwritten in place
    // further down.
    auto cmykBytes = readBytes(ghostscriptCMYK);
    // The header alone passes the check but is no profile.
    EXPECT_FALSE(ColourProfile::fromICCData(std::span(rgbBytes).first(129)));
    // An RGB header over CMYK tables: the engine cannot link it as RGB.
    std::memcpy(cmykBytes.data() + 16, "RGB ", 4);
    // Without this assertion the refusal on the next line could come from the header check, and
    // the test would say nothing about linking.
    ASSERT_EQ(ColourProfile::kindOf(cmykBytes), Kind::rgb);
    EXPECT_FALSE(ColourProfile::fromICCData(cmykBytes));
    // A scanner's profile passes the header check but cannot be an output.
    const auto scanner = inputOnlyRGBProfile();
    ASSERT_EQ(ColourProfile::kindOf(scanner), Kind::rgb);
    // The engine can open the scanner's profile, so what makes it unusable here is its direction
    // and not damaged data.
    ASSERT_TRUE(colour::Profile::fromICC(scanner));
    EXPECT_FALSE(ColourProfile::fromICCData(scanner));
    // Both grey profiles belong to neither kind, and a path that does not exist gives the same
    // empty result as they do, not an exception.
    EXPECT_FALSE(ColourProfile::fromFile(ghostscriptGrey));
    EXPECT_FALSE(ColourProfile::fromFile(freeGrey));
    EXPECT_FALSE(ColourProfile::fromFile("/nonexistent/profile.icc"));
}

// A profile's file is anyone's to replace: a FIFO, a link to /dev/zero or
// a file past the bound gives no profile at once, told once; a link to a
// real profile (as system folders keep them) is still read.
TEST(ColourProfile, FilesThatAreNoProfileFilesAreRefusedWithoutBlocking) {
    brevanto::test::TempDir dir;
    for (const auto kind : brevanto::test::hostileFiles()) {
        SCOPED_TRACE(brevanto::test::hostileFileName(kind));
        // The number in the name gives each kind of file its own path, so the message checked
        // below belongs to this file and not to an earlier one.
        const auto path = dir.path() / ("Printer " + std::to_string(int(kind)) + ".icc");
        // One byte past the bound is the smallest size that must be refused for being too large.
        ASSERT_TRUE(brevanto::test::makeHostileFile(kind, path, ColourProfile::maxFileBytes + 1));
        testing::internal::CaptureStdout();
        EXPECT_FALSE(ColourProfile::fromFile(path));
        // The second call repeats the first on purpose: it must fail again, but without a second
        // message.
        EXPECT_FALSE(ColourProfile::fromFile(path));
        const std::string told = testing::internal::GetCapturedStdout();
        // A search from the end that finds the prefix at position 0 shows two things: the output
        // begins with it, and it does not occur again later.
        EXPECT_EQ(told.rfind("[ColourProfile] Couldn't read " + path.string() + ": "), 0u) << told;
        // The first newline must be the last character, so exactly one line was written. Empty
        // output would satisfy this comparison too, because both sides wrap to the same largest
        // value; the check before it is the one that catches silence.
        EXPECT_EQ(told.find('\n'), told.size() - 1) << "told once: " << told;
    }
    const auto link = dir.path() / "Linked.icc";
    std::filesystem::create_symlink(adobeRGB, link);
    EXPECT_TRUE(ColourProfile::fromFile(link));
}

// A difference of one level in 255 is allowed for each channel, which leaves room for rounding but
// not for a wrong intent that shifts colours further. Each profile is tried with each intent.
TEST(ColourProfile, ConvertAndSeparateAgreeWithTransicc) {
    const auto chart = colourChart();
    const graphics::Image page = chartImage(chart);
    for (const auto& path : {adobeRGB, colordSRGB}) {
        const ColourProfile profile = load(path);
        for (Intent intent : ColourProfile::allIntents) {
            // The 3 is the number of output channels for an RGB profile; the CMYK half below asks
            // for 4. The size is asserted before the loops, since they index the reference by
            // chart position.
            auto expected = transiccFromSRGB(path, engineNumber(intent), chart, 3);
            ASSERT_EQ(expected.size(), chart.size());
            auto out = profile.convert(page, intent);
            ASSERT_TRUE(out);
            ASSERT_EQ(out->width, page.width);
            ASSERT_EQ(out->height, 1);
            ASSERT_EQ(out->format, graphics::PixelFormat::BGRA8Premultiplied);
            for (std::size_t i = 0; i < chart.size(); ++i) {
                const std::uint8_t* p = out->pixels.data() + i * 4;
                // Turned from the pixel's blue, green, red into the reference's red, green, blue,
                // so that one index serves both.
                const int got[3] = {p[2], p[1], p[0]};
                for (int c = 0; c < 3; ++c)
                    EXPECT_LE(std::abs(got[c] - expected[i][c]), 1) << path << " " << ColourProfile::rawValue(intent)
                                                                    << " colour " << i << " channel " << c;
                EXPECT_EQ(p[3], 255);
            }
        }
    }
    for (const auto& path : {ghostscriptCMYK, std::filesystem::path("/usr/share/color/icc/ghostscript/ps_cmyk.icc")}) {
        const ColourProfile profile = load(path);
        for (Intent intent : ColourProfile::allIntents) {
            auto expected = transiccFromSRGB(path, engineNumber(intent), chart, 4);
            ASSERT_EQ(expected.size(), chart.size());
            auto ink = profile.separate(page, intent);
            ASSERT_TRUE(ink);
            // Separation gives plain ink bytes, four a pixel and no alpha. They are compared with
            // the reference at the same index, so both list the inks in the same order.
            ASSERT_EQ(ink->size(), chart.size() * 4);
            for (std::size_t i = 0; i < chart.size(); ++i)
                for (int c = 0; c < 4; ++c)
                    EXPECT_LE(std::abs((*ink)[i * 4 + c] - expected[i][c]), 1)
                        << path << " " << ColourProfile::rawValue(intent) << " colour " << i << " channel " << c;
        }
    }
}

// Expected values are worked out from the converted opaque pixel, so the test fixes where the
// blending happens: the result moves towards paper white, or towards no ink, in proportion to the
// alpha.
TEST(ColourProfile, TransparencyIsPaperWhiteOrNoInk) {
    const ColourProfile rgb = load(adobeRGB);
    const ColourProfile cmyk = load(ghostscriptCMYK);
    // Four pixels of one colour (premultiplied B, G, R, A): opaque, half,
    // a quarter and fully transparent.
    const std::uint8_t colour[3] = {40, 160, 220}; // B, G, R
    graphics::Image page = graphics::Image::make(4, 1, graphics::PixelFormat::BGRA8Premultiplied);
    const unsigned alpha[4] = {255, 128, 64, 0};
    for (int x = 0; x < 4; ++x) {
        // Premultiplies with rounding to the nearest level. Red 220 at alpha 128 gives (28160 +
        // 127) / 255 = 110.
        for (int c = 0; c < 3; ++c) page.pixels[x * 4 + c] = static_cast<std::uint8_t>((colour[c] * alpha[x] + 127) / 255);
        page.pixels[x * 4 + 3] = static_cast<std::uint8_t>(alpha[x]);
    }
    auto converted = rgb.convert(page, Intent::relative);
    auto ink = cmyk.separate(page, Intent::perceptual);
    ASSERT_TRUE(converted && ink);
    // Index 12 is where the fourth pixel starts, the fully transparent one. It must come out as
    // exact white here and as exactly no ink below, with no tolerance.
    for (int c = 0; c < 3; ++c) EXPECT_EQ(converted->pixels[12 + c], 255);
    for (int c = 0; c < 4; ++c) EXPECT_EQ((*ink)[12 + c], 0);
    for (int x = 1; x < 3; ++x) {
        for (int c = 0; c < 3; ++c) {
            const int opaque = converted->pixels[c];
            // An opaque value of 100 at alpha 128 gives 255 - 155 * 128 / 255 = 255 - 77 = 178.
            // The tolerance of 2 covers this truncation together with the rounding of the
            // premultiplied input.
            const int blended = 255 - (255 - opaque) * static_cast<int>(alpha[x]) / 255;
            EXPECT_LE(std::abs(converted->pixels[x * 4 + c] - blended), 2) << x << " " << c;
        }
        for (int c = 0; c < 4; ++c) {
            const int opaque = (*ink)[c];
            // Ink simply shrinks with the alpha: 200 at alpha 64 gives 200 * 64 / 255 = 50.
            EXPECT_LE(std::abs((*ink)[x * 4 + c] - opaque * static_cast<int>(alpha[x]) / 255), 2) << x << " " << c;
        }
        // The converted page is opaque even where the source was not, because the paper has
        // already been blended in.
        EXPECT_EQ(converted->pixels[x * 4 + 3], 255);
    }
}

TEST(ColourProfile, WrongKindAndUnusablePagesGiveNothing) {
    const ColourProfile rgb = load(adobeRGB);
    const ColourProfile cmyk = load(ghostscriptCMYK);
    const graphics::Image page = graphics::Image::make(3, 2, graphics::PixelFormat::BGRA8Premultiplied, 255);
    // The page itself is usable, so only the kind of the profile can be the cause: convert()
    // refuses a CMYK profile and separate() an RGB one.
    EXPECT_FALSE(cmyk.convert(page, Intent::perceptual));
    EXPECT_FALSE(rgb.separate(page, Intent::perceptual));
    EXPECT_FALSE(rgb.convert(graphics::Image{}, Intent::perceptual));
    EXPECT_FALSE(cmyk.separate(graphics::Image{}, Intent::perceptual));
    // A page claiming more pixels than memory can count is refused before
    // anything is allocated.
    graphics::Image huge;
    // The size is claimed without any pixels behind it. INT_MAX rows of 8589934588 bytes come to
    // just under 2 to the power of 64, so the refusal has to come from the numbers and not from a
    // failed read.
    huge.width = INT_MAX;
    huge.height = INT_MAX;
    huge.format = graphics::PixelFormat::BGRA8Premultiplied;
    // Widened before the multiplication, because INT_MAX * 4 would overflow an int.
    huge.bytesPerRow = static_cast<std::size_t>(INT_MAX) * 4;
    EXPECT_FALSE(rgb.convert(huge, Intent::perceptual));
    EXPECT_FALSE(cmyk.separate(huge, Intent::perceptual));
    // Grey pages are taken as neutral RGB.
    auto grey = rgb.convert(graphics::Image::make(2, 2, graphics::PixelFormat::Grey8, 255), Intent::relative);
    ASSERT_TRUE(grey);
    // Four grey bytes become 2 * 2 * 4 = 16 bytes. White stays white in each colour channel, and
    // the alpha is opaque.
    EXPECT_EQ(grey->pixels, std::vector<std::uint8_t>(16, 255));
}

// The names are matched whole and with their case, so a shortened or lower-case name gives no
// intent and the caller has to choose what to use. The second loop proves that each intent
// survives the way to its name and back.
TEST(ColourProfile, IntentsByRawValue) {
    struct Case { const char* raw; std::optional<Intent> intent; };
    const Case cases[] = {
        {"Perceptual", Intent::perceptual},
        {"Relative Colorimetric", Intent::relative},
        {"Saturation", Intent::saturation},
        {"Absolute Colorimetric", Intent::absolute},
        {"relative colorimetric", std::nullopt},
        {"Relative", std::nullopt},
        {"perceptual", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(ColourProfile::intentFromRawValue(c.raw), c.intent) << c.raw;
    for (Intent i : ColourProfile::allIntents) EXPECT_EQ(ColourProfile::intentFromRawValue(ColourProfile::rawValue(i)), i);
    EXPECT_EQ(ColourProfile::renderingIntent(Intent::relative), colour::RenderingIntent::relativeColorimetric);
    EXPECT_EQ(ColourProfile::renderingIntent(Intent::absolute), colour::RenderingIntent::absoluteColorimetric);
}

TEST(ColourProfile, OneProfileServesSeveralThreads) {
    const ColourProfile rgb = load(adobeRGB);
    const ColourProfile cmyk = load(ghostscriptCMYK);
    graphics::Image page = graphics::Image::make(97, 41, graphics::PixelFormat::BGRA8Premultiplied, 255);
    // Gives the colour channels a varied pattern below 251 and skips each fourth byte, so the
    // alpha stays opaque and any colour value is valid as premultiplied.
    for (std::size_t i = 0; i < page.pixels.size(); ++i)
        if (i % 4 != 3) page.pixels[i] = static_cast<std::uint8_t>(i * 37 % 251);
    // The reference results are made before any thread starts, and the threads only compare with
    // them. They must not be changed while the threads run.
    const auto converted = rgb.convert(page, Intent::saturation);
    const auto ink = cmyk.separate(page, Intent::relative);
    ASSERT_TRUE(converted && ink);
    std::vector<std::thread> threads;
    // Atomic because the threads count into it at the same time. Each does five rounds of two
    // comparisons, so 40 results are checked in all.
    std::atomic<int> mismatches{0};
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 5; ++i) {
                // Compares whole optionals, so a conversion that fails under load counts as a
                // mismatch too. Both profiles are in use at once, which also exercises what the
                // two conversions may share.
                if (rgb.convert(page, Intent::saturation) != converted) ++mismatches;
                if (cmyk.separate(page, Intent::relative) != ink) ++mismatches;
            }
        });
    // The threads hold references to the page, the profiles and the results, so all of them must
    // end before the count is read and these go out of scope.
    for (auto& t : threads) t.join();
    EXPECT_EQ(mismatches, 0);
}
