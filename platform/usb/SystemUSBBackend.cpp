// The system's USB: libudev lists devices and reports hot-plug from sysfs
// without opening anything; libusb-1.0 opens a device for a job.
#include <libudev.h>
#include <libusb-1.0/libusb.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <charconv>
#include <map>
#include <mutex>
#include <thread>

#include "platform/usb/Descriptors.h"
#include "platform/usb/USBBackend.h"

namespace brevanto::usb {

// Packs the bus into the top eight bits and up to six ports into four bits each, the one nearest
// the root highest. Bus 1 with ports 1, 3, 2 gives 0x01132000. A result of 0 means the place
// cannot be expressed.
std::uint32_t DeviceInfo::locationID() const {
    if (busNumber == 0 || ports.size() > 6) return 0;
    std::uint32_t location = static_cast<std::uint32_t>(busNumber) << 24;
    int shift = 20;
    for (std::uint8_t port : ports) {
        // A port has to fit in four bits, and a port of 0 would look the same as the end of the
        // path.
        if (port == 0 || port > 15) return 0;
        location |= static_cast<std::uint32_t>(port) << shift;
        shift -= 4;
    }
    return location;
}

namespace {

// A missing attribute gives no value, while an empty one gives an empty string. The text is copied
// because libudev keeps ownership of the pointer it returns.
std::optional<std::string> attribute(udev_device* device, const char* name) {
    const char* value = udev_device_get_sysattr_value(device, name);
    if (!value) return std::nullopt;
    std::string s(value);
    while (!s.empty() && (s.back() == '\n' || s.back() == ' ')) s.pop_back();
    return s;
}

// from_chars leaves value alone when it fails, so missing text, text that is no number and a
// number too large for T all give 0. "300" read as an 8-bit number is 0, not 44.
template <typename T> T number(const std::optional<std::string>& text, int base) {
    T value = 0;
    if (text) std::from_chars(text->data(), text->data() + text->size(), value, base);
    return value;
}

// Reads a property of the device event or database instead of a sysfs file. Leading zeros do no
// harm in base 10: "003" gives 3.
template <typename T> T numberProperty(udev_device* device, const char* name) {
    const char* value = udev_device_get_property_value(device, name);
    return number<T>(value ? std::optional<std::string>(value) : std::nullopt, 10);
}

// "1.3.2" → 1, 3, 2; "0" (a root hub) → none.
std::vector<std::uint8_t> portsOf(const std::optional<std::string>& devpath) {
    std::vector<std::uint8_t> ports;
    if (!devpath || *devpath == "0") return ports;
    std::size_t start = 0;
    while (start <= devpath->size()) {
        // Past the last dot find returns npos, which min turns into the end of the text; start
        // then moves beyond size() and ends the loop.
        const std::size_t dot = std::min(devpath->find('.', start), devpath->size());
        unsigned port = 0;
        std::from_chars(devpath->data() + start, devpath->data() + dot, port);
        // Capped before the cast, since 257 would otherwise wrap to port 1. A capped 255 is later
        // refused by locationID.
        ports.push_back(static_cast<std::uint8_t>(std::min(port, 255u)));
        start = dot + 1;
    }
    return ports;
}

// Gathers what sysfs knows about a device, for the listing as well as for hot-plug events. Fields
// that cannot be read stay 0 or without a value, so a device that is just disappearing still gives
// a result.
DeviceInfo readDevice(udev* context, udev_device* device) {
    DeviceInfo info;
    info.vendorID = number<std::uint16_t>(attribute(device, "idVendor"), 16);
    info.productID = number<std::uint16_t>(attribute(device, "idProduct"), 16);
    info.deviceClass = number<std::uint8_t>(attribute(device, "bDeviceClass"), 16);
    info.busNumber = number<std::uint8_t>(attribute(device, "busnum"), 10);
    info.deviceAddress = number<std::uint8_t>(attribute(device, "devnum"), 10);
    // A 0 here means that sysfs gave no usable number, and the udev properties are tried instead.
    if (info.busNumber == 0) info.busNumber = numberProperty<std::uint8_t>(device, "BUSNUM");
    if (info.deviceAddress == 0) info.deviceAddress = numberProperty<std::uint8_t>(device, "DEVNUM");
    info.ports = portsOf(attribute(device, "devpath"));
    info.manufacturer = attribute(device, "manufacturer");
    info.product = attribute(device, "product");
    info.serialNumber = attribute(device, "serial");

    // Interfaces are devices of their own below the USB device, so their classes come from a
    // second enumeration. The filters must be set before the scan, which fills the list by them.
    udev_enumerate* children = udev_enumerate_new(context);
    udev_enumerate_add_match_parent(children, device);
    udev_enumerate_add_match_property(children, "DEVTYPE", "usb_interface");
    udev_enumerate_scan_devices(children);
    udev_list_entry* entry;
    udev_list_entry_foreach(entry, udev_enumerate_get_list_entry(children)) {
        udev_device* child = udev_device_new_from_syspath(context, udev_list_entry_get_name(entry));
        // The interface may have gone since the scan; it is then left out.
        if (!child) continue;
        if (auto c = attribute(child, "bInterfaceClass")) info.interfaceClasses.push_back(number<std::uint8_t>(c, 16));
        udev_device_unref(child);
    }
    udev_enumerate_unref(children);
    return info;
}

// The null test comes first, because a string_view must not be built from a null pointer.
bool isUSBDevice(udev_device* device) {
    const char* type = udev_device_get_devtype(device);
    return type && std::string_view(type) == "usb_device";
}

// Translates libusb's result codes into the status values of a TransferResult, so callers need not
// know libusb. Input/output errors and overflows are reported alike, and codes without a case of
// their own become other.
std::uint32_t statusOf(int code) {
    switch (code) {
    case LIBUSB_SUCCESS: return TransferStatus::ok;
    case LIBUSB_ERROR_TIMEOUT: return TransferStatus::timeout;
    case LIBUSB_ERROR_NO_DEVICE: return TransferStatus::noDevice;
    case LIBUSB_ERROR_PIPE: return TransferStatus::stall;
    case LIBUSB_ERROR_IO:
    case LIBUSB_ERROR_OVERFLOW: return TransferStatus::io;
    default: return TransferStatus::other;
    }
}

// Owns one open libusb device and remembers what was changed on it, so that destruction can undo
// it. Interfaces still claimed and kernel drivers still detached need no separate clean-up by the
// caller.
class LibUSBHandle final : public DeviceHandle {
public:
    LibUSBHandle(libusb_device_handle* handle) : handle_(handle) {}
    ~LibUSBHandle() override {
        // The order matters: a kernel driver cannot take an interface that is still claimed, and
        // both steps need the handle that is closed last.
        for (std::uint8_t n : claimed_) libusb_release_interface(handle_, n);
        // The kernel's printer driver gets the interface back once the job is done.
        for (std::uint8_t n : detached_) libusb_attach_kernel_driver(handle_, n);
        libusb_close(handle_);
    }

