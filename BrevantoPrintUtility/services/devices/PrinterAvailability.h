#pragma once
// Whether each configured printer's device can be reached now, from what the
// app itself sees: the Bonjour printers announced on the network and the USB
// printers attached. Printers of other connection types count as available.
// It lives on the main thread; the watchers' lists reach it one turn of the
// event loop after they change.
#include <QObject>

#include <memory>
#include <vector>

#include "BrevantoPrinting/transport/USBPrinterDiscovery.h"
#include "BrevantoPrintUtility/services/bonjour/BonjourBrowser.h"
#include "BrevantoPrintUtility/services/devices/PrinterDevice.h"

namespace brevanto::utility {

class PrinterAvailability final : public QObject {
    Q_OBJECT

public:
    // The system's USB bus and Avahi browsers unless given.
    explicit PrinterAvailability(std::shared_ptr<usb::Backend> usbBackend = {},
                                 BonjourBrowser::BrowserFactory bonjourBrowsers = {}, QObject* parent = nullptr);
    ~PrinterAvailability() override;

    // The first call starts both watchers; later calls do nothing.
    void start();
    bool started() const { return started_; }

    bool isAvailable(const PrinterDevice& printer) const;
    bool isAvailable(const PrinterSettings& printer) const { return isAvailable(deviceOf(printer)); }
    // The rule itself, over given lists.
    static bool isAvailable(const PrinterDevice& printer, const std::vector<model::BonjourPrinter>& bonjour,
                            const std::vector<printing::USBPrinter>& usb);
    // The text after the first "uuid=" of a Bonjour device URI, up to the next "&".
    static std::string bonjourUUID(const std::string& deviceURI);

    const std::vector<model::BonjourPrinter>& bonjourPrinters() const { return bonjourPrinters_; }
    const std::vector<printing::USBPrinter>& usbPrinters() const { return usbPrinters_; }
    BonjourBrowser& bonjour() { return bonjour_; }
    printing::USBPrinterDiscovery& usb() { return usb_; }

Q_SIGNALS:
    void bonjourPrintersChanged();
    void usbPrintersChanged();

private:
    std::vector<model::BonjourPrinter> bonjourPrinters_;
    std::vector<printing::USBPrinter> usbPrinters_;
    BonjourBrowser bonjour_;
    printing::USBPrinterDiscovery usb_;
    std::shared_ptr<void> usbSubscription_;
    model::BonjourPrinterDiscovery::ObserverToken bonjourSubscription_ = 0;
    bool started_ = false;
};

} // namespace brevanto::utility
