#pragma once
// Desktop notifications of the server: through the notifier program that
// ships next to the server's executable, or, without it, through the
// desktop's notify-send. Neither is waited for; both children are reaped.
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
        std::filesystem::path notifySendPath = "/usr/bin/notify-send";
    };

    static constexpr std::string_view notifierName = "BrevantoPrintNotifier";

    UserNotifier() = default;
    explicit UserNotifier(Options options) : options_(std::move(options)) {}

    // Never reports a failure: a missing notifier falls back to notify-send
    // (which drops the link), and a failing notify-send shows nothing.
    void notify(std::string_view title, std::string_view body, std::optional<std::string_view> link) const;

    // The notifier's path, when the executable's folder holds one.
    std::optional<std::filesystem::path> notifierPath() const;

    // The two command lines, for the notifier at `notifier` and for
    // notify-send. notify-send reads its body as markup, so "&", "<" and ">"
    // in it are escaped: names in job texts come from the network.
    static std::vector<std::string> notifierCommand(const std::filesystem::path& notifier, std::string_view title,
                                                    std::string_view body, std::optional<std::string_view> link);
    std::vector<std::string> notifySendCommand(std::string_view title, std::string_view body) const;

private:
    Options options_;
};

// "&" → "&amp;", "<" → "&lt;", ">" → "&gt;".
std::string escapedMarkup(std::string_view text);

// Shows one notification with the process's notifier.
void notifyUser(std::string_view title, std::string_view body, std::optional<std::string_view> link = std::nullopt);

} // namespace brevanto::server
