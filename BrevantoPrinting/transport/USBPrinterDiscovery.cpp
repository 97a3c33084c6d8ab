/*
 * Keeps a table of attached printers fed from two sources, the backend's listing at start and the
 * hot-plug events after it. Both go through State, which changes the table under its mutex and
 * then, with the lock released, calls the event handler first and the observers second. The
 * watching flag turns away events that a dispatcher runs after stop.
 */
#include "BrevantoPrinting/transport/USBPrinterDiscovery.h"

#include <algorithm>

#include "BrevantoPrinting/transport/USBPrinterTest.h"

namespace brevanto::printing {

struct USBPrinterDiscovery::State {
    mutable std::mutex mutex;
    bool watching = false;
    EventHandler handler;
    std::map<std::uint64_t, USBPrinter> knownPrinters;
    // What publish last handed out, kept apart from knownPrinters because stop clears the table
    // but not this list.
    std::vector<USBPrinter> printers;
    std::map<int, Observer> observers;
    int nextObserver = 0;

    // Handlers and observers run without the lock, so they may call back.
    void devicesAdded(const std::vector<usb::DeviceInfo>& devices) {
        std::vector<USBPrinter> added;
        EventHandler h;
        {
            std::lock_guard lock(mutex);
            if (!watching) return;
            for (const auto& device : devices) {
                auto printer = readPrinter(device);
                // The registry entry id marks duplicates: a printer that came as an event and
                // again in the first listing is skipped here.
                if (!printer || knownPrinters.contains(printer->registryEntryID)) continue;
                knownPrinters.emplace(printer->registryEntryID, *printer);
                added.push_back(*printer);
            }
            h = handler;
        }
        if (h)
            for (const auto& p : added) h(USBPrinterEvent{USBPrinterEvent::Added{p}});
        // Runs even when nothing was added, so a start on an empty bus still gives observers an
        // empty list.
        publish();
    }

    void deviceRemoved(std::uint64_t id) {
        bool removed;
        EventHandler h;
        {
            std::lock_guard lock(mutex);
            if (!watching) return;
            // An id that is not in the table erases nothing: the handler stays silent, yet the
            // unchanged list is published again.
            removed = knownPrinters.erase(id) > 0;
            h = handler;
        }
        if (removed && h) h(USBPrinterEvent{USBPrinterEvent::Removed{id}});
        publish();
    }

    void publish() {
        std::vector<Observer> toTell;
        std::vector<USBPrinter> list;
        {
            std::lock_guard lock(mutex);
            printers.clear();
            for (const auto& [id, p] : knownPrinters) printers.push_back(p); // the map is sorted by id
            list = printers;
            for (const auto& [token, o] : observers) toTell.push_back(o);
        }
        // An observer that unsubscribes after the copy was taken can still get this one call.
        for (const auto& o : toTell) o(list);
    }
};

USBPrinterDiscovery::USBPrinterDiscovery(std::shared_ptr<usb::Backend> backend, Dispatcher dispatcher)
    : backend_(backend ? std::move(backend) : usb::systemBackend()), dispatcher_(std::move(dispatcher)),
      state_(std::make_shared<State>()) {}

USBPrinterDiscovery::~USBPrinterDiscovery() { stop(); }

std::optional<USBPrinter> USBPrinterDiscovery::readPrinter(const usb::DeviceInfo& device) {
    if (!isPrinterDevice(device)) return std::nullopt;
    return USBPrinter{device.vendorID,     device.productID,
                      device.locationID(), device.manufacturer,
                      device.product ? device.product : std::optional<std::string>("USB Printer"),
                      device.serialNumber, device.registryEntryID()};
}

void USBPrinterDiscovery::start(EventHandler handler) {
    {
        std::lock_guard lock(state_->mutex);
        state_->handler = std::move(handler);
        if (state_->watching) return;
        state_->watching = true;
    }
    // Held weakly, so an event that the dispatcher runs after the owner is gone does nothing.
    std::weak_ptr<State> weak = state_;
    auto deliver = [weak, dispatcher = dispatcher_](const usb::DeviceEvent& event) {
        auto run = [weak, event] {
            auto state = weak.lock();
            if (!state) return;
            if (event.kind == usb::DeviceEvent::Kind::added)
                state->devicesAdded({event.device});
            else
                state->deviceRemoved(event.registryEntryID);
        };
        if (dispatcher)
            dispatcher(run);
        else
            run();
    };
    // Watch first, then list: a printer plugged in between is reported once.
    monitor_ = backend_->watch(deliver);
    // The first listing is handled on the calling thread and bypasses the dispatcher.
    state_->devicesAdded(backend_->devices());
}

void USBPrinterDiscovery::stop() {
    monitor_.reset(); // no event arrives after this
    std::lock_guard lock(state_->mutex);
    state_->watching = false;
    state_->knownPrinters.clear();
}

std::vector<USBPrinter> USBPrinterDiscovery::printers() const {
    std::lock_guard lock(state_->mutex);
    return state_->printers;
}

std::shared_ptr<void> USBPrinterDiscovery::subscribe(Observer observer) {
    int token;
    {
        std::lock_guard lock(state_->mutex);
        token = state_->nextObserver++;
        state_->observers.emplace(token, std::move(observer));
    }
    std::weak_ptr<State> weak = state_;
    // A shared_ptr runs its deleter even for a null pointer, so dropping the last copy of the
    // token unsubscribes.
    return std::shared_ptr<void>(nullptr, [weak, token](void*) {
        if (auto state = weak.lock()) {
            std::lock_guard lock(state->mutex);
            state->observers.erase(token);
        }
    });
}

std::string USBPrinterDiscovery::uri(std::uint64_t registryEntryID) const {
    std::lock_guard lock(state_->mutex);
    // Looks in the table, not the published list, so after stop the answer is empty though
    // printers still returns entries.
    auto it = state_->knownPrinters.find(registryEntryID);
    return it == state_->knownPrinters.end() ? std::string() : it->second.uri();
}

} // namespace brevanto::printing