    // Rebuilds the descriptor from libusb's parsed form and lets ConfigurationDescriptor::bytes()
    // write it. Class-specific descriptors are therefore absent, and header fields the struct does
    // not hold get the fixed values of bytes(). The result is empty when no active configuration
    // can be read.
    std::vector<std::uint8_t> configurationDescriptor() override {
        libusb_config_descriptor* raw = nullptr;
        if (libusb_get_active_config_descriptor(libusb_get_device(handle_), &raw) != 0 || !raw) return {};
        ConfigurationDescriptor config;
        config.configurationValue = raw->bConfigurationValue;
        for (int i = 0; i < raw->bNumInterfaces; ++i) {
            const libusb_interface& group = raw->interface[i];
            for (int a = 0; a < group.num_altsetting; ++a) {
                const libusb_interface_descriptor& d = group.altsetting[a];
                // An alternate setting becomes an entry of its own, which is the form bytes()
                // expects when it counts interfaces.
                InterfaceDescriptor out{d.bInterfaceNumber, d.bAlternateSetting, d.bInterfaceClass,
                                        d.bInterfaceSubClass, d.bInterfaceProtocol, {}};
                for (int e = 0; e < d.bNumEndpoints; ++e)
                    out.endpoints.push_back({d.endpoint[e].bEndpointAddress, d.endpoint[e].bmAttributes,
                                             d.endpoint[e].wMaxPacketSize});
                config.interfaces.push_back(std::move(out));
            }
        }
        // The values were copied above; d and group point into raw and must not be used after
        // this.
        libusb_free_config_descriptor(raw);
        return config.bytes();
    }

