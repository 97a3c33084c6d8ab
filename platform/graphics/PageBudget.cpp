/*
 * Counts bytes against one capacity under a mutex and blocks an account's request on a condition
 * variable until releases make room. Reserving raises the shared total and the account's own share
 * together; releasing lowers both and wakes the waiters, which then check the total again.
 */
#include "platform/graphics/PageBudget.h"

#include <algorithm>
#include <cstdlib>
#include <unistd.h>


namespace brevanto::graphics {

namespace {

std::size_t defaultCapacity() {
    if (const char* env = std::getenv("BREVANTO_PAGE_BUDGET_BYTES"); env && *env) {
        char* end = nullptr;
        // Trailing characters or a zero disqualify the setting: "512M" stops at the M, so the
        // default from physical memory applies.
        const unsigned long long v = std::strtoull(env, &end, 10);
        if (end && *end == '\0' && v > 0) return static_cast<std::size_t>(v);
    }
    constexpr std::size_t MiB = std::size_t{1} << 20;
    const long pages = ::sysconf(_SC_PHYS_PAGES);
    const long pageSize = ::sysconf(_SC_PAGESIZE);
    const std::size_t physical =
        pages > 0 && pageSize > 0 ? static_cast<std::size_t>(pages) * static_cast<std::size_t>(pageSize) : 0;
    // With 8 GiB of memory this gives 2 GiB. When sysconf reports nothing usable, physical is 0
    // and the lower bound of 512 MiB applies.
    return std::clamp(physical / 4, 512 * MiB, 4096 * MiB);
}

} // namespace

PageBudget::PageBudget(std::size_t capacityBytes) : capacity_(capacityBytes) {}

PageBudget& PageBudget::shared() {
    static PageBudget budget(defaultCapacity());
    return budget;
}

std::size_t PageBudget::inUse() {
    std::lock_guard lock(mutex_);
    return inUse_;
}

std::size_t PageBudget::peak() {
    std::lock_guard lock(mutex_);
    return peak_;
}

bool PageBudget::Account::reserve(std::size_t bytes) {
    if (bytes == 0) return true;
    PageBudget& b = *budget_;
    std::unique_lock lock(b.mutex_);
    // Written with subtractions so that no sum can overflow. The first test keeps capacity_ -
    // bytes from wrapping, here and in the loop.
    if (bytes > b.capacity_ || held_ > b.capacity_ - bytes) return false;
    bool waiting = false;
    while (b.inUse_ > b.capacity_ - bytes) {
        // A holder that waits while every other holder waits too would never
        // be woken: it gives up instead, and its release lets the others on.
        if (held_ > 0 && !waiting && b.waitingHolders_ + 1 >= b.holders_) return false;
        if (held_ > 0 && !waiting) {
            waiting = true;
            ++b.waitingHolders_;
        }
        b.released_.wait(lock);
    }
    if (waiting) --b.waitingHolders_;
    // Tested before held_ grows, so an account is counted only when it goes from holding nothing
    // to holding something.
    if (held_ == 0) ++b.holders_;
    held_ += bytes;
    b.inUse_ += bytes;
    b.peak_ = std::max(b.peak_, b.inUse_);
    return true;
}

void PageBudget::Account::release(std::size_t bytes) {
    bytes = std::min(bytes, held_);
    if (bytes == 0) return;
    PageBudget& b = *budget_;
    {
        std::lock_guard lock(b.mutex_);
        held_ -= bytes;
        b.inUse_ -= bytes;
        if (held_ == 0) --b.holders_;
    }
    b.released_.notify_all();
}

} // namespace brevanto::graphics
