/*
 * Holds the answers given in the setup assistant and turns each edit into a state change that the
 * sheet redraws from. A setter typically compares, stores and calls changed(), which brings page_
 * in line with state_ before stateChanged goes out; edits made in page_ itself travel back through
 * layoutChanged. Discovery fills two printer lists between startDiscovery and stopDiscovery, and
 * devices() hands them to the free functions that prepare steps and build printers. Slow work runs
 * elsewhere and returns through a QPointer, so a closed sheet is harmless. The finished_ flag lets
 * just one ending through.
 */
#include "BrevantoPrintUtility/setup/SetupAssistantController.h"

#include <QPointer>

#include <algorithm>

#include "BrevantoLocalisation/Translator.h"
#include "BrevantoPrintUtility/model/EditionModels.h"
#include "BrevantoPrintUtility/model/PrinterSettings.h"
#include "BrevantoPrintUtility/printerpage/testlabel/TestLabel.h"
#include "BrevantoPrintUtility/model/MainThread.h"
#include "shared-model/ConfigStore.h"
#include "BrevantoPrintUtility/setup/TestLabelDelivery.h"

namespace brevanto::utility {

using namespace SetupAssistant;

// usb_ and bonjour_ are built from env_, not from the parameter, which has been moved from by
// then. This relies on env_ being declared before them in the class.
SetupAssistantController::SetupAssistantController(Environment environment, QObject* parent)
    : QObject(parent), env_(std::move(environment)), usb_(env_.usbBackend, postToMainThread),
      bonjour_({}, env_.bonjourBrowsers) {
    if (!env_.ownPrinterIDs)
        env_.ownPrinterIDs = [] {
            std::vector<std::string> ids;
            if (const auto document = model::ConfigStore::shared().documentView())
                for (const model::PrinterConfig& p : document->printers) ids.push_back(p.id);
            return ids;
        };
    page_.setMoveLabel(PageLayoutController::moveByMargins(&page_));
    // Pushed before the connection below exists, so setting up the first layout emits no
    // stateChanged.
    pushPage();
    connect(&page_, &PageLayoutController::layoutChanged, this, [this] {
        // Changes that pushPage makes itself come from state_ already; only edits from elsewhere
        // are copied back.
        if (pushingPage_) return;
        state_.page = page_.layout();
        Q_EMIT stateChanged();
    });
}

SetupAssistantController::~SetupAssistantController() { stopDiscovery(); }

// The lists are copies, but the two lookups capture this, so the result must not outlive the
// controller.
Devices SetupAssistantController::devices() const {
    Devices d;
    d.usb = usbPrinters_;
    d.bonjour = bonjourPrinters_;
    d.usbURI = [this](std::uint64_t id) { return usb_.uri(id); };
    d.bonjourURI = [this](const std::string& id) { return bonjour_.deviceURI(id); };
    return d;
}

void SetupAssistantController::startDiscovery() {
    if (discovering_) return;
    discovering_ = true;
    bonjourSubscription_ = bonjour_.discovery().observePrinters([this](const std::vector<model::BonjourPrinter>& list) {
        // Asked again on each update, so a printer added while the sheet is open is left out from
        // the next list on.
        const std::vector<std::string> own = env_.ownPrinterIDs();
        bonjourPrinters_.clear();
        for (const model::BonjourPrinter& p : list)
            if (!isOwnSharedPrinter(p, own)) bonjourPrinters_.push_back(p);
        Q_EMIT devicesChanged();
    });
    bonjour_.start(std::nullopt);
    usb_.start([](const printing::USBPrinterEvent&) {});
    QPointer<SetupAssistantController> self(this);
    auto deliver = [self](const std::vector<printing::USBPrinter>& list) {
        // The list is copied into a task for the main thread, where usbPrinters_ is replaced. By
        // the time it runs the controller may be gone or discovery stopped, so both are checked
        // there and not before posting.
        postToMainThread([self, list] {
            if (!self || !self->discovering_) return;
            self->usbPrinters_ = list;
            Q_EMIT self->devicesChanged();
        });
    };
    usbSubscription_ = usb_.subscribe(deliver);
    // Printers already known at this point take the same path as later updates.
    deliver(usb_.printers());
}

// Safe to call repeatedly: the sheet does so when hidden, when done and when destroyed, and the
// flag lets one call through per start. It is cleared first, so a USB list still waiting on the
// main thread is dropped. The printer lists keep their last contents.
void SetupAssistantController::stopDiscovery() {
    if (!discovering_) return;
    discovering_ = false;
    usbSubscription_.reset();
    usb_.stop();
    // One set of browsers per opening would pile up otherwise.
    bonjour_.discovery().removeObserver(bonjourSubscription_);
    bonjourSubscription_ = 0;
    bonjour_.stop();
}

void SetupAssistantController::changed() {
    pushPage();
    Q_EMIT stateChanged();
}

// The page layout controller shows the state's layout at the chosen size.
void SetupAssistantController::pushPage() {
    // Between the two setters page_ has the new size but still the old layout. Without the flag, a
    // layoutChanged sent at that moment would overwrite state_.page before it is pushed.
    pushingPage_ = true;
    const SizeChoice size = chosenSize(state_);
    // The choice counts in hundredths: a width of 10160 is passed on as 101.6.
    page_.setLabelSize(static_cast<double>(size.width) / 100.0, static_cast<double>(size.height) / 100.0);
    page_.setLayout(state_.page);
    pushingPage_ = false;
}

// Does not ask canContinue itself; goForward does so first. Preparation runs on the way forward
// only, while state_.step is still the old step, so going back leaves the answers as they are.
void SetupAssistantController::navigate(int delta) {
    if (finished_) return;
    const auto target = neighbour(state_, delta);
    if (!target) return;
    if (delta >= 1) prepareStep(state_, *target, devices());
    // Set before the signals, because the sheet reads it in stepChanged to choose the side the new
    // step slides in from.
    state_.movingForward = delta >= 1;
    state_.step = *target;
    changed();
    Q_EMIT stepChanged();
}

void SetupAssistantController::goForward() {
    if (!canContinue()) return;
    navigate(1);
}

// Accepted on the connect step only: the sequence of steps depends on the choice, so a later
// change could alter it around the current step.
void SetupAssistantController::select(const Choice& choice) {
    if (state_.step != Step::connect || state_.choice == choice) return;
    state_.choice = choice;
    changed();
}

void SetupAssistantController::setNetworkAddress(const QString& address) {
    const std::string text = address.toStdString();
    if (state_.networkAddress == text) return;
    state_.networkAddress = text;
    changed();
}

void SetupAssistantController::setMake(const QString& make) {
    const std::string text = make.toStdString();
    if (state_.make == text) return;
    state_.make = text;
    state_.pickedByHand = true;
    const auto models = model::Edition::supportedModelsForVendor(state_.make);
    // With models A and B, a state holding B keeps it, one holding C gets A, and a make without
    // models leaves the model empty.
    if (std::find(models.begin(), models.end(), state_.model) == models.end())
        state_.model = models.empty() ? std::string() : models.front();
    changed();
}

void SetupAssistantController::setModel(const QString& model) {
    const std::string text = model.toStdString();
    if (state_.model == text) return;
    state_.model = text;
    state_.pickedByHand = true;
    changed();
}

void SetupAssistantController::setChooseManually(bool open) {
    if (state_.chooseManually == open) return;
    state_.chooseManually = open;
    changed();
}

void SetupAssistantController::setSizeID(const QString& id) {
    const std::string text = id.toStdString();
    if (state_.sizeID == text) return;
    state_.sizeID = text;
    changed();
}

void SetupAssistantController::setCustomWidth(double mm) {
    if (state_.customWidth == mm) return;
    state_.customWidth = mm;
    changed();
}

void SetupAssistantController::setCustomHeight(double mm) {
    if (state_.customHeight == mm) return;
    state_.customHeight = mm;
    changed();
}

void SetupAssistantController::setCustomInches(bool inches) {
    if (state_.customInches == inches) return;
    state_.customInches = inches;
    changed();
}

void SetupAssistantController::selectPageKind(PageKind kind) {
    // Qualified because the method of the same name would hide the free function.
    SetupAssistant::selectPageKind(state_, kind);
    changed();
}

void SetupAssistantController::selectSizeOption(const QString& text) {
    SetupAssistant::selectSizeOption(state_, text.toStdString());
    changed();
}

void SetupAssistantController::setExtractionName(const QString& name) {
    const std::string text = name.toStdString();
    if (state_.extractionName == text) return;
    state_.extractionName = text;
    changed();
}

void SetupAssistantController::setInstallAsSize(bool asSize) {
    if (state_.page.installAsSize == asSize) return;
    state_.page.installAsSize = asSize;
    changed();
}

// Affects neither size nor layout, so it signals directly without pushing the page.
void SetupAssistantController::setDropTargeted(bool targeted) {
    if (state_.dropTargeted == targeted) return;
    state_.dropTargeted = targeted;
    Q_EMIT stateChanged();
}

void SetupAssistantController::analysePagePDF(const QString& path) {
    const SizeChoice size = chosenSize(state_);
    QPointer<SetupAssistantController> self(this);
    utility::analysePDFPage(this, path, static_cast<double>(size.width) / 100.0,
                            static_cast<double>(size.height) / 100.0,
                            [self](std::optional<PDFPageAnalysis> analysis) {
                                if (!self) return;
                                if (analysis) {
                                    self->applyPageAnalysis(*analysis);
                                } else {
                                    // A failed read changes the note alone; the layout and preview
                                    // from an earlier PDF stay.
                                    self->state_.pageDropNote =
                                        localisation::Translator::tr("That PDF couldn\u2019t be read.");
                                    Q_EMIT self->stateChanged();
                                }
                                Q_EMIT self->pageAnalysed();
                            },
                            env_.executor);
}

void SetupAssistantController::applyPageAnalysis(const PDFPageAnalysis& analysis) {
    SetupAssistant::applyPageAnalysis(state_, analysis);
    pushPage();
    // Set after the guarded push, so a layoutChanged caused from here on is taken into
    // state_.page. The signal comes last, when state and page agree.
    page_.setPreview(previewImage(analysis.preview));
    page_.setPDFPageSize(PageLayoutController::PageSize{analysis.pageWidth, analysis.pageHeight});
    Q_EMIT stateChanged();
}

void SetupAssistantController::setName(const QString& name) {
    const std::string text = name.toStdString();
    if (state_.name == text) return;
    state_.name = text;
    changed();
}

void SetupAssistantController::setTestStatus(const std::string& status) {
    state_.testStatus = status;
    Q_EMIT stateChanged();
}

void SetupAssistantController::printTestLabel() {
    using localisation::Translator;
    // buildPrinter returns an object the caller owns; this one serves the test only and is freed
    // on return.
    const std::unique_ptr<PrinterSettings> printer(buildPrinter(state_, devices()));
    const model::PrinterConfig config = printer->makeConfig();
    const SizeChoice size = chosenSize(state_);
    // A size too large to draw (a custom one of metres) fails here, as a
    // label that cannot be drawn does.
    const auto page = renderTestLabel(testLabelSpec(config, TestLabelSize{size.width, size.height}));
    // The empty result merely gives both branches one type; the check below tests page first and
    // never looks at it then.
    auto bytes = page ? encodeTestLabel(config, *page) : printing::GeneratorResult();
    if (!page || !bytes) {
        setTestStatus(Translator::tr("Couldn\u2019t build the test label."));
        return;
    }
    setTestStatus(Translator::tr("Sending\u2026"));
    QPointer<SetupAssistantController> self(this);
    // Everything the worker needs is resolved here and captured by value, as the printer is gone
    // once this method returns. The worker itself touches no member; self is merely passed along
    // and tested on the main thread.
    auto send = [self, device = deviceOf(*printer), data = std::move(*bytes), transports = env_.transports] {
        const std::string status = deliverTestLabel(data, device, transports);
        postToMainThread([self, status] {
            // The sheet may have closed meanwhile: the status then goes nowhere.
            if (self) self->setTestStatus(status);
        });
    };
    if (env_.executor)
        env_.executor(std::move(send));
    else
        runInBackground(std::move(send));
}

void SetupAssistantController::createPrinter() {
    if (finished_ || state_.step != Step::finish || !canCreate()) return;
    // Set before the signal, so that a second click or a reject during closing cannot end the
    // sheet twice.
    finished_ = true;
    // Built before the close request, which makes the sheet stop discovery, while the lookups in
    // devices() still have it running.
    PrinterSettings* printer = buildPrinter(state_, devices());
    Q_EMIT closeRequested(true);
    if (env_.onCreate)
        env_.onCreate(printer);
    else
        delete printer;
}

void SetupAssistantController::cancel() {
    if (finished_) return;
    finished_ = true;
    Q_EMIT closeRequested(false);
}

void SetupAssistantController::startBlank() {
    if (finished_) return;
    finished_ = true;
    // Reported as not created, just like Cancel; the blank printer is left to the callback, which
    // runs after the sheet was asked to close.
    Q_EMIT closeRequested(false);
    if (env_.onBlank) env_.onBlank();
}

} // namespace brevanto::utility