    // libusb refuses this while an interface is claimed, so it belongs before claimInterface.
    std::expected<void, std::string> setConfiguration(std::uint8_t value) override {
        const int rc = libusb_set_configuration(handle_, value);
        if (rc != 0) return std::unexpected(std::string(libusb_strerror(rc)));
        return {};
    }

    std::vector<std::uint8_t> interfaceNumbers() override {
        std::vector<std::uint8_t> numbers;
        libusb_config_descriptor* raw = nullptr;
        if (libusb_get_active_config_descriptor(libusb_get_device(handle_), &raw) != 0 || !raw) return numbers;
        // Takes the number from the descriptor, not the index i, since interface numbers need not
        // be consecutive. The alternate settings of a group share one number, so the first is
        // enough.
        for (int i = 0; i < raw->bNumInterfaces; ++i)
            if (raw->interface[i].num_altsetting > 0) numbers.push_back(raw->interface[i].altsetting[0].bInterfaceNumber);
        libusb_free_config_descriptor(raw);
        return numbers;
    }

    std::expected<void, std::string> claimInterface(std::uint8_t number, bool mayDetachDriver) override {
        // Exactly 1 means that a driver is bound. Negative values are errors, for instance where
        // the platform cannot tell, and the claim below then decides.
        if (mayDetachDriver && libusb_kernel_driver_active(handle_, number) == 1) {
            const int rc = libusb_detach_kernel_driver(handle_, number);
            if (rc != 0) return std::unexpected(std::string(libusb_strerror(rc)));
            // Noted before the claim is tried, so the driver is given back even if the claim
            // fails.
            detached_.push_back(number);
        }
        const int rc = libusb_claim_interface(handle_, number);
        if (rc != 0) return std::unexpected(std::string(libusb_strerror(rc)));
        claimed_.push_back(number);
        return {};
    }

    void releaseInterface(std::uint8_t number) override {
        // erase returns how many entries it removed, so a number not held by this handle does
        // nothing, and the destructor will not release it a second time. Releasing again comes
        // before giving the driver back.
        if (std::erase(claimed_, number) > 0) libusb_release_interface(handle_, number);
        if (std::erase(detached_, number) > 0) libusb_attach_kernel_driver(handle_, number);
    }

    // The interface must have been claimed first, as libusb requires.
    std::expected<void, std::string> setAlternateSetting(std::uint8_t interface, std::uint8_t setting) override {
        const int rc = libusb_set_interface_alt_setting(handle_, interface, setting);
        if (rc != 0) return std::unexpected(std::string(libusb_strerror(rc)));
        return {};
    }

