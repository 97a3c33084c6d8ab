#pragma once
// Text that comes from files, printers and the network (printer, job, device
// and user names, messages), made fit to be drawn: a control character never
// breaks a line or steers the direction of what follows, and no text is
// longer than anyone reads.
#include <QString>
#include <QStringView>

#include <string>

namespace brevanto::utility {

inline constexpr qsizetype maxShownNameLength = 256;
inline constexpr qsizetype maxShownMessageLength = 2000;

// One line: tabs and line breaks as spaces, every other control character
// (and each explicit direction override, embedding or isolate) as a visible
// replacement (a C0 control as its control picture, "␀" to "␟", DEL as "␡",
// the others as "�"), cut at maxShownNameLength characters with "…". A name
// holding right-to-left letters is isolated (FSI … PDI), so that it neither
// takes the text around it into its direction nor is reordered by it.
QString shownName(QStringView text);
QString shownName(const std::string& utf8);

// The same for a message of several lines: line breaks stay (a CR LF as one
// line break), cut at maxShownMessageLength characters.
QString shownMessage(QStringView text);
QString shownMessage(const std::string& utf8);

} // namespace brevanto::utility
