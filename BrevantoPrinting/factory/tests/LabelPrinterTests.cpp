/*
 * Follows a job from the options through generation to the transport, with a recording transport
 * in place of real hardware. Each test fills PrinterOptions, calls a LabelPrinter function and
 * then reads what the transport was given: bytes, URI, match flag and lock flag. Expected bytes
 * come from a ZPLGenerator called directly, so the tests check the wiring and not the ZPL itself.
 * Printer URIs, transport error texts and the DYMO model families are tested on their own.
 */
#include <gtest/gtest.h>

#include "BrevantoPrinting/PrinterMakes.h"
#include "BrevantoPrinting/factory/LabelPrinter.h"
#include "BrevantoPrinting/generators/DymoGenerator.h"
#include "BrevantoPrinting/generators/ZPLGenerator.h"

using namespace brevanto::printing;

namespace {

// Stands in for the USB bus, which this machine does not have: records every
// send and answers with the configured result.
struct RecordingTransport : USBPrinterTransport {
    // Owns copies of the bytes and the URI, because the span and the view passed to send need not
    // outlive the call.
    struct Call {
        Bytes bytes;
        std::string uri;
        bool matchByLocation;
        bool dymoLock;
    };
    std::vector<Call> calls;
    // When set, every send returns this error; when empty, sends succeed.
    std::optional<USBPrinterError> failWith;

    // Records the call before deciding the result, so a failed send is still counted as an
    // attempt.
    std::expected<std::int64_t, USBPrinterError> send(std::span<const std::uint8_t> bytes, std::string_view uri,
                                                      bool matchByLocation, bool dymoLock) override {
        calls.push_back({Bytes(bytes.begin(), bytes.end()), std::string(uri), matchByLocation, dymoLock});
        if (failWith) return std::unexpected(*failWith);
        return static_cast<std::int64_t>(bytes.size());
    }
    bool isAttached(std::string_view, bool) override { return true; }
};

// Sixteen dots are two bytes a row, so two rows make a bitmap of four bytes, all 0xFF.
PrintImage black16x2() {
    PrintImage p = PrintImage::blank(16, 2);
    std::fill(p.bitmap.begin(), p.bitmap.end(), 0xFF);
    return p;
}

// The URI expected below is built from the product, serial number and location set here:
// "Label%20Printer", "S1" and 5.
USBPrinter labelPrinter() {
    USBPrinter p;
    p.vendorID = 0x0A5F;
    p.productID = 0x0001;
    p.locationID = 5;
    p.manufacturer = "Maker";
    p.product = "Label Printer";
    p.serialNumber = "S1";
    return p;
}

} // namespace

// A missing product becomes "USB Printer" and a missing serial an empty value, so the URI keeps
// its shape. Reserved characters are percent-encoded as UTF-8 bytes, "ü" as %C3%BC, which keeps
// "/", "&" and "=" in a name from being read as separators.
TEST(USBPrinter, DeviceURI) {
    USBPrinter p = labelPrinter();
    EXPECT_EQ(p.uri(), "usb://Label%20Printer?serial=S1&location=5");
    p.product.reset();
    p.serialNumber.reset();
    p.locationID = 0;
    EXPECT_EQ(p.uri(), "usb://USB%20Printer?serial=&location=0");
    p.product = "Dr\xC3\xBC" "cker/2";
    p.serialNumber = "A&B=C+D #1";
    // The largest 32-bit value must be written unsigned, not as -1.
    p.locationID = 4294967295u;
    EXPECT_EQ(p.uri(), "usb://Dr%C3%BCcker%2F2?serial=A%26B%3DC%2BD%20%231&location=4294967295");
}

TEST(USBPrinterError, EveryCaseHasADescription) {
    for (auto e : {USBPrinterError::deviceNotFound, USBPrinterError::openDeviceFailed,
                   USBPrinterError::openInterfaceFailed, USBPrinterError::pipeFailed, USBPrinterError::writeFailed,
                   USBPrinterError::noPrinterInterface, USBPrinterError::noBulkOutEndpoint})
        EXPECT_FALSE(description(e).empty());
    // Seven cases counted from 0 end at 6, so a case inserted before the last one shows up here.
    EXPECT_EQ(static_cast<int>(USBPrinterError::noBulkOutEndpoint), 6);
}

TEST(LabelPrinter, GenerateUsesTheOptionsLanguage) {
    PrinterOptions o;
    o.language = "zpl";
    auto r = LabelPrinter::generate({black16x2()}, o);
    ASSERT_TRUE(r);
    EXPECT_EQ(*r, *ZPLGenerator{}.generate({black16x2()}, o));
}

