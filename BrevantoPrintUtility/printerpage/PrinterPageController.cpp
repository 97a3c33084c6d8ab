/*
 * Holds the state behind one printer's settings page and carries out its operations: search,
 * device discovery, save, delete, export and presets. Setters change the printer or a page flag
 * and then announce it through changed(), and the form reads the result back through getters such
 * as rowsShown() and pageConditions(). Discovery starts and stops as the connection section comes
 * on and off screen, which updateConnectionOnScreen() tracks. Saving passes a config to the queue
 * installer, whose answer returns through finishInstall() on the main thread. Deleting or
 * discarding sets printer_ to null while the page lives on, so code that uses the printer tests it
 * first.
 */
#include "BrevantoPrintUtility/printerpage/PrinterPageController.h"

#include <QCoreApplication>

#include <algorithm>

#include "BrevantoPrintUtility/app/Localised.h"
#include "BrevantoPrintUtility/model/ModelContext.h"
#include "BrevantoPrintUtility/model/PrinterIconWriter.h"
#include "BrevantoPrintUtility/model/PrinterSettings.h"
#include "BrevantoPrintUtility/model/UtilityLog.h"
#include "BrevantoPrintUtility/printerpage/PresetStore.h"
#include "BrevantoPrintUtility/model/MainThread.h"
#include "BrevantoPrintUtility/services/devices/PrinterAvailability.h"
#include "BrevantoPrintUtility/services/health/ServerHealth.h"
#include "platform/files/Files.h"
#include "platform/json/Json.h"
#include "shared-model/ConfigStore.h"

