#include <gtest/gtest.h>

#include "BrevantoPrintServer/conversion/PDFKitRasterizer.h"
#include "BrevantoPrintServer/conversion/SparePageBuffers.h"
#include "platform/pdf/tests/PDFFixtures.h"

namespace brevanto::server {
namespace {

namespace fx = pdf::fixtures;
using namespace std::chrono_literals;
using Clock = SparePageBuffers::Clock;

PageBuffers ofSize(std::size_t bytes) {
    PageBuffers b;
    b.page.pixels.reserve(bytes);
    return b;
}

TEST(SparePageBuffers, KeepsWhatFitsNewestFirstAndLetsGoOfWhatWaitedTooLong) {
    SparePageBuffers spares(1000, 5s);
    const Clock::time_point t0{};
    EXPECT_EQ(spares.take().bytes(), 0u) << "nothing kept: empty buffers";

    spares.give(ofSize(400), t0);
    spares.give(ofSize(300), t0 + 1s);
    spares.give(PageBuffers{}, t0 + 1s); // nothing to keep
    spares.give(ofSize(1001), t0 + 1s);  // more than all the room
    EXPECT_EQ(spares.count(), 2u);
    EXPECT_EQ(spares.heldBytes(), 700u);
    // Room for a new set is made from the oldest.
    spares.give(ofSize(500), t0 + 2s);
    EXPECT_EQ(spares.count(), 2u);
    EXPECT_EQ(spares.heldBytes(), 800u);
    EXPECT_EQ(spares.take().bytes(), 500u);
    spares.give(ofSize(600), t0 + 3s);
    EXPECT_EQ(spares.heldBytes(), 900u);

    // Each set goes `keep` after it came back; the next due time is told.
    EXPECT_EQ(spares.dropExpired(t0 + 5s), t0 + 6s);
    EXPECT_EQ(spares.count(), 2u);
    EXPECT_EQ(spares.dropExpired(t0 + 6s), t0 + 8s);
    EXPECT_EQ(spares.heldBytes(), 600u);
    EXPECT_EQ(spares.dropExpired(t0 + 8s), std::nullopt);
    EXPECT_EQ(spares.heldBytes(), 0u);
}

TEST(SparePageBuffers, PagesDrawnInAnEarlierJobsBitmapAreThoseOfAFreshOne) {
    const std::string label = fx::shippingLabelPDF();
    const std::string other = fx::textPDF({"A page of another size"}, 200, 300);
    const PDFKitRasterizer grey;
    // Fresh buffers: whatever the process kept is taken first.
    while (SparePageBuffers::shared().take().bytes() > 0) {}
    auto first = grey.rasterize(fx::asBytes(label), 203, 203);
    ASSERT_TRUE(first);
    EXPECT_GT(SparePageBuffers::shared().count(), 0u) << "the bitmap is kept for the next job";
    for (const std::string* pdf : {&label, &other, &label}) {
        auto again = grey.rasterize(fx::asBytes(*pdf), 203, 203);
        ASSERT_TRUE(again);
        if (pdf == &label) {
            EXPECT_TRUE(*again == *first);
        }
    }
    // Colour pages the same way.
    while (SparePageBuffers::shared().take().bytes() > 0) {}
    auto fresh = PDFKitRasterizer(true).rasterize(fx::asBytes(label), 203, 203);
    auto reused = PDFKitRasterizer(true).rasterize(fx::asBytes(label), 203, 203);
    ASSERT_TRUE(fresh && reused);
    EXPECT_TRUE(*reused == *fresh);
}

} // namespace
} // namespace brevanto::server
