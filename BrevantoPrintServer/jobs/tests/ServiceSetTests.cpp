/*
 * Checks which printers a configuration document advertises over Bonjour, and under what name,
 * type and TXT record. The result is keyed by printer id. The document's sharing switch gates the
 * whole set, a printer's shared flag gates its own entry, and the AirPrint type needs the
 * printer's flag and the document's switch together.
 */
#include "BrevantoPrintServer/jobs/ServiceSet.h"

#include <gtest/gtest.h>

#include "BrevantoPrintServer/ipp/AirPrint.h"

namespace brevanto::server {
namespace {

model::PrinterConfig printer(std::string id, std::string name, bool shared, bool airPrint) {
    model::PrinterConfig p;
    p.id = std::move(id);
    p.name = std::move(name);
    p.shared = shared;
    p.airPrint = airPrint;
    // With no location, the TXT note carries the host name given to serviceSet.
    p.location = "";
    return p;
}

TEST(ServiceSet, nothingIsAdvertisedWithoutBonjourSharing) {
    model::PrinterConfigDocument doc;
    doc.printers = {printer("a", "A", true, true), printer("b", "B", true, false)};
    doc.airPrintEnabled = true;
    // Everything else is switched on, so this switch alone must empty the set.
    doc.bonjourSharingEnabled = false;
    EXPECT_TRUE(serviceSet(doc, "Front Desk").empty());
}

TEST(ServiceSet, sharedPrintersGetTheirNameTypeAndTXTBytes) {
    model::PrinterConfigDocument doc;
    doc.bonjourSharingEnabled = true;
    doc.airPrintEnabled = true;
    doc.printers = {printer("a", "Label Printer", true, true), printer("b", "", true, false),
                    printer("c", "Hidden", false, true)};
    const auto set = serviceSet(doc, "Front Desk");
    ASSERT_EQ(set.size(), 2u);
    EXPECT_EQ(set.at("a").name, "Label Printer");
    // The part after the comma is a DNS-SD subtype, which AirPrint clients browse for.
    EXPECT_EQ(set.at("a").type, "_ipp._tcp,_universal");
    EXPECT_EQ(set.at("b").name, "Brevanto Printer");
    EXPECT_EQ(set.at("b").type, "_ipp._tcp");
    // AirPrint alone does not advertise a printer that is not shared.
    EXPECT_FALSE(set.contains("c"));
    // The TXT bytes are the printer's 14 pairs, coloured, with the host as the note.
    EXPECT_EQ(set.at("a").txt, encodeTXTRecord(ipp::AirPrint::bonjourTXTRecord(doc.printers[0], "Front Desk", true)));
    // "note=Front Desk" is 15 bytes, hence the length byte 0x0F.
    EXPECT_NE(set.at("a").txt.find("\x0F" "note=Front Desk"), std::string::npos);
    EXPECT_NE(set.at("a").txt.find("SRGB24"), std::string::npos);
    EXPECT_NE(set.at("a").txt.find("Color=T"), std::string::npos);
}

TEST(ServiceSet, airPrintNeedsTheDocumentSwitchToo) {
    model::PrinterConfigDocument doc;
    doc.bonjourSharingEnabled = true;
    doc.airPrintEnabled = false;
    doc.printers = {printer("a", "A", true, true)};
    EXPECT_EQ(serviceSet(doc, "h").at("a").type, "_ipp._tcp");
}

TEST(ServiceSet, aLaterPrinterWithTheSameIdReplacesTheEarlier) {
    model::PrinterConfigDocument doc;
    doc.bonjourSharingEnabled = true;
    doc.printers = {printer("same", "First", true, false), printer("same", "Second", true, false)};
    const auto set = serviceSet(doc, "h");
    ASSERT_EQ(set.size(), 1u);
    // Both entries have the same key, and the one later in the document wins.
    EXPECT_EQ(set.at("same").name, "Second");
}

} // namespace
} // namespace brevanto::server
