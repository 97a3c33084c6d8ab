// Discovery through the real libudev code path, against devices that
// umockdev describes in a private sysfs (this machine has no USB bus). The
// executable runs under umockdev-wrapper, which gives libudev that sysfs and
// its uevents.
#include <gtest/gtest.h>
#include <umockdev.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "BrevantoPrinting/transport/USBPrinterDiscovery.h"

using namespace brevanto;
using namespace brevanto::printing;
using namespace std::chrono_literals;

namespace {

class Testbed {
public:
    Testbed() : bed_(umockdev_testbed_new()) {}
    ~Testbed() { g_object_unref(bed_); }

    // A USB device with its interfaces (their classes in hex, "07" printer).
    std::string addDevice(const char* name, const char* vendor, const char* deviceClass, const char* bus,
                          const char* devnum, const char* devpath, std::vector<const char*> interfaceClasses,
                          const char* product = nullptr, const char* serial = nullptr) {
        // Every attribute at once: adding the device announces it.
        std::vector<const gchar*> attributes = {"idVendor", vendor, "idProduct", "0028", "bDeviceClass", deviceClass,
                                                "busnum", bus, "devnum", devnum, "devpath", devpath};
        if (product) attributes.insert(attributes.end(), {"product", product});
        if (serial) attributes.insert(attributes.end(), {"serial", serial});
        attributes.push_back(nullptr);
        const gchar* properties[] = {"DEVTYPE", "usb_device", "BUSNUM", bus, "DEVNUM", devnum, nullptr};
        // The C API takes the arrays as non-const; it only reads them.
        gchar* path = umockdev_testbed_add_devicev(bed_, "usb", name, nullptr, const_cast<gchar**>(attributes.data()),
                                                   const_cast<gchar**>(properties));
        std::string syspath = path;
        g_free(path);
        int n = 0;
        for (const char* c : interfaceClasses) {
            const std::string interfaceName = std::string(name) + ":1." + std::to_string(n++);
            gchar* child = umockdev_testbed_add_device(bed_, "usb", interfaceName.c_str(), syspath.c_str(),
                                                       "bInterfaceClass", c, nullptr, "DEVTYPE", "usb_interface",
                                                       nullptr);
            g_free(child);
        }
        return syspath;
    }
    void uevent(const std::string& syspath, const char* action) {
        umockdev_testbed_uevent(bed_, syspath.c_str(), action);
    }
    void remove(const std::string& syspath) { umockdev_testbed_remove_device(bed_, syspath.c_str()); }

private:
    UMockdevTestbed* bed_;
};

struct Events {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<USBPrinterEvent> events;
    USBPrinterDiscovery::EventHandler handler() {
        return [this](const USBPrinterEvent& e) {
            std::lock_guard lock(mutex);
            events.push_back(e);
            changed.notify_all();
        };
    }
    bool waitFor(std::size_t count) {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, 10s, [&] { return events.size() >= count; });
    }
    std::size_t size() {
        std::lock_guard lock(mutex);
        return events.size();
    }
};

} // namespace

