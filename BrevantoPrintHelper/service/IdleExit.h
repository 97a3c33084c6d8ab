#pragma once
// Ends the helper once nothing keeps it: no client on the bus and no request
// or tool run in progress, for a whole delay. Any new client or run within the
// delay cancels the countdown; the next idle moment starts a new one.
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

namespace brevanto::helper {

class IdleExit {
public:
    // `onExit` runs once, on the countdown's own thread, when a countdown
    // completes. The first countdown starts at once, so a helper started
    // without a client ends after `delay`.
    IdleExit(std::chrono::milliseconds delay, std::function<void()> onExit);
    ~IdleExit();
    IdleExit(const IdleExit&) = delete;
    IdleExit& operator=(const IdleExit&) = delete;

    void begin();
    void end();

    int busy() const;

    // begin() for the life of the guard.
    class Busy {
    public:
        explicit Busy(IdleExit* idle) : idle_(idle) { if (idle_) idle_->begin(); }
        ~Busy() { if (idle_) idle_->end(); }
        Busy(const Busy&) = delete;
        Busy& operator=(const Busy&) = delete;

    private:
        IdleExit* idle_;
    };

private:
    void scheduleExit(); // with mutex_ held
    void run();

    const std::chrono::milliseconds delay_;
    std::function<void()> onExit_;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    int busy_ = 0;
    std::optional<std::chrono::steady_clock::time_point> pending_;
    bool stopping_ = false;
    bool exited_ = false;
    std::thread thread_;
};

} // namespace brevanto::helper
