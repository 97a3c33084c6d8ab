#pragma once
// Watches the USB bus for printers: keeps the table of those attached now,
// publishes them sorted by registry entry id to its observers and reports
// each arrival and departure to an event handler. Hot-plug events come on a
// thread of the USB layer and are handed to the owner's thread through the
// dispatcher the owner gives (a Qt app posts them to its event loop); with
// none they are handled where they arrive. The state is guarded either way.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <variant>
#include <vector>

#include "BrevantoPrinting/transport/USBPrinterTransport.h"
#include "platform/usb/USBBackend.h"

namespace brevanto::printing {

struct USBPrinterEvent {
    struct Added {
        USBPrinter printer;
    };
    struct Removed {
        std::uint64_t registryEntryID = 0;
    };
    std::variant<Added, Removed> event;
};

class USBPrinterDiscovery {
public:
    using EventHandler = std::function<void(const USBPrinterEvent&)>;
    using Observer = std::function<void(const std::vector<USBPrinter>&)>;
    using Dispatcher = std::function<void(std::function<void()>)>;

    // The system's USB and no dispatcher unless given.
    explicit USBPrinterDiscovery(std::shared_ptr<usb::Backend> backend = {}, Dispatcher dispatcher = {});
    ~USBPrinterDiscovery();
    USBPrinterDiscovery(const USBPrinterDiscovery&) = delete;
    USBPrinterDiscovery& operator=(const USBPrinterDiscovery&) = delete;

    // Starts watching and reports every printer already attached; while
    // watching, only replaces the handler.
    void start(EventHandler handler);
    // Stops watching and forgets the printers; the published list stays.
    void stop();

    // The last published list, sorted by registryEntryID.
    std::vector<USBPrinter> printers() const;
    // Called with every publication; returns a token that unsubscribes.
    std::shared_ptr<void> subscribe(Observer observer);

    // The device URI of the printer remembered under `registryEntryID`; ""
    // when none is.
    std::string uri(std::uint64_t registryEntryID) const;

    // A printer's record from what the system lists; none for a device that
    // is not taken for a printer.
    static std::optional<USBPrinter> readPrinter(const usb::DeviceInfo& device);

private:
    struct State; // shared with the events still on their way to the owner

    std::shared_ptr<usb::Backend> backend_;
    Dispatcher dispatcher_;
    std::shared_ptr<State> state_;
    std::unique_ptr<usb::DeviceMonitor> monitor_;
};

} // namespace brevanto::printing
