#pragma once
// The USB layer the printer transport and discovery stand on: listing the
// attached devices with their identity (without opening them), opening one,
// reading its configuration, claiming interfaces and bulk transfers. The
// system backend is libudev (listing, hot-plug) with libusb-1.0 (I/O); tests
// drive the same code through a scripted device of their own.
#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace brevanto::usb {

// One attached device as the system lists it.
struct DeviceInfo {
    std::uint16_t vendorID = 0;
    std::uint16_t productID = 0;
    std::uint8_t deviceClass = 0;
    std::uint8_t busNumber = 0;
    std::uint8_t deviceAddress = 0;
    std::vector<std::uint8_t> ports; // the port at each hub from the root (1-3-2); empty for a root hub
    std::optional<std::string> manufacturer;
    std::optional<std::string> product;
    std::optional<std::string> serialNumber;
    std::vector<std::uint8_t> interfaceClasses; // of the active configuration, in interface order

    // Bus number in the top byte, then one nibble per port from the root
    // (bus 1, ports 1-3-2 → 0x01132000); 0 when the path cannot be expressed
    // so (no bus number, a port above 15, more than six levels).
    std::uint32_t locationID() const;
    // Unique per attachment: the device address changes on every re-plug.
    std::uint64_t registryEntryID() const {
        return static_cast<std::uint64_t>(busNumber) << 32 | deviceAddress;
    }
};

// The outcome of one transfer: the status in the form the transport reports
// ("IOReturn 0x…"): 0 is success.
struct TransferResult {
    std::uint32_t status = 0;
    std::size_t transferred = 0;
};

namespace TransferStatus {
inline constexpr std::uint32_t ok = 0;
inline constexpr std::uint32_t timeout = 0xE00002D6;
inline constexpr std::uint32_t noDevice = 0xE00002C0;
inline constexpr std::uint32_t stall = 0xE000404F;
inline constexpr std::uint32_t io = 0xE00002CA;
inline constexpr std::uint32_t other = 0xE00002BC;
} // namespace TransferStatus

// An opened device. Closing it (destruction) releases claimed interfaces and
// gives detached kernel drivers their interfaces back.
class DeviceHandle {
public:
    virtual ~DeviceHandle() = default;
    // The raw bytes of the active configuration descriptor with its interface
    // and endpoint descriptors; empty when the device is not configured.
    virtual std::vector<std::uint8_t> configurationDescriptor() = 0;
    // Selects a configuration; the error is the system's text.
    virtual std::expected<void, std::string> setConfiguration(std::uint8_t value) = 0;
    // The interface numbers the device offers now, in configuration order
    // (none while it is unconfigured).
    virtual std::vector<std::uint8_t> interfaceNumbers() = 0;
    // Claims an interface for this process, detaching a kernel driver that
    // holds it (only when `mayDetachDriver`); released when the handle closes.
    virtual std::expected<void, std::string> claimInterface(std::uint8_t number, bool mayDetachDriver) = 0;
    virtual void releaseInterface(std::uint8_t number) = 0;
    virtual std::expected<void, std::string> setAlternateSetting(std::uint8_t interface, std::uint8_t setting) = 0;
    // One bulk transfer in the endpoint's direction: OUT writes `data`, IN
    // fills it. A zero-length OUT is a zero-length packet.
    virtual TransferResult bulkTransfer(std::uint8_t endpoint, std::span<std::uint8_t> data,
                                        std::chrono::milliseconds timeout) = 0;
};

// What hot-plug reports: the device that came, or the id of one that went.
struct DeviceEvent {
    enum class Kind { added, removed };
    Kind kind = Kind::added;
    DeviceInfo device;           // added
    std::uint64_t registryEntryID = 0; // removed
};

class DeviceMonitor {
public:
    // Stops the events; no callback runs after the destructor returns.
    virtual ~DeviceMonitor() = default;
};

class Backend {
public:
    virtual ~Backend() = default;
    // The attached USB devices (hubs included), in the system's order.
    virtual std::vector<DeviceInfo> devices() = 0;
    // The error is the system's text ("Access denied (insufficient permissions)").
    virtual std::expected<std::unique_ptr<DeviceHandle>, std::string> open(const DeviceInfo& device) = 0;
    // Reports arrivals and departures on a thread of the backend's until the
    // monitor is destroyed; none when the system gives no hot-plug events.
    virtual std::unique_ptr<DeviceMonitor> watch(std::function<void(const DeviceEvent&)> onEvent) = 0;
};

// The system's USB (libudev and libusb), made on first use.
std::shared_ptr<Backend> systemBackend();

} // namespace brevanto::usb
