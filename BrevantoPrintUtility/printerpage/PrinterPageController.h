#pragma once
// The state and operations of one printer's settings page, without widgets:
// the search, the presentation flag of every dialog and sheet, the status
// lines, the page's own USB discovery and Bonjour browsing, the handlers that
// keep the printer in line with its model and command set, and saving,
// exporting, deleting and discarding the printer. Lives on the main thread;
// the main window makes a new one for every printer it shows.
#include <QObject>
#include <QPointer>
#include <QStringList>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "BrevantoPrinting/core/PrinterConfigCodec.h"
#include "BrevantoPrinting/transport/USBPrinterDiscovery.h"
#include "BrevantoPrintUtility/model/ConfigSync.h"
#include "BrevantoPrintUtility/printerpage/ConnectionRules.h"
#include "BrevantoPrintUtility/printerpage/FormLayout.h"
#include "BrevantoPrintUtility/printerpage/ModelCapabilities.h"
#include "BrevantoPrintUtility/printerpage/colour/ColourServices.h"
#include "BrevantoPrintUtility/printerpage/SettingsSearch.h"
#include "BrevantoPrintUtility/services/bonjour/BonjourBrowser.h"

class QDialog;
class QWidget;

namespace brevanto::utility {

class DeviceQueue;
class LabelSize;
class ModelContext;
class PresetStore;
class PrinterAvailability;
class PrinterSettings;
class ServerHealth;

// What the page works with, handed in by whoever makes it (the app's
// program wires the real ones).
struct PrinterPageServices {
    // The configuration store, icon writer and queue installer of Save,
    // Delete and the installation's completion; they must outlive the
    // event loop, since a completion may arrive after the page is gone.
    ChangeServices change;
    // The app's shared watcher (the offline banner and the saved device's
    // "(offline)"); none counts every printer as available.
    PrinterAvailability* availability = nullptr;
    // The server's word on its printers: while it runs, its status of the
    // saved device decides the offline banner. None leaves the banner to
    // the app's own check.
    ServerHealth* health = nullptr;
    // The page's own discoveries: the system's USB bus and Avahi unless given.
    std::shared_ptr<usb::Backend> usbBackend;
    BonjourBrowser::BrowserFactory bonjourBrowsers;
    // Where the serial ports are looked for.
    std::filesystem::path deviceFolder = "/dev";
    // The user's presets; none is the app's shared store.
    PresetStore* presets = nullptr;
    // Makes the print-action editor sheet for the printer (the form opens
    // it with open() and the sheet closes itself); none while the app has
    // no action editor: the Print Actions card then shows its count only.
    std::function<QDialog*(PrinterSettings& printer, ModelContext& context, QWidget* parent)> actionsEditor;
    // The colour rows' profile folders and automatic profile search.
    ColourServices colour;
    // Where the page's device transfers run: the app's one DeviceQueue
    // unless given.
    DeviceQueue* devices = nullptr;
};

class PrinterPageController : public QObject {
    Q_OBJECT
public:
    PrinterPageController(PrinterSettings& printer, ModelContext& context, PrinterPageServices services,
                          QObject* parent = nullptr);
    ~PrinterPageController() override;

    // Null once the printer was deleted or discarded.
    PrinterSettings* printer() const { return printer_; }
    ModelContext& context() const { return context_; }
    const PrinterPageServices& services() const { return services_; }

    // ---- search ----
    const SettingsSearch& search() const { return search_; }
    QString query() const { return search_.query(); }
    void setQuery(const QString& query);
    void clearSearch() { setQuery(QString()); }

    // ---- what the form shows ----
    PageConditions pageConditions() const;
    bool sectionShown(std::string_view id) const;
    std::vector<std::string_view> rowsShown(std::string_view sectionID) const;
    // The server's status while it runs and knows the printer as it is
    // edited, else the app's own check.
    bool showsOfflineBanner() const;
    // The app's own view of the device, which its own transfers go by.
    bool printerAvailable() const;

