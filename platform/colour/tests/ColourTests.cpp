/*
 * Checks profile loading and pixel conversion against real ICC files, a profile built in memory
 * and the values transicc gives for the same colours. Profiles come from ICC bytes or a built-in
 * constructor, and two of them with a pixel layout each and an intent make a transform, which is
 * then applied to plain byte buffers. Creating either can yield nothing, so tests assert the
 * result before using it. The tests share no changing state and can run in any order, but they
 * need the installed profiles, and one also needs transicc.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include "platform/colour/Colour.h"
#include "platform/colour/tests/ColourFixtures.h"

using namespace brevanto;
using namespace brevanto::colour;
using namespace brevanto::colourtest;

namespace {

// A file that cannot be opened marks the test as failed without stopping it. The sRGB profile
// returned in its place lets the caller go on without handling an empty result.
Profile open(const std::filesystem::path& path) {
    auto bytes = readBytes(path);
    auto p = Profile::fromICC(bytes);
    if (!p) ADD_FAILURE() << "cannot open " << path;
    return p ? *p : Profile::sRGB();
}

// The order matters: TransformsAgreeWithTransicc uses the index both to pick an intent here and as
// the number passed to transicc, so a reordering would compare different intents.
constexpr RenderingIntent intents[] = {RenderingIntent::perceptual, RenderingIntent::relativeColorimetric,
                                       RenderingIntent::saturation, RenderingIntent::absoluteColorimetric};

} // namespace

TEST(ColourProfileLayer, SpaceAndClassComeFromTheProfile) {
    struct Case { std::filesystem::path path; ColourSpace space; DeviceClass cls; };
    const Case cases[] = {
        {adobeRGB, ColourSpace::rgb, DeviceClass::display},
        {ghostscriptCMYK, ColourSpace::cmyk, DeviceClass::output},
        {ghostscriptGrey, ColourSpace::grey, DeviceClass::display},
        {namedColours, ColourSpace::lab, DeviceClass::namedColour},
    };
    for (const auto& c : cases) {
        Profile p = open(c.path);
        EXPECT_EQ(p.colourSpace(), c.space) << c.path;
        EXPECT_EQ(p.deviceClass(), c.cls) << c.path;
    }
    EXPECT_EQ(Profile::sRGB().colourSpace(), ColourSpace::rgb);
}

TEST(ColourProfileLayer, OutputSupportFollowsTheProfilesTables) {
    for (auto intent : intents) {
        EXPECT_TRUE(open(adobeRGB).supportsOutput(intent));
        EXPECT_TRUE(open(ghostscriptCMYK).supportsOutput(intent));
    }
    // This profile holds only an A2B0 table, so input must be supported for all four intents on
    // the strength of that one table, and output for none.
    auto scanner = Profile::fromICC(inputOnlyRGBProfile());
    ASSERT_TRUE(scanner);
    EXPECT_EQ(scanner->colourSpace(), ColourSpace::rgb);
    EXPECT_EQ(scanner->deviceClass(), DeviceClass::input);
    for (auto intent : intents) {
        EXPECT_FALSE(scanner->supportsOutput(intent));
        EXPECT_TRUE(scanner->supportsInput(intent));
    }
}

TEST(ColourProfileLayer, UnreadableDataGivesNoProfile) {
    auto bytes = readBytes(adobeRGB);
    // A missing file reads as no bytes. Stopping here keeps first(100) and index 36 below within
    // bounds.
    ASSERT_GT(bytes.size(), 200u);
    EXPECT_FALSE(Profile::fromICC({}));
    // An ICC header takes 128 bytes, so 100 bytes end inside it.
    EXPECT_FALSE(Profile::fromICC(std::span(bytes).first(100)));
    std::vector<std::uint8_t> noSignature = bytes;
    // Bytes 36 to 39 of an ICC header spell "acsp"; changing the first spoils the signature and
    // leaves the rest intact.
    noSignature[36] = 'x';
    EXPECT_FALSE(Profile::fromICC(noSignature));
    std::vector<std::uint8_t> noise(4000, 0x5A);
    EXPECT_FALSE(Profile::fromICC(noise));
}

TEST(ColourProfileLayer, TransformsAgreeWithTransicc) {
    const auto chart = colourChart();
    // The chart twice: the second time every colour is a remembered one.
    std::vector<std::uint8_t> rgb;
    for (int pass = 0; pass < 2; ++pass)
        for (const auto& c : chart) rgb.insert(rgb.end(), c.begin(), c.end());
    // channels must match layout, since it sizes the output buffer and sets the step from one
    // colour to the next.
    struct Case { std::filesystem::path path; PixelLayout layout; int channels; };
    for (const Case& c : {Case{adobeRGB, PixelLayout::rgb8, 3}, Case{ghostscriptCMYK, PixelLayout::cmyk8, 4}}) {
        Profile to = open(c.path);
        for (int i = 0; i < 4; ++i) {
            auto expected = transiccFromSRGB(c.path, i, chart, c.channels);
            // transiccFromSRGB returns an empty list on failure or short output, so this must stop
            // the test before expected[k] is read.
            ASSERT_EQ(expected.size(), chart.size()) << "transicc failed for " << c.path;
            // The engine numbers its intents perceptual 0, relative 1, saturation 2, absolute 3.
            auto t = Transform::make(Profile::sRGB(), PixelLayout::rgb8, to, c.layout, intents[i]);
            ASSERT_TRUE(t);
            std::vector<std::uint8_t> out(2 * chart.size() * static_cast<std::size_t>(c.channels));
            // The count is in pixels, not bytes. The chart has 216 + 16 + 7 = 239 colours, so 478
            // pixels go in and CMYK output takes 1912 bytes.
            t->apply(rgb.data(), out.data(), 2 * chart.size());
            for (std::size_t k = 0; k < chart.size(); ++k) {
                // Start of the same colour in the second pass: for k = 1 in CMYK, bytes 4 to 7
                // must equal bytes 960 to 963.
                const std::size_t again = (chart.size() + k) * static_cast<std::size_t>(c.channels);
                EXPECT_TRUE(std::equal(out.begin() + static_cast<std::ptrdiff_t>(k * c.channels),
                                       out.begin() + static_cast<std::ptrdiff_t>((k + 1) * c.channels),
                                       out.begin() + static_cast<std::ptrdiff_t>(again)));
                // One step of difference is allowed for rounding to 8 bits. The bytes widen to int
                // before the subtraction, so a negative difference is handled properly.
                for (int ch = 0; ch < c.channels; ++ch)
                    EXPECT_LE(std::abs(out[k * c.channels + ch] - expected[k][ch]), 1)
                        << c.path << " intent " << i << " colour " << int(chart[k][0]) << "," << int(chart[k][1])
                        << "," << int(chart[k][2]) << " channel " << ch;
            }
        }
    }
}

TEST(ColourProfileLayer, FourBytePixelsLeaveTheirSpareByte) {
    auto t = Transform::make(Profile::sRGB(), PixelLayout::bgrx8, open(adobeRGB), PixelLayout::rgbx8,
                             RenderingIntent::relativeColorimetric);
    ASSERT_TRUE(t);
    // B, G, R, spare: pure red and white.
    const std::uint8_t in[] = {0, 0, 255, 17, 255, 255, 255, 99};
    // The spare bytes 44 and 55 differ from the input's 17 and 99, so the checks catch both a
    // copied and a cleared spare byte.
    std::uint8_t out[] = {1, 2, 3, 44, 5, 6, 7, 55};
    t->apply(in, out, 2);
    EXPECT_EQ(out[3], 44);
    EXPECT_EQ(out[7], 55);
    // Adobe RGB has a wider gamut than sRGB, so pure sRGB red lands below 255 there and only a
    // lower bound is checked.
    EXPECT_GT(out[0], 200); // red in R, G, B order
    EXPECT_LT(out[2], 10);
    EXPECT_EQ(out[4], 255);
    EXPECT_EQ(out[5], 255);
    EXPECT_EQ(out[6], 255);
}

TEST(ColourProfileLayer, LayoutsMustFitTheProfiles) {
    Profile cmyk = open(ghostscriptCMYK);
    // The first case fails on the destination, three channels for a CMYK profile, and the second
    // on the source, four inks for an RGB one. Byte order and a spare byte do not affect the fit,
    // so bgrx8 is accepted for sRGB.
    EXPECT_FALSE(Transform::make(Profile::sRGB(), PixelLayout::rgb8, cmyk, PixelLayout::rgb8,
                                 RenderingIntent::perceptual));
    EXPECT_FALSE(Transform::make(Profile::sRGB(), PixelLayout::cmyk8, cmyk, PixelLayout::cmyk8,
                                 RenderingIntent::perceptual));
    EXPECT_TRUE(Transform::make(Profile::sRGB(), PixelLayout::bgrx8, cmyk, PixelLayout::cmyk8,
                                RenderingIntent::perceptual));
    EXPECT_TRUE(Transform::make(open(ghostscriptGrey), PixelLayout::grey8, Profile::sRGB(), PixelLayout::rgb8,
                                RenderingIntent::perceptual));
}

TEST(ColourProfileLayer, BuiltProfilesSurviveTheirICCBytes) {
    // Written out and read back, as a PDF reader meets them.
    auto grey = Profile::grey(2.2);
    ASSERT_TRUE(grey);
    auto greyBack = Profile::fromICC(grey->iccData());
    auto rgbBack = Profile::fromICC(Profile::sRGB().iccData());
    ASSERT_TRUE(greyBack);
    ASSERT_TRUE(rgbBack);
    EXPECT_EQ(greyBack->colourSpace(), ColourSpace::grey);
    EXPECT_EQ(rgbBack->colourSpace(), ColourSpace::rgb);
    // A gamma of zero describes no usable curve and must give no profile.
    EXPECT_FALSE(Profile::grey(0));

    // A 2.2 grey is close to sRGB's own curve: black, middle grey and white
    // keep their levels within a few steps.
    auto t = Transform::make(*greyBack, PixelLayout::grey8, *rgbBack, PixelLayout::rgb8,
                             RenderingIntent::relativeColorimetric);
    ASSERT_TRUE(t);
    const std::uint8_t in[] = {0, 128, 255};
    // Three grey pixels of one byte each become three RGB pixels, nine bytes. Input 128 must give
    // 124 to 132 in each channel.
    std::uint8_t out[9] = {};
    t->apply(in, out, 3);
    for (int i = 0; i < 3; ++i)
        for (int c = 0; c < 3; ++c) EXPECT_NEAR(out[i * 3 + c], in[i], 4) << i << " " << c;
}
