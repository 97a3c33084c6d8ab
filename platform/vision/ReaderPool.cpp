#include "platform/vision/ReaderPool.h"

#include <fcntl.h>
#include <pthread.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>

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

// The memory a resident reader finds its pages in: an unnamed file both
// processes map. It only grows, and is sealed against shrinking: cut short
// by a reader gone wrong under the server's mapping, the server's next copy
// into it would end the server.
class SharedPage {
public:
    static std::optional<SharedPage> create() {
        const int fd = memfd_create("brevanto-barcode-page", MFD_CLOEXEC | MFD_ALLOW_SEALING);
        if (fd < 0) return std::nullopt;
        if (fcntl(fd, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_SEAL) != 0) {
            close(fd);
            return std::nullopt;
        }
        return SharedPage(fd);
    }
    SharedPage(SharedPage&& o) noexcept
        : fd_(std::exchange(o.fd_, -1)), data_(std::exchange(o.data_, nullptr)), size_(std::exchange(o.size_, 0)) {}
    SharedPage& operator=(SharedPage&&) = delete;
    ~SharedPage() {
        if (data_) munmap(data_, size_);
        if (fd_ >= 0) close(fd_);
    }
    int fd() const { return fd_; }

    // `pixels` at its start; false when it cannot grow to hold them.
    bool put(std::string_view pixels) {
        if (pixels.size() > size_) {
            constexpr std::size_t granule = 1 << 20;
            const std::size_t size = (pixels.size() + granule - 1) / granule * granule;
            if (ftruncate(fd_, static_cast<off_t>(size)) != 0) return false;
            void* p = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd_, 0);
            if (p == MAP_FAILED) return false;
            if (data_) munmap(data_, size_);
            data_ = p;
            size_ = size;
        }
        std::memcpy(data_, pixels.data(), pixels.size());
        return true;
    }

private:
    explicit SharedPage(int fd) : fd_(fd) {}
    int fd_ = -1;
    void* data_ = nullptr;
    std::size_t size_ = 0;
};

} // namespace

std::uint64_t programStarts() { return starts; }
void countProgramStart() { ++starts; }

struct ReaderPool::Reader {
    SharedPage page;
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
    auto page = SharedPage::create();
    countProgramStart();
    auto started = page ? process::ResidentProcess::start({program.string(), residentArgument}, page->fd())
                        : std::unexpected(process::SpawnError{errno, "No page memory"});
    if (!started) {
        {
            std::lock_guard lock(mutex_);
            --running_;
        }
        freed_.notify_one();
        return nullptr;
    }
    return std::make_unique<Reader>(Reader{std::move(*page), std::move(*started), program, generation, false});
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
        if (!r->page.put(pixels)) {
            // No memory for the page: the forked child reads it from ours.
            release(std::move(r), false);
            return Outcome::Unusable;
        }
        output.clear();
        const auto exchanged = r->process.exchange(
            {header}, output, [&](std::string_view o) { return framesLength(o, expected).has_value(); },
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
