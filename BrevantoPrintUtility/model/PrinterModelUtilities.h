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
// names ("Étiquettes" → "Etiquettes"), other scalars left then become "_"
// and the result is capped at 127 characters; when no ASCII letter or digit
// is left of it, the queue is named after `printerID` (never empty).
std::string sanitisedQueueName(std::string_view name, std::string_view printerID);

// The value of the first query item named exactly "serial" of a USB device
// URI, percent-decoded; empty when the URI does not parse, has no such item
// or the item has no value. The server reads device URIs by the same rule.
std::string deviceURISerial(std::string_view deviceURI);
QString deviceURISerial(const QString& deviceURI);

} // namespace brevanto::utility