    // ---- presentation flags and status lines ----
    bool isInstalling() const { return isInstalling_; }
    const std::optional<QString>& installAlert() const { return installAlert_; }
    void dismissInstallAlert();
    bool isShowingDeleteConfirmation() const { return deleteConfirmation_; }
    void setShowingDeleteConfirmation(bool shown);
    bool isShowingCancelConfirmation() const { return cancelConfirmation_; }
    void setShowingCancelConfirmation(bool shown);
    bool showExportPanel() const { return exportPanel_; }
    void setShowExportPanel(bool shown);
    // The sheets of the printer's lists and icon: the form presents each
    // while its flag is set and clears it when the sheet closes.
    bool showSizes() const { return showSizes_; }
    void setShowSizes(bool shown);
    bool showExtractions() const { return showExtractions_; }
    void setShowExtractions(bool shown);
    bool showActions() const { return showActions_; }
    void setShowActions(bool shown);
    bool showIconEditor() const { return showIconEditor_; }
    void setShowIconEditor(bool shown);
    const std::optional<QString>& otherActionStatus() const { return otherActionStatus_; }
    // The status line tells of a failure: the form shows it as an error.
    bool otherActionFailed() const { return otherActionFailed_; }
    const std::optional<QString>& autoMatchNote() const { return autoMatchNote_; }
    bool optionHeld() const { return optionHeld_; }
    void setOptionHeld(bool held);
    bool resolutionCustom() const { return resolutionCustom_; }
    bool networkSharingEnabled() const { return networkSharing_; }
    bool airPrintSharingEnabled() const { return airPrintSharing_; }
    // Whether Save and Export can be pressed now.
    bool canSave() const;

    // ---- toolbar ----
    // Returns at once; the queue installation finishes later.
    void savePrinterAndInstall();
    void deletePrinter();
    void discardDraft();
    // Writes the printer's record, as one entry of printers.json holds it.
    void exportPrinterSettings(const std::filesystem::path& file);
    QString proposedExportName() const;

    // ---- connection ----
    void setConnectionType(ConnectionType type);
    // A device picker's choice: stores it; for USB then recognises the model.
    void chooseDevice(const QString& uri);
    // The page came on screen or left it. The Connection section is on
    // screen while the page is and the search lets it through: it starts
    // the discovery of the current type when it comes (and reads the serial
    // ports for Bluetooth) and stops both discoveries when it goes.
    void setPageVisible(bool visible);
    bool connectionOnScreen() const { return connectionOnScreen_; }
    BonjourBrowser& bonjourBrowser() { return bonjour_; }
    bool discoveriesRunning() const { return usbRunning_ || bonjourRunning_; }
    bool usbDiscoveryRunning() const { return usbRunning_; }
    bool bonjourDiscoveryRunning() const { return bonjourRunning_; }
    void refreshSerialPorts();
    const QStringList& serialPorts() const { return serialPorts_; }
    std::vector<Choice> usbChoices() const;
    std::vector<Choice> bonjourChoices() const;
    std::vector<Choice> serialChoices() const;
    bool savedDeviceMissing() const;
    QString savedDeviceLabel() const;

    // ---- model and command set ----
    // The page's handlers of make, model and command set. Every control and
    // operation of the page that changes one of them goes through these, so
    // the capabilities follow whichever row is on screen; values written to
    // the printer from elsewhere (a revert, a restore) are taken as they are.
    void chooseMake(const QString& make);
    void chooseModel(const QString& model);
    void chooseLanguage(const QString& language);
    void setResolutionTag(const QString& tag);
    // Reads the sharing switches of printers.json.
    void loadSharingFlags();

    // ---- presets ----
    PresetStore& presetStore() const;
    // The "Save as Preset" prompt and the name typed in it.
    bool showSavePreset() const { return showSavePreset_; }
    void setShowSavePreset(bool shown);
    const QString& presetName() const { return presetName_; }
    void setPresetName(const QString& name);
    // "Save as Preset…": the prompt opens with an empty name.
    void beginSavePreset();
    // The prompt's Save: the printer's values under the typed name (a blank
    // name saves nothing); the prompt closes either way.
    void saveTypedPreset();
    // Writes the preset into the printer like any edit of the page; the
    // printer is not saved.
    void applyPreset(const QString& id);
    void deletePreset(const QString& id);
    // ---- device tools ----
    // Each transfer runs on the app's device queue behind every earlier one
    // and reports in otherActionStatus (sends) or syncStatus (the printer's
    // own settings) when it is done.
    DeviceQueue& devices() const;
    // Sends the bytes as they are; `description` (translated) names them in
    // "Sending %@…" and the outcome.
    void setOtherActionStatus(const QString& text, bool failed);
    // A network or Bonjour printer's test label: a PDF of it, printed by the
    // print server as an ordinary job to the printer.
    void printThroughServer(std::string pdf, const QString& description);
    void sendInBackground(std::vector<std::uint8_t> bytes, const QString& description);
    // "calibrate", "reset" or "printConfig" in the printer's command set.
    void runDeviceCommand(std::string_view action);
    // With two or more sizes asks which one (showTestSizePicker); otherwise
    // prints at the only size, or at 2 × 1 inches without one.
    void printTestLabel();
    // Renders the test label at `size` (the default 50.8 × 25.4 mm when
    // null), encodes it in the printer's command set and sends it. The
    // size dialog and the label preview's test print call it.
    void buildTestLabel(const LabelSize* size);
    // The whole file, unconverted.
    void sendRawFile(const std::filesystem::path& file);
    // The largest file sendRawFile sends: as large as a job the server takes.
    static constexpr std::uintmax_t maxRawFileBytes = std::uintmax_t(512) << 20;
    bool showTestSizePicker() const { return testSizePicker_; }
    void setShowTestSizePicker(bool shown);
    bool showPreview() const { return preview_; }
    void setShowPreview(bool shown);
    bool showCommandSheet() const { return commandSheet_; }
    void setShowCommandSheet(bool shown);
    bool showSendFilePanel() const { return sendFilePanel_; }
    void setShowSendFilePanel(bool shown);

