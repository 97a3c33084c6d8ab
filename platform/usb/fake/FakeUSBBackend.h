#pragma once
// A scripted USB bus for tests: this machine has none. Devices carry their
// descriptors, answer bulk OUT transfers from a script (stalls, short
// transfers, time-outs) and bulk IN transfers from a byte queue that a
// responder may fill when a request is written. Everything a device was
// asked is recorded for the test to inspect.
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <set>

#include "platform/usb/Descriptors.h"
#include "platform/usb/USBBackend.h"

namespace brevanto::usb {

struct FakeDevice {
    DeviceInfo info;
    std::optional<ConfigurationDescriptor> active; // none: not configured
    ConfigurationDescriptor offered;               // what setConfiguration selects
    bool setConfigurationFails = false;
    std::optional<std::string> openError;
    std::set<std::uint8_t> unclaimable; // interfaces whose claim fails

    // One entry per bulk OUT transfer, consumed in order; when none is left
    // a transfer takes everything with status 0.
    struct OutStep {
        std::uint32_t status = TransferStatus::ok;
        std::optional<std::size_t> accept; // bytes taken; all when none
    };
    std::deque<OutStep> outScript;
    // What IN transfers deliver, a transfer's length at a time; an IN
    // transfer with nothing queued times out.
    std::deque<std::uint8_t> pendingIn;
    // Called with every non-empty OUT transfer's bytes (under the lock).
    std::function<void(FakeDevice&, std::span<const std::uint8_t>)> responder;

    // Recorded.
    struct Transfer {
        std::uint8_t endpoint = 0;
        std::size_t length = 0;
        std::vector<std::uint8_t> bytes; // what an OUT transfer carried
    };
    std::vector<Transfer> transfers;
    std::vector<std::pair<std::uint8_t, bool>> claims; // interface, driver detach allowed
    std::vector<std::pair<std::uint8_t, std::uint8_t>> alternateSettings;
    std::vector<std::uint8_t> configurationsSet;
    int opens = 0, closes = 0;

    // The bytes all OUT transfers to `endpoint` delivered, in order.
    std::vector<std::uint8_t> written(std::uint8_t endpoint) const;
    std::size_t zeroLengthPackets(std::uint8_t endpoint) const;
};

class FakeUSBBackend final : public Backend {
public:
    std::shared_ptr<FakeDevice> add(FakeDevice device);
    void remove(const std::shared_ptr<FakeDevice>& device);

    std::vector<DeviceInfo> devices() override;
    std::expected<std::unique_ptr<DeviceHandle>, std::string> open(const DeviceInfo& device) override;
    std::unique_ptr<DeviceMonitor> watch(std::function<void(const DeviceEvent&)> onEvent) override;

    std::mutex mutex; // guards every device's state
private:
    std::vector<std::shared_ptr<FakeDevice>> devices_;
};

// Builders for the descriptors of common test devices.
EndpointDescriptor bulkOut(std::uint8_t address, std::uint16_t maxPacket);
EndpointDescriptor bulkIn(std::uint8_t address, std::uint16_t maxPacket);
InterfaceDescriptor interface(std::uint8_t number, std::uint8_t interfaceClass, std::vector<EndpointDescriptor> endpoints,
                              std::uint8_t alternateSetting = 0);
// A configured device with `interfaces` in configuration 1.
FakeDevice fakeDevice(std::uint16_t vendor, std::uint16_t product, std::optional<std::string> serial,
                      std::uint8_t bus, std::vector<std::uint8_t> ports,
                      std::vector<InterfaceDescriptor> interfaces, std::uint8_t deviceClass = 0);

} // namespace brevanto::usb