    // Bit 7 of the endpoint address sets the direction: with it data is filled, without it data is
    // sent. The byte count is returned whatever the status, because a transfer that times out may
    // already have moved part of the data.
    TransferResult bulkTransfer(std::uint8_t endpoint, std::span<std::uint8_t> data,
                                std::chrono::milliseconds timeout) override {
        // An empty span may have a null data pointer, so a zero-length transfer is given the
        // address of this byte instead.
        unsigned char empty = 0;
        int transferred = 0;
        // libusb reads a time-out of 0 as "wait for ever".
        const auto ms = static_cast<unsigned>(std::max<std::chrono::milliseconds::rep>(timeout.count(), 1));
        const int rc = libusb_bulk_transfer(handle_, endpoint, data.empty() ? &empty : data.data(),
                                            static_cast<int>(data.size()), &transferred, ms);
        return {statusOf(rc), static_cast<std::size_t>(std::max(transferred, 0))};
    }

private:
    libusb_device_handle* handle_;
    std::vector<std::uint8_t> claimed_, detached_;
};

// Reports plugged and unplugged USB devices from a thread of its own, which waits on the udev
// socket and on an eventfd used to stop it. The callback runs on that thread, so what it touches
// must allow for that. It must not destroy the monitor, as a thread cannot join itself.
class UdevMonitor final : public DeviceMonitor {
public:
    // Takes its own reference to the udev context, so the monitor may outlive the backend that
    // made it.
    UdevMonitor(udev* context, std::function<void(const DeviceEvent&)> onEvent)
        : context_(udev_ref(context)), onEvent_(std::move(onEvent)) {
        // The "udev" source delivers events after udev has processed them, unlike the raw "kernel"
        // source.
        monitor_ = udev_monitor_new_from_netlink(context_, "udev");
        stop_ = eventfd(0, EFD_CLOEXEC);
        // Without a thread running() stays false, and the destructor frees whichever half was
        // made.
        if (!monitor_ || stop_ < 0) return;
        // The filter is set before receiving starts, so unwanted events do not queue up. The
        // thread comes last because run() reads the members set above.
        udev_monitor_filter_add_match_subsystem_devtype(monitor_, "usb", "usb_device");
        udev_monitor_enable_receiving(monitor_);
        thread_ = std::thread([this] { run(); });
    }
    ~UdevMonitor() override {
        // Writing to the eventfd wakes poll. Only after the join may the descriptors and the
        // monitor go, and from then on no callback can run.
        if (thread_.joinable()) {
            const std::uint64_t one = 1;
            [[maybe_unused]] auto n = ::write(stop_, &one, sizeof one);
            thread_.join();
        }
        if (stop_ >= 0) ::close(stop_);
        if (monitor_) udev_monitor_unref(monitor_);
        udev_unref(context_);
    }
    bool running() const { return thread_.joinable(); }

private:
    void run() {
        pollfd fds[2] = {{udev_monitor_get_fd(monitor_), POLLIN, 0}, {stop_, POLLIN, 0}};
        // Waits without a time limit; a signal that interrupts poll does not end the loop, other
        // errors do.
        while (::poll(fds, 2, -1) >= 0 || errno == EINTR) {
            // Stopping is looked at first, so events still waiting do not delay the destructor.
            if (fds[1].revents) return;
            if (!(fds[0].revents & POLLIN)) continue;
            udev_device* device = udev_monitor_receive_device(monitor_);
            if (!device) continue;
            const char* action = udev_device_get_action(device);
            // This view points into device and is valid only until the unref at the end of the
            // loop.
            const std::string_view a = action ? action : "";
            if (isUSBDevice(device)) {
                DeviceEvent event;
                // A device's interfaces may appear only after its "add":
                // "bind" comes once it is configured, and is read again.
                if (a == "add" || a == "bind") {
                    // One device can be reported as added twice, for "add" and for "bind", so
                    // receivers must accept a repeat with fuller data.
                    event.kind = DeviceEvent::Kind::added;
                    event.device = readDevice(context_, device);
                    onEvent_(event);
                } else if (a == "remove") {
                    event.kind = DeviceEvent::Kind::removed;
                    // A removed device can no longer be looked up in sysfs, so its identity comes
                    // from the event: the bus in the upper half and the address in the lower. Bus
                    // 1, address 5 gives 0x100000005.
                    event.registryEntryID = static_cast<std::uint64_t>(numberProperty<std::uint8_t>(device, "BUSNUM")) << 32 |
                                            numberProperty<std::uint8_t>(device, "DEVNUM");
                    onEvent_(event);
                }
            }
            udev_device_unref(device);
        }
    }

