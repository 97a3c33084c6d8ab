#include "BrevantoPrintServer/delivery/Notifications.h"

#include <sys/stat.h>
#include <unistd.h>

#include "platform/process/Process.h"

namespace brevanto::server {

namespace {

std::optional<std::filesystem::path> ownExecutable() {
    std::error_code ec;
    auto p = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec || p.empty()) return std::nullopt;
    return p;
}

} // namespace

std::string escapedMarkup(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        default: out.push_back(c);
        }
    }
    return out;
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

std::vector<std::string> UserNotifier::notifySendCommand(std::string_view title, std::string_view body) const {
    // "--" ends the options: a title starting with "-" stays a title.
    return {options_.notifySendPath.string(), "--", std::string(title), escapedMarkup(body)};
}

void UserNotifier::notify(std::string_view title, std::string_view body, std::optional<std::string_view> link) const {
    if (auto notifier = notifierPath()) {
        if (process::launchDetached(notifierCommand(*notifier, title, body, link))) return;
    }
    (void)process::launchDetached(notifySendCommand(title, body));
}

void notifyUser(std::string_view title, std::string_view body, std::optional<std::string_view> link) {
    UserNotifier().notify(title, body, link);
}

} // namespace brevanto::server
