#pragma once
// Small rules on a printer's texts that the conversion to printers.json, the
// restore from it and the queue installer must apply alike.
#include <QString>

#include <string>
#include <string_view>

namespace brevanto::utility {

// The name of a printer's system queue, by which the queue installer names
// it and the restore and the USB backend queue expect it: every Unicode
// scalar that is not a letter, mark or number of any script, "-", "_" or "."
// becomes "_" ("Zebra ZD420 (Lager)" → "Zebra_ZD420__Lager_"); an empty
// name, or one that gives nothing, becomes "BrevantoPrinter". A name outside
// ASCII is first written in ASCII, since the helper takes only ASCII queue
// names ("Étiquettes" → "Etiquettes"), and other scalars left then become
// "_"; when no ASCII letter or digit is left of it, the queue is named after
// `printerID` (never empty). Every result is one the helper accepts: at most
// maxQueueNameLength characters, so that the USB backend queue (the name and
// "-dev") and the icon (the name and ".icns") are accepted too; a leading
// "-" or "." becomes "_", and so does a "." after a "." or at the end.
std::string sanitisedQueueName(std::string_view name, std::string_view printerID);

// The longest queue name the app makes.
inline constexpr std::size_t maxQueueNameLength = 123;

// The value of the first query item named exactly "serial" of a USB device
// URI, percent-decoded; empty when the URI does not parse, has no such item
// or the item has no value. The server reads device URIs by the same rule.
std::string deviceURISerial(std::string_view deviceURI);
QString deviceURISerial(const QString& deviceURI);

} // namespace brevanto::utility
