#pragma once
// What the intake's tests share: the road's world of stores in a fresh
// home, a watcher over it with a manual timer clock and an injected wall
// clock, files with a chosen age, and the printers the cases print on.
#include <fcntl.h>
#include <sys/stat.h>

#include "BrevantoPrintServer/road/tests/RoadTestSupport.h"

#include "BrevantoPrintServer/intake/FolderWatcher.h"
#include "shared-model/UUID.h"

namespace brevanto::server::intaketest {

using namespace roadtest;
using SysTime = std::chrono::system_clock::time_point;

// Sets the file's modification time.
inline void setModified(const fs::path& path, SysTime when) {
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(when.time_since_epoch()).count();
    const timespec times[2] = {{ns / 1'000'000'000, ns % 1'000'000'000}, {ns / 1'000'000'000, ns % 1'000'000'000}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << path;
}

inline void writeFile(const fs::path& path, std::string_view bytes) {
    std::error_code ec;
    fs::create_directories(path.parent_path(), ec);
    ASSERT_TRUE(files::atomicWrite(path, bytes, 0644)) << path;
}

inline std::string directPrintName(std::string_view extension) {
    return "bvprint-" + model::makeUUIDString() + "." + std::string(extension);
}

// The world, one watcher over it, and what it notified.
class WatcherFixture : public ::testing::Test {
protected:
    WatcherFixture() { makeWatcher(); }

    void makeWatcher(std::function<void(FolderWatcher::Options&)> adjust = {}) {
        watcher.reset();
        FolderWatcher::Options o;
        o.configStore = &world.config;
        o.timerClock = clock;
        o.now = [this] { return now; };
        o.notify = [this](std::string_view, std::string_view body) {
            std::lock_guard lock(mutex);
            notices.emplace_back(body);
        };
        o.temporaryFolder = downloads.path();
        if (adjust) adjust(o);
        watcher = std::make_unique<FolderWatcher>(world.dependencies(), std::move(o));
    }

    // Runs `work` on the watcher's queue, as a tick would.
    template <class F>
    void onQueue(F&& work) {
        watcher->queue().sync(std::forward<F>(work));
    }
    void scan(const model::WatchedFolderConfig& folder) {
        onQueue([&] { watcher->scanWatchedFolder(folder, world.config.document().printers); });
    }
    fs::path inbox() const { return world.config.directory() / "inbox"; }
    std::vector<std::string> noticesSoFar() {
        std::lock_guard lock(mutex);
        return notices;
    }
    JobRecord recordNamed(const std::string& name) {
        for (const auto& r : world.history.records())
            if (r.name == name) return r;
        ADD_FAILURE() << "no record named " << name;
        return {};
    }

    RoadWorld world;
    LogCapture log;
    test::TempDir downloads; // the "temporary folder" of direct-print downloads
    test::TempDir out;
    std::shared_ptr<dispatch::ManualClock> clock = std::make_shared<dispatch::ManualClock>();
    // Far enough ahead that every file written now has settled.
    SysTime now = std::chrono::system_clock::now() + std::chrono::hours(1);
    std::mutex mutex;
    std::vector<std::string> notices;
    std::unique_ptr<FolderWatcher> watcher;
};

} // namespace brevanto::server::intaketest
