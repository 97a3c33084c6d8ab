#pragma once
// Desktop notifications of the server: through the notifier program that
// ships next to the server's executable, or, without it, through the
// desktop's notify-send. Neither is waited for; both children are reaped.
#include <filesystem>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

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

// The body of a notification: `key` is the text with "%@" where each
// argument goes, in order, and the edition's brand rule is applied to it
// before the arguments go in. The texts are English; the keys are the
// English texts, so a table of translations can be looked up by them.
std::string localizedNotificationText(std::string_view key, std::initializer_list<std::string_view> arguments);

// Shows one notification with the process's notifier.
void notifyUser(std::string_view title, std::string_view body, std::optional<std::string_view> link = std::nullopt);

} // namespace brevanto::server
