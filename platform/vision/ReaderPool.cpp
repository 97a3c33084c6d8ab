#include "platform/vision/ReaderPool.h"

#include <pthread.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <string>
#include <thread>

#include "platform/process/Process.h"

namespace brevanto::vision::reader {

namespace {

std::atomic<std::uint64_t> starts{0};

// A forked copy of the process shares the original's pipes to its readers
// and cannot wait for children that are not its own.
std::atomic<bool> forkedCopy{false};
[[maybe_unused]] const int forkWatch = pthread_atfork(nullptr, nullptr, [] { forkedCopy = true; });

// A reader waiting for a request leaves as soon as its input closes; one
// still reading a page gets this long before it is killed.
constexpr auto endGrace = std::chrono::seconds(1);

std::size_t poolLimit() {
    const unsigned cores = std::thread::hardware_concurrency();
    return std::clamp<std::size_t>(cores, 1, 4);
}

} // namespace

std::uint64_t programStarts() { return starts; }
void countProgramStart() { ++starts; }

struct ReaderPool::Reader {
    process::ResidentProcess process;
    std::filesystem::path program;
    std::uint64_t generation = 0;
    bool served = false; // it has answered a page before
};

ReaderPool* ReaderPool::shared() {
    if (forkedCopy) return nullptr;
    // Never destroyed: a job thread may still be reading while the process
    // exits. The readers are ended at exit all the same.
    static ReaderPool* const pool = [] {
        auto* p = new ReaderPool(poolLimit());
        std::atexit([] {
            if (!forkedCopy) shared()->stop();
        });
        return p;
    }();
    return pool;
}

ReaderPool::ReaderPool(std::size_t limit) : limit_(std::max<std::size_t>(limit, 1)) {}

std::vector<pid_t> ReaderPool::waitingReaders() const {
    std::lock_guard lock(mutex_);
    std::vector<pid_t> pids;
    for (const auto& r : waiting_) pids.push_back(r->process.pid());
    return pids;
}

void ReaderPool::stop() {
    std::vector<std::unique_ptr<Reader>> ending;
    {
        std::lock_guard lock(mutex_);
        ++generation_;
        running_ -= waiting_.size();
        ending = std::move(waiting_);
        waiting_.clear();
    }
    freed_.notify_all();
    for (auto& r : ending) r->process.finish(endGrace);
}

std::unique_ptr<ReaderPool::Reader> ReaderPool::acquire(const std::filesystem::path& program) {
    std::vector<std::unique_ptr<Reader>> stale; // of another program: ended once the lock is let go
    std::uint64_t generation;
    {
        std::unique_lock lock(mutex_);
        for (;;) {
            while (!waiting_.empty()) {
                std::unique_ptr<Reader> r = std::move(waiting_.back());
                waiting_.pop_back();
                if (r->program == program) return r;
                --running_;
                stale.push_back(std::move(r));
            }
            if (running_ < limit_) break;
            freed_.wait(lock);
        }
        ++running_;
        generation = generation_;
    }
    stale.clear();
    countProgramStart();
    auto started = process::ResidentProcess::start({program.string(), residentArgument});
    if (!started) {
        {
            std::lock_guard lock(mutex_);
            --running_;
        }
        freed_.notify_one();
        return nullptr;
    }
    return std::make_unique<Reader>(Reader{std::move(*started), program, generation, false});
}

void ReaderPool::release(std::unique_ptr<Reader> reader, bool reusable) {
    {
        std::lock_guard lock(mutex_);
        if (reusable && reader->generation == generation_) {
            waiting_.push_back(std::move(reader));
        } else {
            --running_;
        }
    }
    freed_.notify_one();
    // A reader not kept (when any) ends here, outside the lock.
    if (reader) reader->process.kill();
}

Outcome ReaderPool::read(const std::filesystem::path& program, const graphics::Image& grey, Reading reading,
                         std::chrono::milliseconds timeLimit, Passes& passes) {
    const std::string header = residentRequestHeader(grey, reading);
    const std::string_view pixels = requestPixels(grey);
    const std::size_t expected = passesOf(reading);
    std::string output;
    for (;;) {
        std::unique_ptr<Reader> r = acquire(program);
        if (!r) return Outcome::Unusable;
        // One that ended while it waited (killed from outside, out of
        // memory) has no part in this page: a new one takes it.
        if (r->served && !r->process.waiting()) {
            release(std::move(r), false);
            continue;
        }
        output.clear();
        const auto exchanged = r->process.exchange(
            {header, pixels}, output, [&](std::string_view o) { return framesLength(o, expected).has_value(); },
            std::chrono::steady_clock::now() + timeLimit);
        using Exchange = process::ResidentProcess::Exchange;
        switch (exchanged.state) {
        case Exchange::Complete: {
            const std::size_t length = *framesLength(output, expected);
            for (auto& pass : unframe(std::string_view(output).substr(0, length))) passes.push_back(std::move(pass));
            r->served = true;
            // Bytes past the answer mean it is out of step with us.
            release(std::move(r), length == output.size());
            return Outcome::Read;
        }
        case Exchange::TimedOut:
            // A hung reading gives the page nothing, not even its finished
            // passes.
            release(std::move(r), false);
            return Outcome::Read;
        case Exchange::Ended:
            break;
        }
        if (r->served && !exchanged.requestTaken) {
            release(std::move(r), false);
            continue;
        }
        const process::RunResult end = r->process.finish(endGrace);
        release(std::move(r), false);
        Passes got = unframe(output);
        if (end.exited && got.size() < expected) return Outcome::Unusable;
        for (auto& pass : got) passes.push_back(std::move(pass));
        return Outcome::Read;
    }
}

} // namespace brevanto::vision::reader
