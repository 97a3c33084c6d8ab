/*
 * Tests the process-wide log hook: logging with none set, replacing and clearing it, releasing the
 * old function, and logging while another thread swaps it. Every test begins with a ClearHook,
 * whose destructor empties the hook even when an ASSERT leaves the test early. Without it, a later
 * test could call a lambda whose captured locals are gone.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "BrevantoPrinting/core/BrevantoPrintingLog.h"

namespace Log = brevanto::printing::BrevantoPrintingLog;

namespace {

// The hook is process-wide: leave it empty for the next test.
struct ClearHook {
    ~ClearHook() { Log::setHandler({}); }
};

} // namespace

TEST(BrevantoPrintingLog, EmptyByDefaultAndLoggingWithoutHandlerDoesNothing) {
    ClearHook clear;
    EXPECT_FALSE(Log::handler());
    Log::log("[Generator] nobody listens");
}

TEST(BrevantoPrintingLog, SetReplaceAndClear) {
    ClearHook clear;
    std::vector<std::string> first, second;
    Log::setHandler([&](std::string_view l) { first.emplace_back(l); });
    Log::log("[Generator] one");
    // Asserted rather than expected, because the next line calls the returned function.
    ASSERT_TRUE(Log::handler());
    Log::handler()("[Generator] through the copy");
    Log::setHandler([&](std::string_view l) { second.emplace_back(l); });
    Log::log("[Dymo] two");
    Log::setHandler({});
    Log::log("[Dymo] lost");
    EXPECT_EQ(first, (std::vector<std::string>{"[Generator] one", "[Generator] through the copy"}));
    EXPECT_EQ(second, (std::vector<std::string>{"[Dymo] two"}));
}

TEST(BrevantoPrintingLog, ReplacingReleasesThePreviousFunction) {
    ClearHook clear;
    auto token = std::make_shared<int>(1);
    std::weak_ptr<int> weak = token;
    Log::setHandler([token](std::string_view) {});
    // From here the hook's lambda holds the only owner, so `weak` expires exactly when the hook
    // lets that lambda go.
    token.reset();
    EXPECT_FALSE(weak.expired());
    Log::setHandler([](std::string_view) {});
    EXPECT_TRUE(weak.expired());
}

TEST(BrevantoPrintingLog, CallableFromManyThreadsWhileReplaced) {
    ClearHook clear;
    std::atomic<int> calls{0};
    Log::setHandler([&](std::string_view) { calls.fetch_add(1, std::memory_order_relaxed); });
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([] {
            for (int i = 0; i < 2000; ++i) Log::log("[Generator] line");
        });
    // A host that (against the rules) replaces the hook mid-job must not crash anyone.
    std::thread replacer([&] {
        for (int i = 0; i < 200; ++i)
            Log::setHandler([&](std::string_view) { calls.fetch_add(1, std::memory_order_relaxed); });
    });
    // All threads must end before `calls` is read and goes out of scope, since the handlers hold a
    // reference to it.
    for (auto& t : threads) t.join();
    replacer.join();
    // Old and new handlers add to the same counter, so 16000 means no line was lost or delivered
    // twice during a swap.
    EXPECT_EQ(calls.load(), 8 * 2000);
}