TEST(USBPrinterDiscoveryUdev, ListsPrintersAndFollowsPlugAndUnplug) {
    Testbed bed;
    // Registry ids: bus << 32 | device number.
    bed.addDevice("1-3", "1234", "07", "1", "9", "3", {"07"}, "Label Printer", "S1");          // class 7
    bed.addDevice("1-1", "1234", "00", "1", "4", "1", {"03", "07"});                            // composite, printer interface
    bed.addDevice("1-2", "046d", "00", "1", "5", "2", {"03"}, "Keyboard");                      // no printer
    bed.addDevice("2-1", "1234", "ef", "2", "2", "1", {"07"}, "Misc");                          // class 239, unlisted vendor
    bed.addDevice("2-2", "04b8", "ef", "2", "3", "2", {"ff"}, "Receipt", "E1");                 // class 239, listed vendor

    Events events;
    USBPrinterDiscovery discovery;
    std::vector<std::vector<USBPrinter>> published;
    auto subscription = discovery.subscribe([&](const std::vector<USBPrinter>& list) { published.push_back(list); });
    discovery.start(events.handler());
    ASSERT_EQ(events.size(), 3u);
    auto list = discovery.printers();
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0].registryEntryID, (1ull << 32) | 4);
    EXPECT_EQ(list[1].registryEntryID, (1ull << 32) | 9);
    EXPECT_EQ(list[2].registryEntryID, (2ull << 32) | 3);
    EXPECT_EQ(list[0].product, "USB Printer") << "no product name";
    EXPECT_EQ(list[0].serialNumber, std::nullopt);
    EXPECT_EQ(list[1].locationID, 0x01300000u);
    EXPECT_EQ(discovery.uri((1ull << 32) | 9), "usb://Label%20Printer?serial=S1&location=19922944");
    EXPECT_EQ(discovery.uri(12345), "");

    // A printer plugged in: one "added", also when udev reports it twice.
    const std::string plugged = bed.addDevice("1-4", "0922", "00", "1", "11", "4", {"ff"}, "LabelWriter 550", "550A");
    bed.uevent(plugged, "add");
    bed.uevent(plugged, "bind");
    ASSERT_TRUE(events.waitFor(4));
    std::this_thread::sleep_for(200ms);
    EXPECT_EQ(events.size(), 4u);
    EXPECT_EQ(std::get<USBPrinterEvent::Added>(events.events[3].event).printer.product, "LabelWriter 550");
    EXPECT_EQ(discovery.printers().size(), 4u);

    // A device that was never a printer goes: no event, the list unchanged.
    bed.uevent("/sys/devices/1-2", "remove");
    bed.remove("/sys/devices/1-2");
    // The printer goes: one "removed" with its registry id.
    bed.uevent(plugged, "remove");
    bed.remove(plugged);
    ASSERT_TRUE(events.waitFor(5));
    EXPECT_EQ(std::get<USBPrinterEvent::Removed>(events.events[4].event).registryEntryID, (1ull << 32) | 11);
    // The list is published after the handler has heard of the change.
    for (int i = 0; i < 100 && discovery.printers().size() != 3; ++i) std::this_thread::sleep_for(20ms);
    EXPECT_EQ(discovery.printers().size(), 3u);
    EXPECT_EQ(events.size(), 5u) << "the keyboard's removal raised no event";

    discovery.stop();
    EXPECT_EQ(discovery.uri((1ull << 32) | 9), "") << "stop forgets the printers";
    EXPECT_EQ(discovery.printers().size(), 3u) << "the published list stays";
    EXPECT_FALSE(published.empty());
    // Started again: every printer is reported afresh.
    Events again;
    discovery.start(again.handler());
    EXPECT_EQ(again.size(), 3u);
}

TEST(USBPrinterDiscoveryUdev, HotPlugEventsReachTheOwnerThroughItsDispatcher) {
    Testbed bed;
    std::mutex mutex;
    std::condition_variable queued;
    std::vector<std::function<void()>> queue;
    USBPrinterDiscovery discovery({}, [&](std::function<void()> f) {
        std::lock_guard lock(mutex);
        queue.push_back(std::move(f));
        queued.notify_all();
    });
    Events events;
    discovery.start(events.handler());
    EXPECT_EQ(events.size(), 0u);
    const std::string printer = bed.addDevice("3-1", "0a5f", "00", "3", "7", "1", {"07"}, "ZTC GK420d", "Z1");
    bed.uevent(printer, "add");
    std::vector<std::function<void()>> toRun;
    {
        std::unique_lock lock(mutex);
        ASSERT_TRUE(queued.wait_for(lock, 10s, [&] { return !queue.empty(); }));
        toRun.swap(queue);
    }
    EXPECT_EQ(events.size(), 0u) << "nothing happens before the owner runs it";
    for (auto& f : toRun) f();
    EXPECT_EQ(events.size(), 1u);
    EXPECT_EQ(discovery.printers().size(), 1u);
    discovery.stop();
}
