#pragma once
// The system log: one entry per message under a subsystem and a category, at
// the default level, never redacted. Messages carry names that arrive from the
// network (job names, device names), so they are always passed as data and
// never as a format.
#include <functional>
#include <string>
#include <string_view>

namespace brevanto::log {

// Where entries go. The default sink is syslog(3); tests put their own here to
// see what a component sent without a system logger running.
using SystemLogSink =
    std::function<void(std::string_view subsystem, std::string_view category, std::string_view message)>;

// Replaces the process-wide sink and returns the previous one. An empty
// function restores syslog. Safe from any thread.
SystemLogSink setSystemLogSink(SystemLogSink sink);

// The syslog identifier an entry is filed under: "<subsystem>/<category>",
// so `journalctl -t com.brevanto.print.server/server` shows one component.
std::string systemLogIdentifier(std::string_view subsystem, std::string_view category);

// A handle for one subsystem and category. Cheap to copy; writing is safe
// from any thread and never blocks on more than the system logger itself.
class SystemLog {
public:
    SystemLog(std::string subsystem, std::string category);

    // One entry at the default level (LOG_NOTICE, facility LOG_USER).
    void write(std::string_view message) const;

    const std::string& subsystem() const { return subsystem_; }
    const std::string& category() const { return category_; }

private:
    std::string subsystem_;
    std::string category_;
};

} // namespace brevanto::log
