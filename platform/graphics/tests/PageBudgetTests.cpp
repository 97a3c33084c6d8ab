/*
 * Checks budgets of 100 bytes, small enough to follow by hand. The first test stays on one thread;
 * the other two add a second thread to show a reservation that waits and two holders that would
 * block each other, with short sleeps giving that thread time to reach its wait.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "platform/graphics/PageBudget.h"

namespace brevanto::graphics {
namespace {

using namespace std::chrono_literals;

TEST(PageBudget, ReservesUpToItsCapacityAndGivesBackOnEnd) {
    PageBudget budget(100);
    {
        PageBudget::Account a(budget);
        EXPECT_TRUE(a.reserve(60));
        EXPECT_TRUE(a.reserve(40));
        EXPECT_EQ(budget.inUse(), 100u);
        // More than the whole budget with what it holds: refused at once.
        EXPECT_FALSE(a.reserve(1));
        a.release(30);
        EXPECT_EQ(a.held(), 70u);
    }
    EXPECT_EQ(budget.inUse(), 0u);
    // The peak keeps its highest value after everything has been given back.
    EXPECT_EQ(budget.peak(), 100u);
    PageBudget::Account b(budget);
    EXPECT_FALSE(b.reserve(101));
    EXPECT_EQ(b.held(), 0u);
}

TEST(PageBudget, ASecondJobWaitsUntilTheFirstGivesBack) {
    PageBudget budget(100);
    auto first = std::make_unique<PageBudget::Account>(budget);
    ASSERT_TRUE(first->reserve(80));
    std::atomic<bool> got{false};
    std::thread second([&] {
        PageBudget::Account b(budget);
        // 80 + 50 is over 100, so this waits. b holds nothing yet, so the rule that makes a holder
        // give up does not apply.
        got = b.reserve(50);
    });
    std::this_thread::sleep_for(50ms);
    EXPECT_FALSE(got);
    first.reset();
    second.join();
    EXPECT_TRUE(got);
    EXPECT_LE(budget.peak(), 100u);
}

TEST(PageBudget, HoldersThatWouldWaitForEachOtherDoNotDeadlock) {
    PageBudget budget(100);
    PageBudget::Account a(budget);
    ASSERT_TRUE(a.reserve(60));
    std::atomic<bool> bDone{false}, bGot{false};
    std::thread other([&] {
        PageBudget::Account b(budget);
        ASSERT_TRUE(b.reserve(30));
        bGot = b.reserve(30); // waits for a
        bDone = true;
    });
    while (budget.inUse() < 90) std::this_thread::sleep_for(1ms);
    // A total of 90 shows only that b has its first 30; the pause lets it reach the second
    // request.
    std::this_thread::sleep_for(20ms);
    // a would now wait for b, which waits for a: a gives up instead.
    EXPECT_FALSE(a.reserve(20));
    EXPECT_FALSE(bDone);
    // Frees 60 and leaves 30 in use, so b's second 30 fits.
    a.releaseAll();
    other.join();
    EXPECT_TRUE(bGot);
}

} // namespace
} // namespace brevanto::graphics
