#pragma once
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "platform/log/SystemLog.h"

namespace brevanto::test {

// Every system-log message while it lives (the server log writes each of
// its lines there at once).
class LogCapture {
public:
    LogCapture() {
        previous_ = log::setSystemLogSink([this](std::string_view, std::string_view, std::string_view m) {
            std::lock_guard lock(mutex_);
            lines_.emplace_back(m);
        });
    }
    ~LogCapture() { log::setSystemLogSink(previous_); }
    std::vector<std::string> lines() const {
        std::lock_guard lock(mutex_);
        return lines_;
    }
    bool contains(std::string_view text) const {
        std::lock_guard lock(mutex_);
        for (const auto& l : lines_)
            if (l.find(text) != std::string::npos) return true;
        return false;
    }
    // The messages that begin with `prefix`, in order.
    std::vector<std::string> starting(std::string_view prefix) const {
        std::vector<std::string> out;
        for (const auto& l : lines())
            if (l.starts_with(prefix)) out.push_back(l);
        return out;
    }
    std::string all() const {
        std::string s;
        for (const auto& l : lines()) s += l + "\n";
        return s;
    }

private:
    mutable std::mutex mutex_;
    std::vector<std::string> lines_;
    log::SystemLogSink previous_;
};

} // namespace brevanto::test