    udev* context_;
    udev_monitor* monitor_ = nullptr;
    int stop_ = -1;
    std::function<void(const DeviceEvent&)> onEvent_;
    std::thread thread_;
};

// Joins the two libraries: udev serves listing and watching from the start, while libusb is
// started by the first open. Without a udev context the list is empty and watch gives null, but
// open does not depend on it.
class SystemBackend final : public Backend {
public:
    SystemBackend() : udev_(udev_new()) {}
    ~SystemBackend() override {
        // libusb wants its devices closed before it ends, so handles from open must be gone by
        // then.
        if (usb_) libusb_exit(usb_);
        if (udev_) udev_unref(udev_);
    }

    std::vector<DeviceInfo> devices() override {
        std::vector<DeviceInfo> out;
        if (!udev_) return out;
        udev_enumerate* e = udev_enumerate_new(udev_);
        udev_enumerate_add_match_subsystem(e, "usb");
        udev_enumerate_add_match_property(e, "DEVTYPE", "usb_device");
        udev_enumerate_scan_devices(e);
        udev_list_entry* entry;
        udev_list_entry_foreach(entry, udev_enumerate_get_list_entry(e)) {
            udev_device* device = udev_device_new_from_syspath(udev_, udev_list_entry_get_name(entry));
            // A device unplugged between the scan and this lookup is left out.
            if (!device) continue;
            out.push_back(readDevice(udev_, device));
            udev_device_unref(device);
        }
        udev_enumerate_unref(e);
        return out;
    }

    std::expected<std::unique_ptr<DeviceHandle>, std::string> open(const DeviceInfo& info) override {
        libusb_context* context = libusbContext();
        if (!context) return std::unexpected(std::string("USB access is not available (libusb could not start)"));
        libusb_device** list = nullptr;
        const ssize_t count = libusb_get_device_list(context, &list);
        libusb_device* found = nullptr;
        // Bus and address together name a device only while it stays plugged in; after a replug
        // the address usually differs, and an old DeviceInfo then ends in the no-device error. A
        // negative count skips the loop and leads there too.
        for (ssize_t i = 0; i < count; ++i)
            if (libusb_get_bus_number(list[i]) == info.busNumber && libusb_get_device_address(list[i]) == info.deviceAddress)
                found = list[i];
        libusb_device_handle* handle = nullptr;
        const int rc = found ? libusb_open(found, &handle) : LIBUSB_ERROR_NO_DEVICE;
        // Freeing the list also drops its device references, so it has to follow libusb_open,
        // which keeps a reference of its own for the handle.
        if (count >= 0) libusb_free_device_list(list, 1);
        if (rc != 0) return std::unexpected(std::string(libusb_strerror(rc)));
        return std::make_unique<LibUSBHandle>(handle);
    }

    // Gives null when udev is missing or the monitor could not be set up. Watching lasts as long
    // as the returned object.
    std::unique_ptr<DeviceMonitor> watch(std::function<void(const DeviceEvent&)> onEvent) override {
        if (!udev_) return nullptr;
        auto monitor = std::make_unique<UdevMonitor>(udev_, std::move(onEvent));
        if (!monitor->running()) return nullptr;
        return monitor;
    }

private:
    libusb_context* libusbContext() {
        std::lock_guard lock(mutex_);
        // A failed start leaves the pointer null, so the next open tries again. The lock keeps two
        // threads from starting libusb twice.
        if (!usb_ && libusb_init(&usb_) != 0) usb_ = nullptr;
        return usb_;
    }
    udev* udev_;
    std::mutex mutex_;
    libusb_context* usb_ = nullptr;
};

} // namespace

std::shared_ptr<Backend> systemBackend() {
    // Made on the first call, which the language guards against concurrent callers, and then
    // shared, so there is one udev and one libusb context for those who use this function.
    static std::shared_ptr<Backend> backend = std::make_shared<SystemBackend>();
    return backend;
}

} // namespace brevanto::usb
