// The notification about a device waiting for approval: its window per
// device, its texts and its link.
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

#include "BrevantoPrintServer/road/RoadServices.h"

namespace brevanto::server {
namespace {

using namespace std::chrono_literals;
using Clock = DesktopPendingDeviceNotifier::Clock;

// Owns copies of what one notify call received, because the views passed to the callback may not
// outlive that call.
struct Shown {
    std::string title, body;
    std::optional<std::string> link;
};

// Drives a real notifier with a hand-set clock and a recording callback. The callbacks capture
// this, so the fixture must stay where it was built; its mutex already makes it neither copyable
// nor movable.
struct Fixture {
    explicit Fixture(std::optional<std::string> language = std::nullopt) {
        DesktopPendingDeviceNotifier::Options options;
        // Read anew whenever the notifier asks for the time, so a test moves the clock simply by
        // assigning now.
        options.now = [this] { return now; };
        options.notify = [this](std::string_view title, std::string_view body, std::optional<std::string_view> link) {
            // The concurrency test notifies from eight threads, so the recording must hold the
            // lock that count() takes.
            std::lock_guard lock(mutex);
            shown.push_back({std::string(title), std::string(body),
                             link ? std::optional<std::string>(*link) : std::nullopt});
        };
        options.language = [language] { return language; };
        // Built last, once the options are filled in; the optional is what lets the constructor
        // body run first.
        notifier.emplace(std::move(options));
    }
    std::size_t count() {
        std::lock_guard lock(mutex);
        return shown.size();
    }

