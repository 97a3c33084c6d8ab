#pragma once
// The resident barcode readers: a few brevanto-barcode-reader processes,
// started with --resident when a page first needs one and fed page after
// page, so that no process starts per page: the request over its pipe, the
// pixels in memory shared with that reader alone. A reader that
// dies (zxing aborts mid-page) or hangs is ended and a new one starts for
// the next page; the page itself gets what a reader started for it alone
// would have given.
//
// Internal to platform/vision: nothing above the layer includes this.
#include <sys/types.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/graphics/Image.h"
#include "platform/vision/ReaderProtocol.h"

namespace brevanto::vision::reader {

using Passes = std::vector<std::vector<RawSymbol>>;

// Read: the passes the reader finished are in `passes` (none when it hung,
// as many as it finished when it died on a signal). Unusable: the program
// could not be started or refused the page (it exited with fewer frames
// than asked for); another way of reading must take the page.
enum class Outcome { Read, Unusable };

class ReaderPool {
public:
    // This process's pool; nullptr in a forked copy of the process, whose
    // pipes and children belong to the original. Its readers end when the
    // process exits.
    static ReaderPool* shared();

    ReaderPool(const ReaderPool&) = delete;
    ReaderPool& operator=(const ReaderPool&) = delete;

    // Reads `grey` (Grey8) in a resident reader of `program`, waiting for
    // one when all `limit` are busy. A reading that takes longer than
    // `timeLimit` has hung.
    Outcome read(const std::filesystem::path& program, const graphics::Image& grey, Reading reading,
                 std::chrono::milliseconds timeLimit, Passes& passes);

    // Ends the waiting readers now and the busy ones when their page is
    // read; later reads start new ones.
    void stop();

    std::size_t limit() const { return limit_; }
    std::vector<pid_t> waitingReaders() const;

private:
    explicit ReaderPool(std::size_t limit);
    struct Reader;
    std::unique_ptr<Reader> acquire(const std::filesystem::path& program);
    void release(std::unique_ptr<Reader> reader, bool reusable);

    const std::size_t limit_;
    mutable std::mutex mutex_;
    std::condition_variable freed_;
    std::vector<std::unique_ptr<Reader>> waiting_;
    std::size_t running_ = 0;    // waiting and busy
    std::uint64_t generation_ = 0; // readers of an older one are ended when returned
};

// How many times this process has started the reader program, resident or
// for one page; counted by the caller of the start.
std::uint64_t programStarts();
void countProgramStart();

} // namespace brevanto::vision::reader
