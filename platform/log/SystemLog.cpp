#include "platform/log/SystemLog.h"

#include <memory>
#include <mutex>
#include <syslog.h>

namespace brevanto::log {

namespace {

std::mutex& sinkMutex() {
    static std::mutex mu;
    return mu;
}

std::shared_ptr<const SystemLogSink>& currentSink() {
    static std::shared_ptr<const SystemLogSink> sink;
    return sink;
}

// syslog keeps one identifier per process and holds on to the pointer given to
// openlog, so the text lives here and changes only under the mutex.
void writeToSyslog(std::string_view subsystem, std::string_view category, std::string_view message) {
    static std::mutex mu;
    static std::string ident;
    std::string wanted = systemLogIdentifier(subsystem, category);
    // syslog takes a C string: a NUL inside a message would cut it short, so
    // the text is passed whole with NULs shown as U+FFFD.
    std::string text;
    text.reserve(message.size());
    for (char c : message) {
        if (c == '\0') text += "\xEF\xBF\xBD";
        else text += c;
    }
    std::lock_guard g(mu);
    if (ident != wanted) {
        closelog();
        ident = std::move(wanted);
        openlog(ident.c_str(), LOG_PID, LOG_USER);
    }
    syslog(LOG_USER | LOG_NOTICE, "%s", text.c_str());
}

} // namespace

SystemLogSink setSystemLogSink(SystemLogSink sink) {
    std::lock_guard g(sinkMutex());
    std::shared_ptr<const SystemLogSink> old = currentSink();
    currentSink() = sink ? std::make_shared<const SystemLogSink>(std::move(sink)) : nullptr;
    return old ? *old : SystemLogSink{};
}

std::string systemLogIdentifier(std::string_view subsystem, std::string_view category) {
    std::string id(subsystem);
    if (!category.empty()) {
        id += '/';
        id += category;
    }
    return id;
}

SystemLog::SystemLog(std::string subsystem, std::string category)
    : subsystem_(std::move(subsystem)), category_(std::move(category)) {}

void SystemLog::write(std::string_view message) const {
    std::shared_ptr<const SystemLogSink> sink;
    {
        std::lock_guard g(sinkMutex());
        sink = currentSink();
    }
    if (sink) (*sink)(subsystem_, category_, message);
    else writeToSyslog(subsystem_, category_, message);
}

} // namespace brevanto::log
