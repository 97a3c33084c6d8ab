#pragma once
// The USB printer transport: finds the device a usb:// URI names, opens it,
// configures it when it is not, writes the job to a bulk OUT endpoint (the
// printer-class ones first, then any other, until one takes it) and closes
// everything again; with the LabelWriter 550 print lock taken first when
// asked. Replies are read from the interface's bulk IN endpoint. Every call
// blocks its caller and keeps nothing open between calls.
#include <chrono>
#include <functional>
#include <memory>

#include "BrevantoPrinting/transport/USBPrinterTransport.h"
#include "platform/usb/Descriptors.h"
#include "platform/usb/USBBackend.h"

namespace brevanto::printing {

struct BulkOutCandidate {
    std::uint8_t interfaceNumber = 0;
    std::uint8_t interfaceClass = 0;
    std::uint8_t alternateSetting = 0;
    std::uint8_t endpointAddress = 0;
    int maxPacketSize = 0; // wMaxPacketSize & 0x7FF
    bool operator==(const BulkOutCandidate&) const = default;
};

struct BulkInEndpoint {
    std::uint8_t address = 0;
    int maxPacketSize = 0;
    bool operator==(const BulkInEndpoint&) const = default;
};

// One endpoint of an opened device.
struct USBPipe {
    usb::DeviceHandle* device = nullptr;
    std::uint8_t address = 0;
};

class LibUSBPrinterTransport final : public USBPrinterTransport {
public:
    using Clock = std::chrono::steady_clock;
    struct Options {
        std::shared_ptr<usb::Backend> backend;                   // the system's USB when none
        std::function<Clock::time_point()> now;                  // the steady clock when empty
        std::function<void(std::chrono::milliseconds)> sleep;    // a thread sleep when empty
    };

    static constexpr std::size_t chunkSize = 65536;
    static constexpr std::chrono::seconds chunkTimeout{15};
    static constexpr std::chrono::seconds zeroLengthPacketTimeout{5};
    static constexpr std::chrono::seconds requestTimeout{10};
    static constexpr std::chrono::seconds lockDeadline{30};

    LibUSBPrinterTransport();
    explicit LibUSBPrinterTransport(Options options);

    // The whole job or the failure with the system's words.
    std::expected<std::int64_t, USBTransportError> sendDetailed(std::span<const std::uint8_t> bytes,
                                                                std::string_view deviceURI, bool matchByLocation,
                                                                bool dymoLock);
    std::expected<std::int64_t, USBPrinterError> send(std::span<const std::uint8_t> bytes, std::string_view deviceURI,
                                                      bool matchByLocation, bool dymoLock) override;
    Result sendWithResult(std::span<const std::uint8_t> bytes, std::string_view deviceURI, bool matchByLocation,
                          bool dymoLock) override;
    bool isAttached(std::string_view deviceURI, bool matchByLocation) override;

    // Writes `request` on the first bulk OUT endpoint and, with `expectReply`
    // and a bulk IN endpoint, returns what the printer answers within
    // `timeoutSeconds` (empty when nothing came).
    std::expected<std::vector<std::uint8_t>, USBTransportError> query(std::string_view deviceURI, bool matchByLocation,
                                                                      std::span<const std::uint8_t> request,
                                                                      bool expectReply, double timeoutSeconds,
                                                                      bool dymoLock);

    // The steps, open for tests.
    std::expected<usb::DeviceInfo, USBTransportError> findDevice(const std::optional<std::string>& serial,
                                                                 std::optional<std::uint32_t> location,
                                                                 bool matchByLocation);
    void configureIfNeeded(usb::DeviceHandle& device);
    static std::vector<BulkOutCandidate> bulkOutCandidates(const std::optional<usb::ConfigurationDescriptor>& config);
    static std::optional<BulkInEndpoint> bulkInEndpoint(const std::optional<usb::ConfigurationDescriptor>& config,
                                                        std::uint8_t interfaceNumber);
    std::expected<std::int64_t, USBTransportError> writeAll(std::span<const std::uint8_t> data, USBPipe out,
                                                            int maxPacketSize);
    std::vector<std::uint8_t> readReplies(USBPipe in, int size, double timeoutSeconds);
    std::vector<std::uint8_t> readReply(USBPipe in, int size, double timeoutSeconds);
    std::expected<void, USBTransportError> writeRequest(std::span<const std::uint8_t> bytes, USBPipe out);
    std::expected<void, USBTransportError> acquireDymoPrintLock(USBPipe out, USBPipe in, int maxPacketSize);

private:
    struct OpenedInterface {
        std::uint8_t number = 0;
    };
    // The device named by the URI, opened and configured, with its bulk OUT
    // candidates (never none).
    struct OpenedDevice {
        std::unique_ptr<usb::DeviceHandle> handle;
        std::optional<usb::ConfigurationDescriptor> config;
        std::vector<BulkOutCandidate> candidates;
        bool isPrinter = false; // only then may its kernel driver be detached
    };
    std::expected<OpenedDevice, USBTransportError> openForTransfer(std::string_view deviceURI, bool matchByLocation);
    std::expected<OpenedInterface, USBTransportError> openInterface(usb::DeviceHandle& device,
                                                                    std::uint8_t wanted, bool mayDetachDriver);
    std::expected<USBPipe, USBTransportError> openPipe(usb::DeviceHandle& device, const OpenedInterface& interface,
                                                       std::uint8_t address, std::uint8_t alternateSetting);
    Clock::time_point now() const;
    void sleep(std::chrono::milliseconds d) const;

    Options options_;
};

} // namespace brevanto::printing
