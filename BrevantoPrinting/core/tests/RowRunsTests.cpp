/*
 * Compares forEachRun, which reports stretches of equal dots in a packed row, with a plain
 * dot-by-dot reading of the same random rows.
 */
#include <gtest/gtest.h>

#include <random>
#include <utility>
#include <vector>

#include "BrevantoPrinting/core/RowRuns.h"

using namespace brevanto::printing;

TEST(RowRuns, SameRunsAsReadingDotByDotWhateverThePadBits) {
    std::mt19937 random(20);
    for (int trial = 0; trial < 2000; ++trial) {
        const std::int64_t width = 1 + static_cast<std::int64_t>(random() % 70);
        std::vector<std::uint8_t> row(static_cast<std::size_t>((width + 7) / 8));
        // Long stretches of one colour as well as busy ones; pad bits at random.
        for (auto& b : row) b = trial % 3 == 0 ? static_cast<std::uint8_t>(random()) : (random() % 2 ? 0xFF : 0x00);
        // At width 10 this flips an unused bit, which must not matter; at width 16 it flips the
        // last dot itself.
        if (trial % 5 == 0) row.back() ^= 0x01;
        std::vector<std::pair<bool, std::int64_t>> want;
        for (std::int64_t x = 0; x < width; ++x) {
            const bool black = (row[static_cast<std::size_t>(x / 8)] >> (7 - x % 8)) & 1u;
            if (!want.empty() && want.back().first == black) ++want.back().second;
            else want.emplace_back(black, 1);
        }
        std::vector<std::pair<bool, std::int64_t>> got;
        forEachRun(row.data(), width, [&](bool black, std::int64_t n) { got.emplace_back(black, n); });
        ASSERT_EQ(got, want) << "width " << width << ", trial " << trial;
    }
    int calls = 0;
    // Zero width must return before the null pointer is read.
    forEachRun(nullptr, 0, [&](bool, std::int64_t) { ++calls; });
    EXPECT_EQ(calls, 0);
}
