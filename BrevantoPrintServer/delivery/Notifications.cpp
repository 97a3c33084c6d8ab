#include "BrevantoPrintServer/delivery/Notifications.h"

#include <atomic>
#include <sys/stat.h>
#include <unistd.h>

#include "BrevantoPrintServer/history/ServerLog.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/notify/DesktopNotifications.h"
#include "platform/process/Process.h"
#include "shared-model/Edition.h"

namespace brevanto::server {

namespace {

std::optional<std::filesystem::path> ownExecutable() {
    std::error_code ec;
    auto p = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec || p.empty()) return std::nullopt;
    return p;
}

// The notifier ends with this status when the desktop has no notification
// service: said once in the log, as every later notification meets the same.
void noteNotifierEnd(const process::RunResult& result) {
    static std::atomic<bool> said{false};
    if (!result.exited || result.exitCode != notify::noNotificationServiceStatus || said.exchange(true)) return;
    serverLog("[Notify] No desktop notification service answers on the session bus; notifications are not shown.");
}

// Notifications still waiting while the desktop is slow to answer; beyond
// this many a new one is dropped, so a hung desktop cannot grow the queue.
constexpr int mostWaiting = 16;

} // namespace

void postToDesktop(std::string_view title, std::string_view body) {
    // Never destroyed: a notification posted while the process ends must
    // not hold up its exit.
    static dispatch::SerialQueue& queue = *new dispatch::SerialQueue("com.brevanto.print.notify");
    static std::atomic<int> waiting{0};
    if (waiting.fetch_add(1) >= mostWaiting) {
        waiting.fetch_sub(1);
        return;
    }
    queue.async([notification = notify::DesktopNotification{std::string(model::Edition::displayName),
                                                            std::string(title), std::string(body)}] {
        (void)notify::postDesktopNotification(notification);
        waiting.fetch_sub(1);
    });
}

std::optional<std::filesystem::path> UserNotifier::notifierPath() const {
    auto exe = options_.executablePath.empty() ? ownExecutable() : std::optional(options_.executablePath);
    if (!exe) return std::nullopt;
    auto candidate = exe->parent_path() / std::string(notifierName);
    struct stat st {};
    if (::stat(candidate.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
    return candidate;
}

std::vector<std::string> UserNotifier::notifierCommand(const std::filesystem::path& notifier, std::string_view title,
                                                       std::string_view body, std::optional<std::string_view> link) {
    std::vector<std::string> argv = {notifier.string(), "--title", std::string(title), "--body", std::string(body)};
    if (link) {
        argv.emplace_back("--open");
        argv.emplace_back(*link);
    }
    return argv;
}

void UserNotifier::notify(std::string_view title, std::string_view body, std::optional<std::string_view> link) const {
    // A notifier with a link lives until it is clicked or its time runs out;
    // while as many as that are showing, a new notification goes straight to
    // the desktop's service (without its link) rather than starting another.
    static std::atomic<int> running{0};
    if (auto notifier = notifierPath()) {
        if (running.fetch_add(1) < mostRunningNotifiers) {
            if (process::launchDetached(notifierCommand(*notifier, title, body, link), [](const process::RunResult& r) {
                    running.fetch_sub(1);
                    noteNotifierEnd(r);
                }))
                return;
        }
        running.fetch_sub(1);
    }
    postToDesktop(title, body);
}

void notifyUser(std::string_view title, std::string_view body, std::optional<std::string_view> link) {
    UserNotifier().notify(title, body, link);
}

} // namespace brevanto::server
