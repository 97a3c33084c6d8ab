#pragma once
// Desktop notifications of the server: through the notifier program that
// ships next to the server's executable (which can open the link when the
// notice is clicked), or, without it, straight through the desktop's
// notification service on the session bus (the link is then dropped).
// Neither is waited for: the program is started and reaped in the
// background, the bus call runs on a queue of its own.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "BrevantoPrintServer/delivery/NotificationTexts.h"

namespace brevanto::server {

class UserNotifier {
public:
    struct Options {
        // The server's executable; /proc/self/exe when empty.
        std::filesystem::path executablePath;
    };

    static constexpr std::string_view notifierName = "BrevantoPrintNotifier";
    // Notifiers running at once, in the whole server.
    static constexpr int mostRunningNotifiers = 8;

    UserNotifier() = default;
    explicit UserNotifier(Options options) : options_(std::move(options)) {}

    // Never reports a failure: a notifier that is missing or cannot start
    // gives way to the desktop's service, and nothing shows without one. A
    // notifier that finds no notification service says so by its exit
    // status, which the server log notes once.
    void notify(std::string_view title, std::string_view body, std::optional<std::string_view> link) const;

    // The notifier's path, when the executable's folder holds one.
    std::optional<std::filesystem::path> notifierPath() const;

    // The notifier's command line, for the notifier at `notifier`. Every
    // text is an argument of its own; no shell sees them.
    static std::vector<std::string> notifierCommand(const std::filesystem::path& notifier, std::string_view title,
                                                    std::string_view body, std::optional<std::string_view> link);

private:
    Options options_;
};

// Hands title and body to the desktop's notification service under the
// edition's name, in the background: returns at once, one notification at
// a time in order, and while the desktop does not answer at most a few wait
// (more are dropped). The body is escaped where the desktop reads markup.
void postToDesktop(std::string_view title, std::string_view body);

// Shows one notification with the process's notifier.
void notifyUser(std::string_view title, std::string_view body, std::optional<std::string_view> link = std::nullopt);

} // namespace brevanto::server
