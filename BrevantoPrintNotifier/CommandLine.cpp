/*
 * Turns the notifier's arguments into the notification to show, and judges links.
 * readCommandLine() passes the link on unjudged, so whoever opens it has to ask isAppLink() first.
 */
#include "BrevantoPrintNotifier/CommandLine.h"

#include <algorithm>
#include <glib.h>

#include "platform/notify/DesktopNotifications.h"
#include "shared-model/Edition.h"

namespace brevanto::notifier {

std::optional<std::string> commandLineValue(std::span<const std::string> arguments, std::string_view option) {
    const auto at = std::find(arguments.begin(), arguments.end(), option);
    // An option in last place has no value to point at.
    if (at == arguments.end() || std::next(at) == arguments.end()) return std::nullopt;
    return *std::next(at);
}

std::optional<NotifierRequest> readCommandLine(std::span<const std::string> arguments) {
    auto title = commandLineValue(arguments, "--title");
    if (!title) return std::nullopt;
    auto body = commandLineValue(arguments, "--body");
    if (!body) return std::nullopt;
    return NotifierRequest{notify::validUTF8(*title), notify::validUTF8(*body), commandLineValue(arguments, "--open")};
}

bool isAppLink(std::string_view link) {
    // This also refuses a zero byte, at which c_str() below would cut the text and leave the rest
    // unjudged. Where char is signed, bytes from 0x80 up are negative and fail the first
    // comparison.
    if (!std::all_of(link.begin(), link.end(), [](char c) { return c > ' ' && c < 0x7f; })) return false;
    const std::string text(link);
    if (!g_uri_is_valid(text.c_str(), G_URI_FLAGS_NONE, nullptr)) return false;
    // The scheme is compared without letter case, as URL schemes are.
    gchar* scheme = g_uri_parse_scheme(text.c_str());
    const bool ours = scheme && g_ascii_strcasecmp(scheme, std::string(model::Edition::urlScheme).c_str()) == 0;
    g_free(scheme);
    return ours;
}

} // namespace brevanto::notifier
