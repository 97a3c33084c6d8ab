#pragma once
// Small rules on a printer's texts that the conversion to printers.json, the
// restore from it and the queue installer must apply alike.
#include <QString>

#include <string>
#include <string_view>

namespace brevanto::utility {

// The name of a printer's system queue: every Unicode scalar that is not a
// letter, mark or number of any script, "-", "_" or "." becomes "_" (each
// scalar of a composed emoji on its own; bytes that are not UTF-8 count as
// one scalar each). An empty name, or one that gives nothing, becomes
// "BrevantoPrinter". "Zebra ZD420 (Lager)" → "Zebra_ZD420__Lager_".
std::string sanitisedQueueName(std::string_view name);
QString sanitisedQueueName(const QString& name);

// The value of the first query item named exactly "serial" of a USB device
// URI, percent-decoded; empty when the URI does not parse, has no such item
// or the item has no value. The server reads device URIs by the same rule.
std::string deviceURISerial(std::string_view deviceURI);
QString deviceURISerial(const QString& deviceURI);

} // namespace brevanto::utility
