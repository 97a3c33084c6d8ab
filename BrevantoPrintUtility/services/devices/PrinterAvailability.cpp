#include "BrevantoPrintUtility/services/devices/PrinterAvailability.h"

#include <QMetaObject>
#include <QPointer>

#include <algorithm>

namespace brevanto::utility {

PrinterAvailability::PrinterAvailability(std::shared_ptr<usb::Backend> usbBackend,
                                         BonjourBrowser::BrowserFactory bonjourBrowsers, QObject* parent)
    : QObject(parent), bonjour_({}, std::move(bonjourBrowsers)), usb_(std::move(usbBackend), postToMainThread) {}

PrinterAvailability::~PrinterAvailability() {
    usbSubscription_.reset();
    if (bonjourSubscription_) bonjour_.discovery().removeObserver(bonjourSubscription_);
}

void PrinterAvailability::start() {
    if (started_) return;
    started_ = true;
    bonjour_.start(std::nullopt);
    // Deliveries come a turn of the event loop later, and not at all once
    // this object is gone.
    bonjourSubscription_ = bonjour_.discovery().observePrinters([this](const std::vector<model::BonjourPrinter>& list) {
        QMetaObject::invokeMethod(this, [this, list] {
            bonjourPrinters_ = list;
            Q_EMIT bonjourPrintersChanged();
        }, Qt::QueuedConnection);
    });
    usb_.start([](const printing::USBPrinterEvent&) {});
    QPointer<PrinterAvailability> self(this);
    auto deliver = [self](const std::vector<printing::USBPrinter>& list) {
        postToMainThread([self, list] {
            if (!self) return;
            self->usbPrinters_ = list;
            Q_EMIT self->usbPrintersChanged();
        });
    };
    usbSubscription_ = usb_.subscribe(deliver);
    deliver(usb_.printers()); // a new subscriber hears the current list first
    QMetaObject::invokeMethod(this, [this] {
        bonjourPrinters_ = bonjour_.printers();
        Q_EMIT bonjourPrintersChanged();
    }, Qt::QueuedConnection);
}

std::string PrinterAvailability::bonjourUUID(const std::string& deviceURI) {
    const std::size_t at = deviceURI.find("uuid=");
    if (at == std::string::npos) return {};
    const std::size_t from = at + 5;
    const std::size_t amp = deviceURI.find('&', from);
    return deviceURI.substr(from, amp == std::string::npos ? std::string::npos : amp - from);
}

bool PrinterAvailability::isAvailable(const PrinterDevice& printer, const std::vector<model::BonjourPrinter>& bonjour,
                                      const std::vector<printing::USBPrinter>& usb) {
    if (printer.connectionType == "Bonjour") {
        const std::string uuid = bonjourUUID(printer.deviceURI);
        if (uuid.empty()) return false;
        return std::any_of(bonjour.begin(), bonjour.end(), [&](const model::BonjourPrinter& p) { return p.id == uuid; });
    }
    if (printer.connectionType == "USB") {
        const auto address = printing::USBPrinterTransport::parseDeviceURI(printer.deviceURI);
        const std::string serial = address.serial.value_or("");
        if (!printer.usbMatchByLocation && !serial.empty())
            return std::any_of(usb.begin(), usb.end(),
                               [&](const printing::USBPrinter& p) { return p.serialNumber && *p.serialNumber == serial; });
        if (!address.location) return false;
        return std::any_of(usb.begin(), usb.end(),
                           [&](const printing::USBPrinter& p) { return p.locationID == *address.location; });
    }
    return true; // Network, Bluetooth, PDF, RawToFile: nothing to look at
}

bool PrinterAvailability::isAvailable(const PrinterDevice& printer) const {
    return isAvailable(printer, bonjourPrinters_, usbPrinters_);
}

} // namespace brevanto::utility
