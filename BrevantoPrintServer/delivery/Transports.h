#pragma once
// The connections that delivery hands a job to, each behind a small
// interface: USB (the printing library's transport), serial ports, the IPP
// and LPD clients and Bonjour service resolution. Raw TCP needs none of
// these. The process installs the implementations it has at start-up; a
// connection without one fails every job with a message that says so, it
// never reports a job as printed.
#include <chrono>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "BrevantoPrintServer/delivery/DeliveryResult.h"
#include "BrevantoPrinting/transport/USBPrinterTransport.h"

namespace brevanto::server {

using Seconds = std::chrono::duration<double>;

// Writes a job to a serial device (Bluetooth serial ports among them).
class SerialPortWriter {
public:
    virtual ~SerialPortWriter() = default;
    // The error is the text users see ("Couldn't open serial port /dev/…").
    virtual std::expected<void, std::string> send(std::string_view devicePath, std::int64_t baud,
                                                  std::span<const std::uint8_t> data) = 0;
};

// The line printer daemon client: one receive-job exchange per call.
class LPDJobSender {
public:
    virtual ~LPDJobSender() = default;
    virtual DeliveryResult sendJob(std::span<const std::uint8_t> data, std::string_view host, std::uint16_t port,
                                   std::string_view queue, std::string_view jobName, Seconds limit) = 0;
};

// The IPP client: one Print-Job request per call.
class IPPJobSender {
public:
    virtual ~IPPJobSender() = default;
    // None when no IPP address can be formed from the device URI and queue;
    // otherwise the outcome of the request.
    virtual std::optional<DeliveryResult> sendJob(std::span<const std::uint8_t> data, std::string_view deviceURI,
                                                  std::string_view queue, std::string_view jobName,
                                                  Seconds limit) = 0;
};

// Finds the host and port of a DNS-SD service instance.
class BonjourServiceResolver {
public:
    struct Target {
        std::string host;
        std::uint16_t port = 0;
    };
    virtual ~BonjourServiceResolver() = default;
    // The error text describes why the service was not found.
    virtual std::expected<Target, std::string> resolve(std::string_view name, std::string_view type,
                                                       std::string_view domain, Seconds limit) = 0;
};

struct Transports {
    std::shared_ptr<printing::USBPrinterTransport> usb;
    std::shared_ptr<SerialPortWriter> serial;
    std::shared_ptr<LPDJobSender> lpd;
    std::shared_ptr<IPPJobSender> ipp;
    std::shared_ptr<BonjourServiceResolver> bonjour;

    // The process's transports (empty until installed).
    static Transports current();
    static void install(Transports transports);
};

// The messages of a connection whose implementation is not installed.
namespace TransportUnavailable {
inline constexpr std::string_view usb = "USB printing isn't available in this build of the server.";
inline constexpr std::string_view serial = "Serial printing isn't available in this build of the server.";
inline constexpr std::string_view lpd = "LPD printing isn't available in this build of the server.";
inline constexpr std::string_view ipp = "IPP printing isn't available in this build of the server.";
inline constexpr std::string_view bonjour = "Bonjour service lookup isn't available in this build of the server";
} // namespace TransportUnavailable

} // namespace brevanto::server