TEST(LabelPrinter, PrintToUSBSendsTheJobToThePrintersURI) {
    RecordingTransport usb;
    PrinterOptions o;
    o.language = "ZPL";
    auto r = LabelPrinter::printToUSB({black16x2(), black16x2()}, o, labelPrinter(), true, usb);
    ASSERT_TRUE(r);
    // Two pages are still one send: the job is not split by page.
    ASSERT_EQ(usb.calls.size(), 1u);
    EXPECT_EQ(usb.calls[0].uri, "usb://Label%20Printer?serial=S1&location=5");
    EXPECT_TRUE(usb.calls[0].matchByLocation);
    EXPECT_FALSE(usb.calls[0].dymoLock);
    EXPECT_EQ(usb.calls[0].bytes, *ZPLGenerator{}.generate({black16x2(), black16x2()}, o));
    EXPECT_EQ(*r, static_cast<std::int64_t>(usb.calls[0].bytes.size()));

    auto u = LabelPrinter::printToURI({black16x2()}, o, "usb://X?serial=Q&location=9", false, usb);
    ASSERT_TRUE(u);
    ASSERT_EQ(usb.calls.size(), 2u);
    EXPECT_EQ(usb.calls[1].uri, "usb://X?serial=Q&location=9");
    EXPECT_FALSE(usb.calls[1].matchByLocation);
}

TEST(LabelPrinter, DymoPrintLockOnlyForTheLabelWriter550Family) {
    struct Case { const char* language; const char* model; bool lock; };
    const Case cases[] = {
        {"dymo", "LabelWriter 550 Turbo", true},
        {"DYMO", "LabelWriter 5XL", true},
        {"Dymo", "LabelWriter Wireless", true},
        {"ZPL", "LabelWriter 550", false},
        {"DYMO", "LabelWriter 450", false},
        {"DYMO", "LabelWriter 450 Duo Tape 550", false}, // tape words win
        {"DYMO", "LabelManager 280", false},
    };
    // A fresh transport for each case keeps calls[0] the call of that case.
    for (const auto& c : cases) {
        RecordingTransport usb;
        PrinterOptions o;
        o.language = c.language;
        o.model = c.model;
        ASSERT_TRUE(LabelPrinter::printToUSB({black16x2()}, o, labelPrinter(), false, usb)) << c.model;
        ASSERT_EQ(usb.calls.size(), 1u);
        EXPECT_EQ(usb.calls[0].dymoLock, c.lock) << c.language << " / " << c.model;
    }
}

TEST(LabelPrinter, AGeneratorErrorSendsNothing) {
    RecordingTransport usb;
    PrinterOptions o;
    o.language = std::string(postageServiceMake);
    auto r = LabelPrinter::printToUSB({black16x2()}, o, labelPrinter(), false, usb);
    ASSERT_FALSE(r);
    ASSERT_TRUE(std::holds_alternative<GeneratorError>(r.error()));
    EXPECT_EQ(std::get<GeneratorError>(r.error()), GeneratorError::unsupportedLanguage(o.language));
    EXPECT_TRUE(usb.calls.empty());

    o.language = "ZPL";
    PrintImage bad = black16x2();
    // Leaves three bytes where a 16 by 2 page needs four, so the generator refuses the page.
    bad.bitmap.pop_back();
    r = LabelPrinter::printToURI({bad}, o, "usb://X?serial=&location=1", false, usb);
    ASSERT_FALSE(r);
    EXPECT_EQ(std::get<GeneratorError>(r.error()).code, GeneratorErrorCode::invalidPage);
    EXPECT_TRUE(usb.calls.empty());
}

TEST(LabelPrinter, TransportErrorsPassThroughUnchanged) {
    RecordingTransport usb;
    usb.failWith = USBPrinterError::noBulkOutEndpoint;
    // Default options have to generate successfully, or the error would be the generator's and
    // never reach the transport.
    auto r = LabelPrinter::printToUSB({black16x2()}, PrinterOptions{}, labelPrinter(), false, usb);
    ASSERT_FALSE(r);
    ASSERT_TRUE(std::holds_alternative<USBPrinterError>(r.error()));
    EXPECT_EQ(std::get<USBPrinterError>(r.error()), USBPrinterError::noBulkOutEndpoint);
    // One call in all: a failed send is not tried again.
    EXPECT_EQ(usb.calls.size(), 1u);
}

// Covers lower-case names, tape words that outrank a LabelWriter number, and the empty model,
// which counts as a plain LabelWriter.
TEST(DymoGenerator, ModelFamily) {
    using F = DymoGenerator::Family;
    EXPECT_EQ(DymoGenerator::modelFamily("LabelWriter 450 Duo Tape"), F::tape);
    EXPECT_EQ(DymoGenerator::modelFamily("labelpoint 150"), F::tape);
    EXPECT_EQ(DymoGenerator::modelFamily("MobileLabeler"), F::tape);
    EXPECT_EQ(DymoGenerator::modelFamily("LabelWriter 550"), F::labelWriter550);
    EXPECT_EQ(DymoGenerator::modelFamily("labelwriter 5xl"), F::labelWriter550);
    EXPECT_EQ(DymoGenerator::modelFamily("LabelWriter Wireless"), F::labelWriter550);
    EXPECT_EQ(DymoGenerator::modelFamily("LabelWriter 450"), F::labelWriter);
    EXPECT_EQ(DymoGenerator::modelFamily(""), F::labelWriter);
}
