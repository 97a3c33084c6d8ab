// Work handed to the main thread runs in the application object's loop and
// goes nowhere once the object is gone; the app's background work is counted
// until it ends, so that quitting can wait for it, within a bound.
#include <QCoreApplication>

#include <atomic>
#include <chrono>
#include <future>

#include <gtest/gtest.h>

#include "BrevantoPrintUtility/model/MainThread.h"

using namespace brevanto::utility;
using namespace std::chrono_literals;

TEST(MainThread, BackgroundWorkIsWaitedForAndPostsNothingOnceTheAppIsGone) {
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::atomic<int> ranOnMain{0};
    {
        int argc = 1;
        char name[] = "main_thread_tests";
        char* argv[] = {name};
        QCoreApplication app(argc, argv);
        // Handed back while the application lives: runs in its loop.
        runInBackground([&ranOnMain] { postToMainThread([&ranOnMain] { ++ranOnMain; }); });
        ASSERT_TRUE(waitForBackgroundWork(10s));
        QCoreApplication::sendPostedEvents();
        EXPECT_EQ(ranOnMain.load(), 1);
        // Still under way as the application ends.
        runInBackground([released, &ranOnMain] {
            released.wait();
            postToMainThread([&ranOnMain] { ++ranOnMain; });
        });
        EXPECT_FALSE(waitForBackgroundWork(20ms));
    }
    release.set_value();
    EXPECT_TRUE(waitForBackgroundWork(10s));
    EXPECT_EQ(ranOnMain.load(), 1);
}
