#include "BrevantoPrinting/core/BrevantoPrintingLog.h"

#include <memory>
#include <mutex>
#include <utility>

namespace brevanto::printing::BrevantoPrintingLog {

namespace {

// The handler lives in a shared_ptr so a call in progress keeps its function
// alive while another thread replaces it; the lock only guards the pointer,
// never the call, so one slow log line does not block other threads.
std::mutex& lock() {
    static std::mutex m;
    return m;
}

std::shared_ptr<const Handler>& slot() {
    static std::shared_ptr<const Handler> current;
    return current;
}

std::shared_ptr<const Handler> current() {
    std::lock_guard guard(lock());
    return slot();
}

} // namespace

Handler handler() {
    auto h = current();
    return h ? *h : Handler{};
}

void setHandler(Handler handler) {
    std::shared_ptr<const Handler> next;
    if (handler) next = std::make_shared<const Handler>(std::move(handler));
    std::shared_ptr<const Handler> previous;
    {
        std::lock_guard guard(lock());
        previous = std::exchange(slot(), std::move(next));
    }
    // `previous` is released here, outside the lock.
}

void log(std::string_view line) {
    if (auto h = current()) (*h)(line);
}

} // namespace brevanto::printing::BrevantoPrintingLog
