#pragma once
// The transport's fake USB bus with hot-plug, for the app's tests (this
// machine has no USB): the test says when a device comes or goes, and the
// watcher hears it as it would hear the system's bus.
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "platform/usb/fake/FakeUSBBackend.h"

namespace brevanto::test {

struct HotPlugUSBBus final : usb::Backend {
    usb::FakeUSBBackend bus;
    std::mutex mutex;
    std::function<void(const usb::DeviceEvent&)> onEvent;

    std::vector<usb::DeviceInfo> devices() override { return bus.devices(); }
    std::expected<std::unique_ptr<usb::DeviceHandle>, std::string> open(const usb::DeviceInfo& d) override {
        return bus.open(d);
    }
    struct Monitor final : usb::DeviceMonitor {
        HotPlugUSBBus& owner;
        explicit Monitor(HotPlugUSBBus& o) : owner(o) {}
        ~Monitor() override {
            std::lock_guard lock(owner.mutex);
            owner.onEvent = nullptr;
        }
    };
    std::unique_ptr<usb::DeviceMonitor> watch(std::function<void(const usb::DeviceEvent&)> callback) override {
        std::lock_guard lock(mutex);
        onEvent = std::move(callback);
        return std::make_unique<Monitor>(*this);
    }
    bool watched() {
        std::lock_guard lock(mutex);
        return static_cast<bool>(onEvent);
    }
    // A printer-class device with a bulk OUT endpoint, announced to the watcher.
    std::shared_ptr<usb::FakeDevice> plug(std::optional<std::string> manufacturer, std::optional<std::string> product,
                                          std::uint16_t vendor, std::string serial) {
        usb::FakeDevice d = usb::fakeDevice(vendor, 0x0101, serial, 1, {1, 2},
                                            {usb::interface(0, 7, {usb::bulkOut(0x01, 64)})});
        d.info.manufacturer = std::move(manufacturer);
        d.info.product = std::move(product);
        auto device = bus.add(std::move(d));
        std::lock_guard lock(mutex);
        if (onEvent) onEvent(usb::DeviceEvent{usb::DeviceEvent::Kind::added, device->info, 0});
        return device;
    }
    void unplug(const std::shared_ptr<usb::FakeDevice>& device) {
        const auto id = device->info.registryEntryID();
        bus.remove(device);
        std::lock_guard lock(mutex);
        if (onEvent) onEvent(usb::DeviceEvent{usb::DeviceEvent::Kind::removed, {}, id});
    }
};

} // namespace brevanto::test