    // Starts at the clock's zero and has no lock: tests that use threads must not change it while
    // they run.
    Clock::time_point now{};
    std::mutex mutex;
    std::vector<Shown> shown;
    // Declared after the members its callbacks use, so it is destroyed before them.
    std::optional<DesktopPendingDeviceNotifier> notifier;
};

// Arguments run address, MAC, user name; the fourth field of the identity stays empty.
ipp::DeviceIdentity device(std::optional<std::string> ip, std::optional<std::string> mac,
                           std::optional<std::string> user = std::nullopt) {
    return {std::move(ip), std::move(mac), std::move(user), std::nullopt};
}

const auto scanner = device("192.0.2.10", "00:11:22:33:44:55");

TEST(PendingDeviceNotifier, OneNotificationPerDeviceEveryTwentySeconds) {
    struct Case {
        // Offsets from start, not from the job before. With 0, 20, 39 and 40 s, the jobs at 0 and
        // 20 show, 39 is only 19 s after the last shown, and 40 is exactly 20 s after it: three.
        std::vector<Clock::duration> jobs; // after the first
        std::size_t notifications;
    } cases[] = {
        {{0s, 5s}, 1},
        {{0s, 5s, 21s}, 2},
        {{0s, 20s}, 2},                                           // exactly 20.0 s notifies
        {{0s, 19999ms}, 1},
        {{0s, 19s, 21s}, 2},                                      // a suppressed job does not extend the window
        {{0s, 20s, 39s, 40s}, 3},                                 // the window counts from the last shown
    };
    for (const auto& c : cases) {
        // The windows live in the notifier, so a new one per case keeps an earlier case from
        // suppressing this one's first job.
        Fixture f;
        // Away from the clock's zero, where the other tests begin; a first job must notify from
        // either starting point.
        const auto start = Clock::time_point{} + 1000s;
        for (auto at : c.jobs) {
            f.now = start + at;
            f.notifier->notifyPendingDevice(scanner);
        }
        // Can be read at once, since the callback has run by the time notifyPendingDevice returns.
        EXPECT_EQ(f.count(), c.notifications) << "jobs: " << c.jobs.size();
    }
}

TEST(PendingDeviceNotifier, DevicesAreKeyedByMACThenIPThenShareUnknown) {
    // The scanner has both an address and a MAC, and the MAC wins.
    EXPECT_EQ(DesktopPendingDeviceNotifier::deviceKey(scanner), "00:11:22:33:44:55");
    EXPECT_EQ(DesktopPendingDeviceNotifier::deviceKey(device("192.0.2.10", std::nullopt)), "192.0.2.10");
    EXPECT_EQ(DesktopPendingDeviceNotifier::deviceKey(device(std::nullopt, std::nullopt)), "unknown");

    Fixture f;
    // One MAC from two addresses is one device; another MAC is another.
    f.notifier->notifyPendingDevice(scanner);
    // The clock has not moved, so the same key is suppressed here even though the address is new.
    f.notifier->notifyPendingDevice(device("192.0.2.99", "00:11:22:33:44:55"));
    // Shares the scanner's address but still notifies, because the address is ignored once a MAC
    // is known.
    f.notifier->notifyPendingDevice(device("192.0.2.10", "00:11:22:33:44:66"));
    EXPECT_EQ(f.count(), 2u);
    // Without a MAC the address is the key.
    f.notifier->notifyPendingDevice(device("192.0.2.20", std::nullopt));
    // The user name is no part of the key, so another name does not open a new window.
    f.notifier->notifyPendingDevice(device("192.0.2.20", std::nullopt, "other name"));
    f.notifier->notifyPendingDevice(device("192.0.2.21", std::nullopt));
    EXPECT_EQ(f.count(), 4u);
    // Devices with neither share one window.
    f.notifier->notifyPendingDevice(device(std::nullopt, std::nullopt, "anna"));
    f.notifier->notifyPendingDevice(device(std::nullopt, std::nullopt, "ben"));
    // Four before and one more: "anna" opened the shared window and "ben" fell into it.
    EXPECT_EQ(f.count(), 5u);
    // Each window is the device's own.
    f.now += 20s;
    // Exactly 20 s after "anna" opened the shared window, so this job shows and starts the next
    // one.
    f.notifier->notifyPendingDevice(device(std::nullopt, std::nullopt, "ben"));
    f.notifier->notifyPendingDevice(scanner);
    EXPECT_EQ(f.count(), 7u);
}

TEST(PendingDeviceNotifier, TitleBodyAndLinkInTheUsersLanguage) {
    {
        Fixture f;
        // Has a name, a MAC and an address; the body uses the name first, then the MAC, then the
        // address, then "A device".
        f.notifier->notifyPendingDevice(device("192.0.2.10", "00:11:22:33:44:55", "Anna"));
        // Must be an ASSERT: shown[0] below is valid only if a notification was recorded.
        ASSERT_EQ(f.count(), 1u);
        EXPECT_EQ(f.shown[0].title, "Print job held");
        EXPECT_EQ(f.shown[0].body,
                  "Anna isn't approved to print. Approve it in Brevanto Print Colour ▸ Settings ▸ Devices.");
        EXPECT_EQ(f.shown[0].link, "brevantoprintcolour://devices");
    }
    struct Case {
        std::optional<std::string> language;
        ipp::DeviceIdentity identity;
        // Expected text after the name is made displayable: a line feed or tab becomes a space,
        // ESC becomes its visible symbol U+241B, a right-to-left override becomes U+FFFD, and a
        // right-to-left name is enclosed in the isolates U+2068 and U+2069.
        std::string title, body;
    } cases[] = {
        {std::nullopt, device("192.0.2.10", "00:11:22:33:44:55"), "Print job held",
         "00:11:22:33:44:55 isn't approved to print. Approve it in Brevanto Print Colour ▸ Settings ▸ "
         "Devices."},
        {std::nullopt, device("192.0.2.10", std::nullopt), "Print job held",
         "192.0.2.10 isn't approved to print. Approve it in Brevanto Print Colour ▸ Settings ▸ Devices."},
        {std::nullopt, device(std::nullopt, std::nullopt), "Print job held",
         "A device isn't approved to print. Approve it in Brevanto Print Colour ▸ Settings ▸ Devices."},
        {"de", device(std::nullopt, std::nullopt), "Druckauftrag angehalten",
         "Ein Gerät ist nicht zum Drucken genehmigt. Genehmigen Sie es in Brevanto Print Colour ▸ "
         "Einstellungen ▸ Geräte."},
        {"ja", device("192.0.2.10", std::nullopt, "倉庫 2"), "印刷ジョブを保留しました",
         "倉庫 2 には印刷が許可されていません。Brevanto Print Colour ▸ 設定 ▸ デバイス で承認してください。"},
        // A name is shown as it came, "%" and markup included (the
        // notifier path escapes markup where the desktop reads it); only
        // control characters are shown as such, and its direction is its own.
        {std::nullopt, device("192.0.2.10", std::nullopt, "<b>100%</b> %@\x1B"), "Print job held",
         "<b>100%</b> %@\u241B isn't approved to print. Approve it in Brevanto Print Colour ▸ Settings ▸ "
         "Devices."},
        {std::nullopt, device("192.0.2.10", std::nullopt, "Anna\n\xE2\x80\xAEtxt.exe\tx"), "Print job held",
         "Anna \uFFFDtxt.exe x isn't approved to print. Approve it in Brevanto Print Colour ▸ Settings ▸ "
         "Devices."},
        {std::nullopt, device("192.0.2.10", std::nullopt, "\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D"), "Print job held",
         "\u2068שלום\u2069 isn't approved to print. Approve it in Brevanto Print Colour ▸ Settings ▸ Devices."},
    };
    for (const auto& c : cases) {
        Fixture f(c.language);
        f.notifier->notifyPendingDevice(c.identity);
        ASSERT_EQ(f.count(), 1u);
        EXPECT_EQ(f.shown[0].title, c.title);
        EXPECT_EQ(f.shown[0].body, c.body);
        // The link is the same in each language; only title and body are translated.
        EXPECT_EQ(f.shown[0].link, "brevantoprintcolour://devices");
    }
}

TEST(PendingDeviceNotifier, OfJobsArrivingTogetherExactlyOneNotifies) {
    Fixture f;
    // Holds the threads back until they have been started, so their calls overlap as closely as
    // possible.
    std::atomic<bool> go{false};
    std::vector<std::thread> threads;
    for (int i = 0; i < 8; ++i)
        threads.emplace_back([&] {
            while (!go) std::this_thread::yield();
            f.notifier->notifyPendingDevice(scanner);
        });
    go = true;
    // Joining first makes sure each call has finished, so a late second notification could not
    // escape the count.
    for (auto& t : threads) t.join();
    // The eight calls see the same time and key, so checking the window and opening it must be one
    // atomic step.
    EXPECT_EQ(f.count(), 1u);
}

// The windows are kept per notifier, so the limit holds across the process only if callers of
// shared() get the same one.
TEST(PendingDeviceNotifier, TheProcessHasOne) {
    EXPECT_EQ(DesktopPendingDeviceNotifier::shared(), DesktopPendingDeviceNotifier::shared());
}

} // namespace
} // namespace brevanto::server
