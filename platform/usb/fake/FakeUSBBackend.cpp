/*
 * Keeps a list of in-memory devices and lets code written against Backend open them and exchange
 * bytes with them. A test adds a device, opens it through the DeviceInfo it was given, and the
 * resulting handle then works on the same shared FakeDevice that the test holds. Handle calls act
 * on that state at once and note what was asked, so scripts and queues can be changed between
 * calls. The backend's one mutex covers the list and the devices, and handles lock it too, so the
 * backend must outlive its handles.
 */
#include "platform/usb/fake/FakeUSBBackend.h"

#include <algorithm>

namespace brevanto::usb {

namespace {

// Shares ownership of its device, so a handle that is still open keeps working on it after
// remove() has dropped it from the list.
class FakeHandle final : public DeviceHandle {
public:
    FakeHandle(FakeUSBBackend& bus, std::shared_ptr<FakeDevice> device) : bus_(bus), device_(std::move(device)) {}
    ~FakeHandle() override {
        std::lock_guard lock(bus_.mutex);
        ++device_->closes;
    }
    std::vector<std::uint8_t> configurationDescriptor() override {
        std::lock_guard lock(bus_.mutex);
        return device_->active ? device_->active->bytes() : std::vector<std::uint8_t>{};
    }
    std::expected<void, std::string> setConfiguration(std::uint8_t value) override {
        std::lock_guard lock(bus_.mutex);
        // Recorded before the failure check, so refused attempts show up too; a refusal leaves the
        // active configuration as it was.
        device_->configurationsSet.push_back(value);
        if (device_->setConfigurationFails) return std::unexpected(std::string("Pipe error"));
        // A copy, so writing the requested value below leaves the offered configuration unchanged.
        device_->active = device_->offered;
        device_->active->configurationValue = value;
        return {};
    }
    std::vector<std::uint8_t> interfaceNumbers() override {
        std::lock_guard lock(bus_.mutex);
        std::vector<std::uint8_t> numbers;
        // An interface with alternate settings 0 and 1 has two descriptors but is listed once,
        // through setting 0.
        if (device_->active)
            for (const auto& i : device_->active->interfaces)
                if (i.alternateSetting == 0) numbers.push_back(i.number);
        return numbers;
    }
    std::expected<void, std::string> claimInterface(std::uint8_t number, bool mayDetachDriver) override {
        std::lock_guard lock(bus_.mutex);
        device_->claims.emplace_back(number, mayDetachDriver);
        if (device_->unclaimable.contains(number)) return std::unexpected(std::string("Resource busy"));
        return {};
    }
    void releaseInterface(std::uint8_t) override {}
    std::expected<void, std::string> setAlternateSetting(std::uint8_t interface, std::uint8_t setting) override {
        std::lock_guard lock(bus_.mutex);
        device_->alternateSettings.emplace_back(interface, setting);
        return {};
    }
    TransferResult bulkTransfer(std::uint8_t endpoint, std::span<std::uint8_t> data,
                                std::chrono::milliseconds) override {
        std::lock_guard lock(bus_.mutex);
        FakeDevice& d = *device_;
        FakeDevice::Transfer record{endpoint, data.size(), {}};
        if (endpoint & 0x80) {
            // With 100 bytes queued and a 64-byte buffer, successive reads give 64, then 36, then
            // a time-out. The record keeps the requested length and no bytes.
            const std::size_t n = std::min(data.size(), d.pendingIn.size());
            std::copy_n(d.pendingIn.begin(), n, data.begin());
            d.pendingIn.erase(d.pendingIn.begin(), d.pendingIn.begin() + static_cast<std::ptrdiff_t>(n));
            d.transfers.push_back(std::move(record));
            if (n == 0 && !data.empty()) return {TransferStatus::timeout, 0};
            return {TransferStatus::ok, n};
        }
        FakeDevice::OutStep step;
        // A zero-length packet leaves the script alone, so steps line up with the data transfers
        // only.
        if (!d.outScript.empty() && !data.empty()) {
            step = d.outScript.front();
            d.outScript.pop_front();
        }
        // A 512-byte write against a step accepting 64 is recorded with length 512 and 64 bytes;
        // an accept above the data size is capped to it.
        const std::size_t taken = std::min(data.size(), step.accept.value_or(data.size()));
        record.bytes.assign(data.begin(), data.begin() + static_cast<std::ptrdiff_t>(taken));
        d.transfers.push_back(record);
        // Runs even when the step reports an error, provided some bytes were taken. The mutex is
        // held and not recursive, so a responder must work on the device it is passed and not call
        // the backend or a handle.
        if (d.responder && taken > 0) d.responder(d, record.bytes);
        return {step.status, taken};
    }

private:
    FakeUSBBackend& bus_;
    std::shared_ptr<FakeDevice> device_;
};

} // namespace

// Takes no lock, which lets a responder call it. Partly accepted transfers add only the bytes
// taken.
std::vector<std::uint8_t> FakeDevice::written(std::uint8_t endpoint) const {
    std::vector<std::uint8_t> out;
    for (const auto& t : transfers)
        if (t.endpoint == endpoint) out.insert(out.end(), t.bytes.begin(), t.bytes.end());
    return out;
}

// Goes by the requested length, so a data transfer of which nothing was accepted does not count.
std::size_t FakeDevice::zeroLengthPackets(std::uint8_t endpoint) const {
    return static_cast<std::size_t>(
        std::count_if(transfers.begin(), transfers.end(), [&](const Transfer& t) { return t.endpoint == endpoint && t.length == 0; }));
}

std::shared_ptr<FakeDevice> FakeUSBBackend::add(FakeDevice device) {
    std::lock_guard lock(mutex);
    devices_.push_back(std::make_shared<FakeDevice>(std::move(device)));
    return devices_.back();
}

void FakeUSBBackend::remove(const std::shared_ptr<FakeDevice>& device) {
    std::lock_guard lock(mutex);
    std::erase(devices_, device);
}

std::vector<DeviceInfo> FakeUSBBackend::devices() {
    std::lock_guard lock(mutex);
    std::vector<DeviceInfo> out;
    for (const auto& d : devices_) out.push_back(d->info);
    return out;
}

std::expected<std::unique_ptr<DeviceHandle>, std::string> FakeUSBBackend::open(const DeviceInfo& info) {
    std::shared_ptr<FakeDevice> device;
    {
        std::lock_guard lock(mutex);
        // Matched by bus and address: bus 1, address 2 gives 0x100000002. Serial number and ports
        // play no part.
        for (const auto& d : devices_)
            if (d->info.registryEntryID() == info.registryEntryID()) device = d;
        if (!device) return std::unexpected(std::string("No such device (it may have been disconnected)"));
        if (device->openError) return std::unexpected(*device->openError);
        ++device->opens;
    }
    return std::make_unique<FakeHandle>(*this, device);
}

std::unique_ptr<DeviceMonitor> FakeUSBBackend::watch(std::function<void(const DeviceEvent&)>) { return nullptr; }

EndpointDescriptor bulkOut(std::uint8_t address, std::uint16_t maxPacket) { return {address, 2, maxPacket}; }
EndpointDescriptor bulkIn(std::uint8_t address, std::uint16_t maxPacket) {
    // Sets the direction bit that bulkTransfer tests: 1 becomes 0x81, and 0x81 stays as it is.
    return {static_cast<std::uint8_t>(address | 0x80), 2, maxPacket};
}
InterfaceDescriptor interface(std::uint8_t number, std::uint8_t interfaceClass, std::vector<EndpointDescriptor> endpoints,
                              std::uint8_t alternateSetting) {
    return {number, alternateSetting, interfaceClass, 1, 2, std::move(endpoints)};
}

FakeDevice fakeDevice(std::uint16_t vendor, std::uint16_t product, std::optional<std::string> serial,
                      std::uint8_t bus, std::vector<std::uint8_t> ports,
                      std::vector<InterfaceDescriptor> interfaces, std::uint8_t deviceClass) {
    static std::uint8_t nextAddress = 2;
    FakeDevice d;
    d.info.vendorID = vendor;
    d.info.productID = product;
    d.info.deviceClass = deviceClass;
    d.info.busNumber = bus;
    // Consecutive devices get different addresses, even on one bus, so open() can tell apart two
    // that are otherwise identical.
    d.info.deviceAddress = nextAddress++;
    d.info.ports = std::move(ports);
    d.info.product = "Label Printer";
    d.info.serialNumber = std::move(serial);
    ConfigurationDescriptor config;
    config.configurationValue = 1;
    config.interfaces = std::move(interfaces);
    for (const auto& i : config.interfaces)
        if (i.alternateSetting == 0) d.info.interfaceClasses.push_back(i.interfaceClass);
    // Two separate copies: a test can clear the active one to get an unconfigured device and
    // setConfiguration can still restore it.
    d.offered = config;
    d.active = config;
    return d;
}

} // namespace brevanto::usb