namespace brevanto::utility {

namespace {

model::ConfigStore& storeOf(const ChangeServices& s) { return s.store ? *s.store : model::ConfigStore::shared(); }
PrinterIconWriter& iconsOf(const ChangeServices& s) { return s.icons ? *s.icons : noIconWriter(); }
PrintQueueInstaller& installerOf(const ChangeServices& s) { return s.installer ? *s.installer : noQueueInstaller(); }

// Stores the value and tells whether it differed, so that a setter announces real changes alone.
// Calling setShowSizes(true) twice, for instance, reaches changed() once.
template <class T>
bool assign(T& field, const T& value) {
    if (field == value) return false;
    field = value;
    return true;
}

} // namespace

// The services parameter is moved from in the initialiser list, so everything after it reads
// services_. Members are initialised in the order of their declaration: services_ has to stay
// declared ahead of usb_ and bonjour_, which take their backends from it.
PrinterPageController::PrinterPageController(PrinterSettings& printer, ModelContext& context,
                                             PrinterPageServices services, QObject* parent)
    : QObject(parent), printer_(&printer), context_(context), services_(std::move(services)),
      usb_(services_.usbBackend, postToMainThread), bonjour_({}, services_.bonjourBrowsers) {
    watchPrinter();
    if (services_.availability) {
        connect(services_.availability, &PrinterAvailability::usbPrintersChanged, this,
                &PrinterPageController::stateChanged);
        connect(services_.availability, &PrinterAvailability::bonjourPrintersChanged, this,
                &PrinterPageController::stateChanged);
        // Only an answer for this printer's own address changes the page.
        connect(services_.availability, &PrinterAvailability::networkPrintersChanged, this,
                [this](const PrinterAvailability::NetworkAddresses& answered) {
                    // The connection outlives the printer: after a delete or discard the page can
                    // still receive answers with printer_ already null.
                    if (!printer_) return;
                    const auto address = PrinterAvailability::networkAddress(deviceOf(*printer_));
                    if (address && std::find(answered.begin(), answered.end(), *address) != answered.end()) changed();
                });
        // The address as typed is checked, also before it is saved.
        connect(printer_, &PrinterSettings::changed, this, &PrinterPageController::watchNetworkPrinter);
    }
    if (services_.health) {
        connect(services_.health, &ServerHealth::runningChanged, this, &PrinterPageController::stateChanged);
        connect(services_.health, &ServerHealth::statusesChanged, this, &PrinterPageController::stateChanged);
    }
    // The list is handed on through a posted call, which may run after the page has been
    // destroyed. The guarded pointer turns that late call into a no-op, and the list is captured
    // by value because it is used later.
    QPointer<PrinterPageController> self(this);
    usbSubscription_ = usb_.subscribe([self](const std::vector<printing::USBPrinter>& list) {
        postToMainThread([self, list] {
            if (!self) return;
            self->usbPrinters_ = list;
            self->changed();
        });
    });
    // The list passed in is ignored, as the getters ask bonjour_.printers() when they need it.
    // This observer captures a bare this, so the destructor has to remove it.
    bonjourSubscription_ = bonjour_.discovery().observePrinters([this](const std::vector<model::BonjourPrinter>&) {
        changed();
    });
    // A preset saved or deleted on any page shows on every page at once.
    connect(&presetStore(), &PresetStore::presetsChanged, this, &PrinterPageController::stateChanged);
}

// Both subscriptions go before discovery is stopped, so that nothing reported during the stop
// calls back into a page being torn down. The running flags limit each stop to discovery this page
// has started.
PrinterPageController::~PrinterPageController() {
    usbSubscription_.reset();
    bonjour_.discovery().removeObserver(bonjourSubscription_);
    if (bonjourRunning_) bonjour_.stop();
    if (usbRunning_) usb_.stop();
}

void PrinterPageController::watchPrinter() {
    connect(printer_, &PrinterSettings::changed, this, &PrinterPageController::stateChanged);
    connect(printer_, &PrinterSettings::sizesChanged, this, &PrinterPageController::stateChanged);
    // Using the printer's own settings starts with reading them.
    connect(printer_, &PrinterSettings::usePrinterSettingsChanged, this, [this] {
        // Switching the option off reads nothing. The false asks for the ordinary read, in
        // contrast to the quiet one that setPageVisible() makes.
        if (printer_ && printer_->usePrinterSettings()) readPrinterSettings(false);
    });
}

// ---- search -----------------------------------------------------------------

void PrinterPageController::setQuery(const QString& query) {
    if (query == search_.query()) return;
    search_.setQuery(query);
    // The query can hide or reveal the connection section, so discovery follows before anyone
    // hears of the change. With a USB printer on a visible page, a query that doesn't match the
    // section makes sectionShown() false, and connectionDisappeared() stops the USB watch.
    updateConnectionOnScreen();
    Q_EMIT queryChanged();
    changed();
}

// ---- what the form shows ----------------------------------------------------

PageConditions PrinterPageController::pageConditions() const {
    PageConditions c;
    c.usbPrintersFound = !usbPrinters_.empty();
    c.bonjourPrintersFound = !bonjour_.printers().empty();
    c.serialPortsFound = !serialPorts_.isEmpty();
    // A note that is present but empty counts as no note.
    c.autoMatchNote = autoMatchNote_.has_value() && !autoMatchNote_->isEmpty();
    c.resolutionCustom = resolutionCustom_;
    c.networkSharing = networkSharing_;
    c.airPrintSharing = airPrintSharing_;
    return c;
}

// Needs a printer, a section that applies to it and a match with the search. It turns false once
// the printer is gone, which is how deletePrinter() and discardDraft() get discovery stopped.
bool PrinterPageController::sectionShown(std::string_view id) const {
    return printer_ && sectionApplies(id, *printer_) && search_.sectionMatches(id);
}

std::vector<std::string_view> PrinterPageController::rowsShown(std::string_view sectionID) const {
    if (!printer_) return {};
    return presentRows(sectionID, *printer_, pageConditions(), search_);
}

// Without a printer or an availability service there is nothing to judge by, and the answer is
// true, so that a lack of knowledge doesn't raise the offline banner.
bool PrinterPageController::printerAvailable() const {
    return !printer_ || !services_.availability || services_.availability->isAvailable(*printer_);
}

// Has three answers: true, false, or nullopt when the server has no say. The last covers a server
// that is stopped or whose running state is unknown, a printer without a status, and a page whose
// connection differs from the record.
std::optional<bool> PrinterPageController::serverSaysReachable() const {
    if (!printer_ || !services_.health || services_.health->running() != std::optional<bool>(true)) return std::nullopt;
    const auto& statuses = services_.health->statuses();
    const auto status = statuses.find(printer_->id().toStdString());
    if (status == statuses.end()) return std::nullopt;
    const auto record = recordOf(*printer_);
    // The status is used only while the record's device URI, connection type and network type
    // equal those on the page. Once one of them is edited, a status for the old connection would
    // say nothing about the new one.
    if (!record || record->deviceURI != printer_->deviceURI().toStdString() ||
        record->connectionType != rawValue(printer_->connectionType()).toStdString() ||
        record->networkType != rawValue(printer_->networkType()).toStdString())
        return std::nullopt;
    // Every state other than offline counts as reachable, including states that report some other
    // trouble.
    return status->second.state != server::PrinterStatus::State::offline;
}

bool PrinterPageController::showsOfflineBanner() const {
    if (!printer_ || printer_->deviceURI().isEmpty()) return false;
    // The server's answer outranks the app's own availability check. If the server says offline,
    // the banner shows even when printerAvailable() is true; that check decides only when the
    // server has no say.
    if (const auto server = serverSaysReachable()) return !*server;
    return !printerAvailable();
}

// ---- flags ------------------------------------------------------------------

void PrinterPageController::dismissInstallAlert() {
    // The empty value is spelled out as std::optional<QString> because assign() deduces one type
    // from both arguments; a bare std::nullopt would not compile.
    if (assign(installAlert_, std::optional<QString>())) changed();
}
void PrinterPageController::setShowingDeleteConfirmation(bool shown) {
    if (assign(deleteConfirmation_, shown)) changed();
}
void PrinterPageController::setShowingCancelConfirmation(bool shown) {
    if (assign(cancelConfirmation_, shown)) changed();
}
void PrinterPageController::setShowExportPanel(bool shown) {
    if (assign(exportPanel_, shown)) changed();
}
void PrinterPageController::setShowSizes(bool shown) {
    if (assign(showSizes_, shown)) changed();
}
void PrinterPageController::setShowExtractions(bool shown) {
    if (assign(showExtractions_, shown)) changed();
}
void PrinterPageController::setShowActions(bool shown) {
    if (assign(showActions_, shown)) changed();
}
void PrinterPageController::setShowIconEditor(bool shown) {
    if (assign(showIconEditor_, shown)) changed();
}
void PrinterPageController::setOptionHeld(bool held) {
    if (assign(optionHeld_, held)) changed();
}

// A save in progress blocks another until finishInstall() clears isInstalling_.
bool PrinterPageController::canSave() const { return printer_ && !printer_->name().isEmpty() && !isInstalling_; }

// ---- save, delete, discard, export --------------------------------------------

void PrinterPageController::savePrinterAndInstall() {
    // Marks the printer saved, stores it, exports the configuration and writes the icons before
    // the queue is installed. The install ends later in finishInstall(), so a failed one leaves
    // the printer saved and reports through the install alert.
    if (!printer_) return;
    PrinterSettings& p = *printer_;
    p.setSaved(true);
    (void)context_.save();
    ConfigExporter::exportPrinters(context_, storeOf(services_.change));
    iconsOf(services_.change).writeIconFiles(p);
    // Set before the installer is called, so that canSave() is already false and the result clears
    // the flag however soon it arrives.
    isInstalling_ = true;
    changed();
    const model::PrinterConfig config = p.makeConfig();
    // The callback may outlive the page, the printer and the context. It therefore carries the
    // printer's id, guarded pointers and its own copy of the services, and never the printer's
    // address.
    const QString printerID = p.id();
    QPointer<PrinterPageController> page(this);
    QPointer<ModelContext> context(&context_);
    const ChangeServices services = services_.change;
    installerOf(services).install(config, p.installedQueueName().toStdString(),
                                  [printerID, page, context, services](QueueInstallResult result) {
                                      finishInstall(std::move(result), printerID, page, context, services);
                                  });
}

// Runs without a page object, since the page may have closed during the install. The work is
// posted because it touches the model and page, which belong to the main thread.
void PrinterPageController::finishInstall(QueueInstallResult result, const QString& printerID,
                                          QPointer<PrinterPageController> page, QPointer<ModelContext> context,
                                          ChangeServices services) {
    postToMainThread([result = std::move(result), printerID, page, context, services] {
        // Looked up afresh by id: the printer may have been deleted since the install began, and
        // then the result is null.
        PrinterSettings* printer = context ? context->printerWithId(printerID) : nullptr;
        if (printer && result.success) {
            printer->setInstalled(true);
            // The installer reports the name of the queue, which deletePrinter() later needs to
            // remove it. Hence the second save and export, after the ones made before the install.
            printer->setInstalledQueueName(QString::fromStdString(result.queueName));
            (void)context->save();
            ConfigExporter::exportPrinters(*context, storeOf(services));
        } else if (!printer && result.success && !result.queueName.empty()) {
            // Deleted while its queue was being installed: a queue left now
            // would print to the server's first printer.
            utilityLog("[PrinterPage] Printer " + printerID.toStdString() +
                       " was deleted while its queue was installed; removing queue '" + result.queueName + "'");
            installerOf(services).remove(result.queueName, [](QueueInstallResult) {});
        }
        // Tested only here, after the model has been updated, so that a successful install is
        // recorded even when its page has closed.
        if (!page) return;
        page->isInstalling_ = false;
        if (!result.success) page->installAlert_ = QString::fromStdString(result.message);
        page->changed();
    });
}

// Takes the printer out of the model, the exported configuration and, if one was installed, the
// print queue. The queue's name and the installed flag are copied first because the printer must
// not be read after context_.remove().
void PrinterPageController::deletePrinter() {
    if (!printer_) return;
    const std::string queue = printer_->installedQueueName().toStdString();
    const bool installed = printer_->installed();
    PrinterSettings* gone = printer_;
    // Cleared before the removal, so that any slot of this page that runs during it finds no
    // printer instead of one on its way out.
    printer_ = nullptr;
    deleteConfirmation_ = false;
    context_.remove(gone);
    (void)context_.save();
    // Exported after the removal, so that the configuration is built from a context without this
    // printer.
    ConfigExporter::exportPrinters(context_, storeOf(services_.change));
    if (installed && !queue.empty()) installerOf(services_.change).remove(queue, [](QueueInstallResult) {});
    updateConnectionOnScreen();
    changed();
    // Emitted last, when the page's state is settled. Keep it last: a receiver may switch to
    // another printer and drop this page.
    Q_EMIT removed();
}

// Follows the steps of deletePrinter() but exports nothing and removes no queue, so it is meant
// for a printer that has never been saved or installed.
void PrinterPageController::discardDraft() {
    if (!printer_) return;
    PrinterSettings* gone = printer_;
    printer_ = nullptr;
    cancelConfirmation_ = false;
    context_.remove(gone);
    (void)context_.save();
    updateConnectionOnScreen();
    changed();
    Q_EMIT removed();
}

QString PrinterPageController::proposedExportName() const {
    return proposedExportFileName(printer_ ? printer_->name() : QString());
}

void PrinterPageController::exportPrinterSettings(const std::filesystem::path& file) {
    // The panel counts as closed whether or not the export goes ahead.
    exportPanel_ = false;
    if (!printer_) return;
    const std::string text = json::writePretty(printer_->makeConfig().toJSON()) + "\n";
    // The atomic write keeps a failed export from leaving a half-written file under the chosen
    // name. Mode 0644 lets the owner write and everyone read. Either outcome sets flag and status
    // text together, so an earlier message is replaced.
    if (auto written = files::atomicWrite(file, text, 0644); !written) {
        otherActionFailed_ = true;
        otherActionStatus_ = localised("Couldn’t export settings: %@", written.error().message);
    } else {
        otherActionFailed_ = false;
        otherActionStatus_ = localised("Exported settings to %@.", file.filename().string());
    }
    changed();
}

// ---- connection ---------------------------------------------------------------

void PrinterPageController::setConnectionType(ConnectionType type) {
    // The new type is stored first, then connectionTypeChange() decides from the old and new type
    // what follows. Without a deviceURI in its answer the current address stays. Discovery running
    // for the old type is left alone until connectionDisappeared() stops it.
    if (!printer_ || printer_->connectionType() == type) return;
    const ConnectionType from = printer_->connectionType();
    printer_->setConnectionType(type);
    const ConnectionTypeChange change = connectionTypeChange(from, type);
    if (change.deviceURI) printer_->setDeviceURI(*change.deviceURI);
    if (change.startUSB) startUSB();
    if (change.startBonjour) startBonjour();
    if (change.refreshSerialPorts) refreshSerialPorts();
    changed();
}

void PrinterPageController::chooseDevice(const QString& uri) {
    if (!printer_ || printer_->deviceURI() == uri) return;
    printer_->setDeviceURI(uri);
    if (printer_->connectionType() != ConnectionType::USB) return;
    // The match has three outcomes: no value leaves the present note as it is, an empty text
    // clears it, and any other text replaces it. The URI is already set by now, so the match works
    // on the newly chosen device.
    if (auto note = usbAutoMatch(*printer_, attachedUSB())) {
        autoMatchNote_ = note->isEmpty() ? std::nullopt : std::optional<QString>(*note);
        changed();
    }
}

// May be called while already running: the list is emptied only on a fresh start, so a repeated
// call doesn't make the choices vanish. The event handler is empty because later changes arrive
// through the subscription made in the constructor.
void PrinterPageController::startUSB() {
    if (!usbRunning_) {
        usbRunning_ = true;
        usbPrinters_.clear();
    }
    usb_.start([](const printing::USBPrinterEvent&) {});
    // Takes what is known already, without waiting for the subscription's posted update.
    usbPrinters_ = usb_.printers();
    changed();
}

void PrinterPageController::startBonjour() {
    bonjourRunning_ = true;
    bonjour_.start(std::nullopt);
    changed();
}

void PrinterPageController::setPageVisible(bool visible) {
    // Worked out before pageVisible_ is overwritten; afterwards a first showing could not be told
    // from a repeated call.
    const bool appeared = visible && !pageVisible_;
    pageVisible_ = visible;
    updateConnectionOnScreen();
    watchNetworkPrinter();
    // A USB printer's own darkness and speed are read as its page first
    // comes on screen with the printer there; quietly, so an absent printer
    // says nothing. Showing the page again (back from the jobs, restored
    // from the dock) reads nothing more.
    if (appeared && !quietlyRead_) readPrinterSettings(true);
}

// Registers this page's device with the availability service, under the page itself as key. A
// hidden page or one without a printer passes an empty list, so it asks for no address.
void PrinterPageController::watchNetworkPrinter() {
    if (!services_.availability) return;
    std::vector<PrinterDevice> shown;
    if (pageVisible_ && printer_) shown.push_back(deviceOf(*printer_));
    services_.availability->watchNetworkPrinters(this, shown);
}

// Turns two conditions, page visible and section shown, into single appear and disappear steps.
// Call it after anything that alters either one; a call without a change does nothing, so
// discovery isn't restarted at each keystroke in the search field.
void PrinterPageController::updateConnectionOnScreen() {
    const bool now = pageVisible_ && sectionShown(SectionID::connection);
    if (now == connectionOnScreen_) return;
    connectionOnScreen_ = now;
    if (now) connectionAppeared();
    else connectionDisappeared();
}

// Starts only what the current connection type needs. Serial ports are listed once here rather
// than watched; types not named need no discovery.
void PrinterPageController::connectionAppeared() {
    if (!printer_) return;
    const ConnectionType type = printer_->connectionType();
    if (type == ConnectionType::Bonjour) startBonjour();
    if (type == ConnectionType::USB) startUSB();
    if (type == ConnectionType::Bluetooth) refreshSerialPorts();
}

void PrinterPageController::connectionDisappeared() {
    // Remembered before the flags are cleared, so that the page is told only if something was
    // running. usbPrinters_ keeps its last list until the next startUSB() empties it.
    const bool was = usbRunning_ || bonjourRunning_;
    if (usbRunning_) usb_.stop();
    if (bonjourRunning_) bonjour_.stop();
    usbRunning_ = false;
    bonjourRunning_ = false;
    if (was) changed();
}

void PrinterPageController::refreshSerialPorts() {
    serialPorts_ = listSerialPorts(services_.deviceFolder);
    changed();
}

// Pairs each printer with its URI, looked up by registry entry at the time of the call. The
// missing-device check, the choices and the automatic match all build on these pairs.
std::vector<USBAttached> PrinterPageController::attachedUSB() const {
    std::vector<USBAttached> out;
    for (const printing::USBPrinter& p : usbPrinters_) out.push_back({p, usb_.uri(p.registryEntryID)});
    return out;
}

std::vector<std::string> PrinterPageController::bonjourURIs() const {
    std::vector<std::string> out;
    for (const model::BonjourPrinter& p : bonjour_.printers()) out.push_back(bonjour_.deviceURI(p.id));
    return out;
}

bool PrinterPageController::savedDeviceMissing() const {
    // The utility:: prefix is needed: inside the class the plain name finds this method, which
    // hides the free function of the same name. savedDeviceLabel() and setResolutionTag() do
    // likewise.
    return printer_ && utility::savedDeviceMissing(*printer_, attachedUSB(), bonjourURIs());
}

QString PrinterPageController::savedDeviceLabel() const {
    return printer_ ? utility::savedDeviceLabel(*printer_, printerAvailable()) : QString();
}

// Lists the printers found, with "USB Printer" for one that gives no product name. The current
// URI, whether its device is missing and a label for it go along, so that deviceChoices() can take
// account of a saved device that isn't attached.
std::vector<Choice> PrinterPageController::usbChoices() const {
    std::vector<Choice> found;
    for (const USBAttached& a : attachedUSB())
        found.push_back({QString::fromStdString(a.printer.product.value_or("USB Printer")), QString::fromStdString(a.uri)});
    return deviceChoices(found, printer_ ? printer_->deviceURI() : QString(), savedDeviceMissing(), savedDeviceLabel());
}

std::vector<Choice> PrinterPageController::bonjourChoices() const {
    std::vector<Choice> found;
    for (const model::BonjourPrinter& p : bonjour_.printers())
        found.push_back({QString::fromStdString(p.name), QString::fromStdString(bonjour_.deviceURI(p.id))});
    return deviceChoices(found, printer_ ? printer_->deviceURI() : QString(), savedDeviceMissing(), savedDeviceLabel());
}

std::vector<Choice> PrinterPageController::serialChoices() const {
    return serialPortChoices(serialPorts_, printer_ ? printer_->deviceURI() : QString());
}

// ---- model ----------------------------------------------------------------------

void PrinterPageController::chooseMake(const QString& make) {
    if (!printer_ || printer_->make() == make) return;
    // Kept for the comparison below, since makeChanged() may pick another model.
    const QString model = printer_->model();
    printer_->setMake(make);
    makeChanged(*printer_);
    // The make moved the model too: the model's own handler follows, and
    // applies the same capabilities once more.
    if (printer_->model() != model) applyModelCapabilities(*printer_);
}

void PrinterPageController::chooseModel(const QString& model) {
    if (!printer_ || printer_->model() == model) return;
    printer_->setModel(model);
    applyModelCapabilities(*printer_);
}

void PrinterPageController::chooseLanguage(const QString& language) {
    if (!printer_ || printer_->language() == language) return;
    printer_->setLanguage(language);
    applyLanguageDefaults(*printer_);
}

void PrinterPageController::setResolutionTag(const QString& tag) {
    if (!printer_) return;
    // The free function writes the resolution to the printer and returns whether the custom choice
    // is active. Only a change of that flag is announced here; changes to the printer itself
    // arrive through the signals connected in watchPrinter().
    if (assign(resolutionCustom_, utility::setResolutionTag(*printer_, tag))) changed();
}

void PrinterPageController::loadSharingFlags() {
    const auto doc = storeOf(services_.change).documentView();
    // Both assignments are made before the test. Written inside the condition, || would skip the
    // second whenever the first flag had changed, and airPrintSharing_ would stay out of date.
    const bool a = assign(networkSharing_, doc->bonjourSharingEnabled);
    const bool b = assign(airPrintSharing_, doc->airPrintEnabled);
    if (a || b) changed();
}

// ---- presets ---------------------------------------------------------------------

PresetStore& PrinterPageController::presetStore() const {
    return services_.presets ? *services_.presets : PresetStore::shared();
}

void PrinterPageController::setShowSavePreset(bool shown) {
    if (assign(showSavePreset_, shown)) changed();
}

void PrinterPageController::setPresetName(const QString& name) {
    if (assign(presetName_, name)) changed();
}

// Empties the name first, so that the prompt doesn't open with the text typed for an earlier
// preset.
void PrinterPageController::beginSavePreset() {
    presetName_.clear();
    showSavePreset_ = true;
    changed();
}

// The prompt closes even if the printer has gone in the meantime; then nothing is saved.
void PrinterPageController::saveTypedPreset() {
    if (printer_) presetStore().savePreset(presetName_, *printer_);
    setShowSavePreset(false);
}

void PrinterPageController::applyPreset(const QString& id) {
    const PrinterPreset* preset = presetStore().preset(id);
    // The id may belong to a preset that has since been deleted, perhaps on another page; applying
    // it then does nothing.
    if (!printer_ || !preset) return;
    preset->apply(*printer_);
}

void PrinterPageController::deletePreset(const QString& id) { presetStore().deletePreset(id); }

} // namespace brevanto::utility
