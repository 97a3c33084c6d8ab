#pragma once
// One budget, for the whole process, of the bytes that page bitmaps in flight
// may take. A job asks for the bytes of its pages before it makes them and
// waits while other jobs hold the memory, so several large jobs run one after
// the other instead of together exhausting the machine.
//
// A job's share is an Account: it may ask several times (a page at a time, or
// every page at once) and gives everything back when it ends. A request fails
// at once instead of waiting when it can never be met: more than the whole
// budget together with what the account already holds, or every account that
// holds memory would then be waiting for another one.
#include <condition_variable>
#include <cstddef>
#include <mutex>

namespace brevanto::graphics {

class PageBudget {
public:
    explicit PageBudget(std::size_t capacityBytes);
    PageBudget(const PageBudget&) = delete;
    PageBudget& operator=(const PageBudget&) = delete;

    // The process's budget: BREVANTO_PAGE_BUDGET_BYTES when set, else a
    // quarter of the physical memory, at least 512 MiB and at most 4 GiB.
    static PageBudget& shared();

    std::size_t capacity() const { return capacity_; }
    std::size_t inUse();
    // The most ever held at once.
    std::size_t peak();

    class Account {
    public:
        explicit Account(PageBudget& budget) : budget_(&budget) {}
        ~Account() { releaseAll(); }
        Account(const Account&) = delete;
        Account& operator=(const Account&) = delete;

        // Waits until `bytes` more fit. False, holding nothing more, when
        // they never can (see above).
        bool reserve(std::size_t bytes);
        // Gives back up to `bytes` of what this account holds.
        void release(std::size_t bytes);
        void releaseAll() { release(held_); }
        std::size_t held() const { return held_; }
        PageBudget& budget() const { return *budget_; }

    private:
        PageBudget* budget_;
        std::size_t held_ = 0;
    };

private:
    const std::size_t capacity_;
    std::mutex mutex_;
    std::condition_variable released_;
    std::size_t inUse_ = 0;          // guarded by mutex_
    std::size_t peak_ = 0;           // guarded by mutex_
    std::size_t holders_ = 0;        // accounts holding anything; guarded by mutex_
    std::size_t waitingHolders_ = 0; // of those, the ones waiting for more; guarded by mutex_
};

} // namespace brevanto::graphics