    // ---- the printer's own settings (USB) ----
    // Asks the printer for its settings and copies darkness, speed and the
    // reported model. Quiet: says nothing unless the printer answered, does
    // nothing while the printer is not available, and copies only into a
    // field the user has not changed (neither since the printer was last
    // applied nor while the read was under way). The page reads quietly the
    // first time it comes on screen with its printer there, never again.
    void readPrinterSettings(bool quiet);
    // Stores darkness, speed, media sensing, ribbon and direction in it.
    void savePrinterSettings();
    // The fields a quiet read may copy into: what they held as it was sent.
    struct ReadbackFields {
        qint64 density = 0;
        qint64 speed = 0;
        QString model;
    };
    void applyReadback(const printing::PrinterReadback& readback, const std::vector<std::uint8_t>& reply,
                       const std::optional<ReadbackFields>& quiet = std::nullopt);
    bool isSyncing() const { return syncing_ > 0; }
    const std::optional<QString>& syncStatus() const { return syncStatus_; }
    // Whether Read from Printer and Save to Printer can be pressed now.
    bool canSyncWithPrinter() const;

    // Where the page's queue installations report (also after the page is
    // gone): the printer is looked up by id, and a queue installed for a
    // printer deleted meanwhile is removed again.
    static void finishInstall(QueueInstallResult result, const QString& printerID,
                              QPointer<PrinterPageController> page, QPointer<ModelContext> context,
                              ChangeServices services);

Q_SIGNALS:
    // Any state of the page changed; the view redraws what depends on it.
    void stateChanged();
    void queryChanged();
    // The printer was deleted or discarded; the page should go.
    void removed();

private:
    void changed() { Q_EMIT stateChanged(); }
    void setFlag(bool& flag, bool value);
    std::vector<USBAttached> attachedUSB() const;
    std::vector<std::string> bonjourURIs() const;
    void startUSB();
    void startBonjour();
    void watchPrinter();
    void updateConnectionOnScreen();
    void watchNetworkPrinter();
    // Whether the running server reports the saved device as reachable;
    // none while it does not run, does not know the printer, or the device
    // being edited is not the one it checks.
    std::optional<bool> serverSaysReachable() const;
    void connectionAppeared();
    void connectionDisappeared();

    QPointer<PrinterSettings> printer_;
    ModelContext& context_;
    PrinterPageServices services_;
    SettingsSearch search_;

    bool isInstalling_ = false;
    std::optional<QString> installAlert_;
    bool deleteConfirmation_ = false;
    bool cancelConfirmation_ = false;
    bool exportPanel_ = false;
    bool showSizes_ = false;
    bool showExtractions_ = false;
    bool showActions_ = false;
    bool showIconEditor_ = false;
    std::optional<QString> otherActionStatus_;
    bool otherActionFailed_ = false;
    std::optional<QString> autoMatchNote_;
    bool optionHeld_ = false;
    bool resolutionCustom_ = false;
    bool networkSharing_ = false;
    bool airPrintSharing_ = false;
    QStringList serialPorts_;
    bool pageVisible_ = false;
    bool connectionOnScreen_ = false;
    bool showSavePreset_ = false;
    QString presetName_;
    bool testSizePicker_ = false;
    bool preview_ = false;
    bool commandSheet_ = false;
    bool sendFilePanel_ = false;
    // Transfers of the printer's own settings still under way.
    int syncing_ = 0;
    std::optional<QString> syncStatus_;
    bool quietlyRead_ = false;
    // The printer's record as last applied to printers.json; none for a draft.
    std::optional<model::PrinterConfig> recordOf(const PrinterSettings& printer) const;

    printing::USBPrinterDiscovery usb_;
    std::vector<printing::USBPrinter> usbPrinters_;
    std::shared_ptr<void> usbSubscription_;
    bool usbRunning_ = false;
    BonjourBrowser bonjour_;
    model::BonjourPrinterDiscovery::ObserverToken bonjourSubscription_ = 0;
    bool bonjourRunning_ = false;
};

} // namespace brevanto::utility
