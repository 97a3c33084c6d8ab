#pragma once
// The setup assistant while its sheet is shown: its state (see
// SetupAssistantState.h), the USB and Bonjour discovery it runs for itself,
// the page layout the page step edits, the moves between steps, the test
// label and the three ways the sheet ends. It stores nothing: Create
// Printer asks the sheet to close and then hands the new printer (in no
// model context) to onCreate; Start with a Blank Printer closes and calls
// onBlank.
#include <QImage>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "BrevantoPrinting/transport/USBPrinterDiscovery.h"
#include "BrevantoPrintUtility/pagelayout/LabelPDFIntake.h"
#include "BrevantoPrintUtility/pagelayout/PageLayoutController.h"
#include "BrevantoPrintUtility/services/bonjour/BonjourBrowser.h"
#include "BrevantoPrintUtility/services/devices/DirectSender.h"
#include "BrevantoPrintUtility/setup/SetupAssistantState.h"

namespace brevanto::utility {

class PrinterSettings;

class SetupAssistantController : public QObject {
    Q_OBJECT
public:
    struct Environment {
        std::function<void(PrinterSettings*)> onCreate;
        std::function<void()> onBlank;
        // The system's USB bus and Avahi browsers when not given.
        std::shared_ptr<usb::Backend> usbBackend;
        BonjourBrowser::BrowserFactory bonjourBrowsers;
        // Where the test label is sent from and the PDF analysed: a thread
        // of its own each when not given.
        BackgroundExecutor executor;
        DirectSender::Transports transports;
        // The ids of this server's own printers, whose shared queues are
        // never offered among the Bonjour printers; printers.json's when not
        // given.
        std::function<std::vector<std::string>()> ownPrinterIDs;
    };

    explicit SetupAssistantController(Environment environment, QObject* parent = nullptr);
    ~SetupAssistantController() override;

    const SetupAssistant::State& state() const { return state_; }
    // The discovery lists as they are now, with their URI lookups.
    SetupAssistant::Devices devices() const;
    const std::vector<printing::USBPrinter>& usbPrinters() const { return usbPrinters_; }
    const std::vector<model::BonjourPrinter>& bonjourPrinters() const { return bonjourPrinters_; }

    // While the sheet is on screen.
    void startDiscovery();
    void stopDiscovery();
    bool discovering() const { return discovering_; }
    BonjourBrowser& bonjour() { return bonjour_; }

    std::vector<SetupAssistant::Step> steps() const { return SetupAssistant::steps(state_.choice); }
    bool canContinue() const { return SetupAssistant::canContinue(state_); }
    bool canCreate() const { return SetupAssistant::canCreate(state_); }
    // +1 Continue (with the target's preparation), -1 Back; nothing past
    // either end. Continue does nothing while its rule does not hold.
    void navigate(int delta);
    void goForward();
    void goBack() { navigate(-1); }

    // Connect step.
    void select(const SetupAssistant::Choice& choice);
    void setNetworkAddress(const QString& address);
    // Printer step; a new make keeps the model only when the make has it.
    void setMake(const QString& make);
    void setModel(const QString& model);
    void setChooseManually(bool open);
    // Label step; lengths in millimetres.
    void setSizeID(const QString& id);
    void setCustomWidth(double mm);
    void setCustomHeight(double mm);
    void setCustomInches(bool inches);
    // Page step.
    void selectPageKind(SetupAssistant::PageKind kind);
    void selectSizeOption(const QString& text);
    void setExtractionName(const QString& name);
    void setInstallAsSize(bool asSize);
    void setDropTargeted(bool targeted);
    // Reads the PDF's first page on a worker and applies what it found.
    void analysePagePDF(const QString& path);
    void applyPageAnalysis(const PDFPageAnalysis& analysis);
    PageLayoutController* page() { return &page_; }
    const QImage& pagePreview() const { return page_.preview(); }
    // Finish step.
    void setName(const QString& name);
    // Builds the printer Create Printer would make, draws the test label at
    // the chosen size in its command language here, and sends it from a
    // worker; the outcome becomes the test status.
    void printTestLabel();

    void createPrinter();
    void cancel();
    void startBlank();
    bool finished() const { return finished_; }

Q_SIGNALS:
    void stateChanged();
    void stepChanged();
    void devicesChanged();
    void closeRequested(bool created);
    // A PDF was read and applied (or could not be read).
    void pageAnalysed();

private:
    void setTestStatus(const std::string& status);
    void changed();
    void pushPage();

    Environment env_;
    SetupAssistant::State state_;
    printing::USBPrinterDiscovery usb_;
    BonjourBrowser bonjour_;
    std::vector<printing::USBPrinter> usbPrinters_;
    std::vector<model::BonjourPrinter> bonjourPrinters_;
    std::shared_ptr<void> usbSubscription_;
    model::BonjourPrinterDiscovery::ObserverToken bonjourSubscription_ = 0;
    bool discovering_ = false;
    PageLayoutController page_;
    bool pushingPage_ = false;
    bool finished_ = false;
};

} // namespace brevanto::utility
