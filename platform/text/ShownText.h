#pragma once
// Text that comes from files, printers and the network (printer, job, device
// and user names, messages), made fit to be shown, by the app, the server's
// notifications and the notifier alike: a control character never breaks a
// line or steers the direction of what follows, and no text is longer than
// anyone reads. Only what is shown changes; stored names stay as they are.
#include <cstddef>
#include <string>
#include <string_view>

namespace brevanto::text {

inline constexpr std::size_t maxShownNameLength = 256;
inline constexpr std::size_t maxShownMessageLength = 2000;

// One line: tabs and line breaks as spaces, every other control character
// (and each explicit direction override, embedding, isolate or mark) as a
// visible replacement (a C0 control as its control picture, "␀" to "␟", DEL
// as "␡", the others as "�"), cut at maxShownNameLength characters with "…".
// A name holding right-to-left letters is isolated (FSI … PDI), so that it
// neither takes the text around it into its direction nor is reordered by it.
// Invalid UTF-8 (or a lone surrogate) comes out as "�".
std::string shownName(std::string_view utf8);
std::u16string shownName(std::u16string_view utf16);

// The same for a message of several lines: line breaks stay (a CR LF as one
// line break), cut at maxShownMessageLength characters. An isolate closed on
// its own line stays, so a sentence made of shown names keeps them apart;
// any other direction control is replaced.
std::string shownMessage(std::string_view utf8);
std::u16string shownMessage(std::u16string_view utf16);

// A sentence made of shown names, on one line: as shownMessage, with its line
// breaks as spaces (a notification's title).
std::string shownLine(std::string_view utf8);

} // namespace brevanto::text
