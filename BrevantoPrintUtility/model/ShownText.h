#pragma once
// Text that comes from files, printers and the network, made fit to be
// drawn, by the rule the server's notifications and the notifier follow too
// (platform/text/ShownText.h): a control character never breaks a line or
// steers the direction of what follows, and no text is longer than anyone
// reads.
#include <QString>
#include <QStringView>

#include <string>

#include "platform/text/ShownText.h"

namespace brevanto::utility {

inline constexpr qsizetype maxShownNameLength = qsizetype(brevanto::text::maxShownNameLength);
inline constexpr qsizetype maxShownMessageLength = qsizetype(brevanto::text::maxShownMessageLength);

// One line: tabs and line breaks as spaces, every other control character
// (and each explicit direction override, embedding or isolate) as a visible
// replacement (a C0 control as its control picture, "␀" to "␟", DEL as "␡",
// the others as "�"), cut at maxShownNameLength characters with "…". A name
// holding right-to-left letters is isolated (FSI … PDI), so that it neither
// takes the text around it into its direction nor is reordered by it.
QString shownName(QStringView text);
QString shownName(const std::string& utf8);

// A name as the text of a menu item, action or button: shown as shownName
// shows it, with "&" written as "&&" so that it is no mnemonic.
QString shownMenuName(QStringView text);
QString shownMenuName(const std::string& utf8);

// The same for a message of several lines: line breaks stay (a CR LF as one
// line break), cut at maxShownMessageLength characters; an isolate closed on
// its own line stays.
QString shownMessage(QStringView text);
QString shownMessage(const std::string& utf8);

} // namespace brevanto::utility
