#pragma once
// The notifier's command line: "--title" TITLE "--body" BODY ["--open" LINK].
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace brevanto::notifier {

// The argument after the first one equal to `option` (argument 0, the
// program, is looked at too), whatever it holds: an empty text, or one that
// begins with "--", is a value. None when the option is absent or last.
std::optional<std::string> commandLineValue(std::span<const std::string> arguments, std::string_view option);

struct NotifierRequest {
    std::string title; // bytes that are not UTF-8 mended to U+FFFD
    std::string body;  // likewise
    std::optional<std::string> link; // as given
};

// The notification the command line asks for: none unless both "--title"
// and "--body" have a value.
std::optional<NotifierRequest> readCommandLine(std::span<const std::string> arguments);

// Whether a click may open `link`: a well-formed URL of the configuration
// app's own scheme ("brevantoprintcolour:"), printable ASCII throughout, so
// the app is never handed a link of someone else's making to a web page or
// a file.
bool isAppLink(std::string_view link);

} // namespace brevanto::notifier
