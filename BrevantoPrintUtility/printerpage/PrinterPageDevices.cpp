// PrinterPageController's device tools: direct sends, maintenance
// commands, test labels, raw files and the printer's own settings. Kept
// apart from the page's editing operations because all of it ends on the
// device queue and comes back later.
#include <algorithm>
#include <cerrno>

#include "BrevantoPrintUtility/app/Localised.h"
#include "BrevantoPrinting/catalogue/PrinterModel.h"
#include "BrevantoPrintUtility/model/LabelSize.h"
#include "BrevantoPrintUtility/model/PrinterSettings.h"
#include "BrevantoPrintUtility/printerpage/PrinterPageController.h"
#include "BrevantoPrintUtility/printerpage/testlabel/TestLabel.h"
#include "BrevantoPrintUtility/model/MainThread.h"
#include "BrevantoPrintUtility/model/UtilityLog.h"
#include "BrevantoPrintUtility/services/devices/DeviceQueue.h"
#include "BrevantoPrintUtility/services/devices/ServerJob.h"
#include "platform/files/Files.h"
#include "shared-model/ConfigStore.h"
#include "shared-model/Edition.h"

namespace brevanto::utility {

namespace {

// The gate for both directions of settings transfer: reading and storing need a USB connection
// with a device already chosen. A USB printer whose URI is still empty counts as having none.
bool hasUSBDevice(const PrinterSettings& p) {
    return p.connectionType() == PrinterSettings::ConnectionType::USB && !p.deviceURI().isEmpty();
}

// The name must match a catalogue entry of this make exactly, since the comparison is plain string
// equality. A model listed only under another make is not found.
bool isCatalogueModel(const std::string& make, const std::string& model) {
    const auto models = printing::PrinterModel::modelsForMake(make);
    return std::find(models.begin(), models.end(), model) != models.end();
}

// Why a file chosen for Send File couldn't be read, as the user can mend
// it; the system's words go to the log.
QString unreadableFileText(const std::string& name, int error) {
    // The code picks the sentence, and codes without a case of their own get the general one at
    // the end. EFBIG stands for a file above maxRawFileBytes, which is 512 × 1,048,576 =
    // 536,870,912 bytes.
    switch (error) {
    case ENOENT: return localised("Couldn’t read the file %@: it doesn’t exist.", name);
    case EACCES:
    case EPERM: return localised("Couldn’t read the file %@: this user isn’t allowed to read it.", name);
    case EFBIG: return localised("Couldn’t read the file %@: it is larger than a print job may be.", name);
    // These codes share one text because the user's remedy is the same, to choose another file:
    // the path led to a directory, something like a socket, or links that never end at a file.
    case EINVAL:
    case EISDIR:
    case ENXIO:
    case ELOOP: return localised("Couldn’t read the file %@: it isn’t an ordinary file.", name);
    default: return localised("Couldn’t read the file %@.", name);
    }
}

QString describeUSBError(const printing::USBTransportError& error) {
    // Wraps the USB error in the sender's own error type, so that a failed read or store is worded
    // like a failed send.
    return QString::fromStdString(DirectSender::description(DirectSender::Error(error)));
}

} // namespace

// Finds the printer by id in the stored document, not in the edited object. The result is a copy,
// so it stays usable after the document view is gone. No document and no matching id both give
// nullopt: printThroughServer then refuses the job, and applyReadback loses its comparison with
// the applied values.
std::optional<model::PrinterConfig> PrinterPageController::recordOf(const PrinterSettings& printer) const {
    model::ConfigStore& store = services_.change.store ? *services_.change.store : model::ConfigStore::shared();
    const auto document = store.documentView();
    if (!document) return std::nullopt;
    const std::string id = printer.id().toStdString();
    for (const model::PrinterConfig& record : document->printers)
        if (record.id == id) return record;
    return std::nullopt;
}

DeviceQueue& PrinterPageController::devices() const {
    return services_.devices ? *services_.devices : DeviceQueue::shared();
}

void PrinterPageController::setShowTestSizePicker(bool shown) { setFlag(testSizePicker_, shown); }
void PrinterPageController::setShowPreview(bool shown) { setFlag(preview_, shown); }
void PrinterPageController::setShowCommandSheet(bool shown) { setFlag(commandSheet_, shown); }
void PrinterPageController::setShowSendFilePanel(bool shown) { setFlag(sendFilePanel_, shown); }

// Signals only when the value really changes, so a view that writes the same flag back while
// handling stateChanged starts no second round.
void PrinterPageController::setFlag(bool& flag, bool value) {
    if (flag == value) return;
    flag = value;
    changed();
}

void PrinterPageController::setOtherActionStatus(const QString& text, bool failed) {
    // Text and failure mark change together before the single signal; a redraw between the two
    // would show a new message in the old message's style.
    otherActionStatus_ = text;
    otherActionFailed_ = failed;
    changed();
}

void PrinterPageController::sendInBackground(std::vector<std::uint8_t> bytes, const QString& description) {
    if (!printer_) return;
    setOtherActionStatus(localised("Sending %@…", description.toStdString()), false);
    QPointer<PrinterPageController> self(this);
    // The queue owns the bytes from here, and the callback only reports. It goes through a
    // QPointer because the page may be destroyed while the transfer waits behind earlier ones.
    // Queued sends share one status line, so the latest report replaces whatever stood there.
    devices().send(std::move(bytes), deviceOf(*printer_), [self, description](DeviceQueue::SendResult sent) {
        if (!self) return;
        if (sent)
            self->setOtherActionStatus(localised("Sent %@ to the printer.", description.toStdString()), false);
        else
            self->setOtherActionStatus(localised("Couldn’t send %@: %@", description.toStdString(),
                                                 DirectSender::description(sent.error())),
                                       true);
    });
}

void PrinterPageController::printThroughServer(std::string pdf, const QString& description) {
    if (!printer_) return;
    // The server prints the printer as printers.json has it, and a job for
    // an id it does not know goes to its first printer: only a saved
    // printer's label is sent.
    if (!recordOf(*printer_)) {
        setOtherActionStatus(localised("Save the printer first: its test label goes through the print server, "
                                       "which prints only saved printers."),
                             true);
        return;
    }
    setOtherActionStatus(localised("Sending %@…", description.toStdString()), false);
    QPointer<PrinterPageController> self(this);
    // The job runs off the main thread, so the id, the PDF and the description travel in the
    // closure and printer_ is not touched there. The page pointer is only carried along; it is
    // tested once control is back on the main thread, where the page lives and is destroyed.
    runInBackground([self, pdf = std::move(pdf), id = printer_->id().toStdString(), description] {
        // A view without a copy: the bytes belong to the closure's pdf, which has to outlive the
        // submitServerJob call.
        const std::span<const std::uint8_t> document(reinterpret_cast<const std::uint8_t*>(pdf.data()), pdf.size());
        const ServerJobOutcome outcome =
            submitServerJob(document, id, description.toStdString(), static_cast<std::uint16_t>(model::Edition::ippPort));
        postToMainThread([self, outcome, description] {
            if (!self) return;
            const std::string what = description.toStdString();
            using Kind = ServerJobOutcome::Kind;
            // Only a printed job counts as success. A held one is still waiting in the queue, yet
            // it is marked as a failure so that the form makes the user notice it.
            switch (outcome.kind) {
            case Kind::printed: self->setOtherActionStatus(localised("Sent %@ to the printer.", what), false); break;
            case Kind::held:
                self->setOtherActionStatus(localised("%@ waits in Jobs: the printer isn’t answering.", what), true);
                break;
            case Kind::failed:
                self->setOtherActionStatus(localised("Couldn’t print %@: Jobs shows what went wrong.", what), true);
                break;
            case Kind::refused:
                self->setOtherActionStatus(localised("The print server didn’t take %@.", what), true);
                break;
            case Kind::unreachable:
                self->setOtherActionStatus(
                    localised("Couldn’t send %@: %@", what, localised("The print server isn’t running.").toStdString()),
                    true);
                break;
            }
        });
    });
}

void PrinterPageController::runDeviceCommand(std::string_view action) {
    if (!printer_) return;
    const std::string language = printer_->language().toStdString();
    auto bytes = printing::PrinterConfigCodec::maintenanceCommand(action, language);
    // No bytes means the command set has no such command, so nothing is queued and the message
    // names the command set.
    if (!bytes) {
        setOtherActionStatus(localised("%@ has no command for this — use the printer’s control panel.", language), true);
        return;
    }
    // The description serves only the status line. Whatever is neither "calibrate" nor "reset" is
    // announced as the configuration print, so a further action needs its own branch here to be
    // named correctly.
    const QString description = action == "calibrate" ? localised("calibration command")
                                : action == "reset"   ? localised("reset command")
                                                      : localised("configuration print command");
    sendInBackground(std::move(*bytes), description);
}

void PrinterPageController::printTestLabel() {
    if (!printer_) return;
    const QList<LabelSize*>& sizes = printer_->sizes();
    if (sizes.size() >= 2) {
        setShowTestSizePicker(true);
        return;
    }
    // With one size or none there is nothing to ask. The emptiness test must come before front(),
    // which is undefined on an empty list; null makes buildTestLabel use the default dimensions.
    buildTestLabel(sizes.isEmpty() ? nullptr : sizes.front());
}

void PrinterPageController::buildTestLabel(const LabelSize* size) {
    // Closes the picker without a signal of its own; with a printer present, each path below ends
    // in a status update that sends one.
    testSizePicker_ = false;
    if (!printer_) return;
    // Taken once, so that layout and encoding work from the same values.
    const model::PrinterConfig config = printer_->makeConfig();
    std::optional<TestLabelSize> dimensions;
    if (size) dimensions = TestLabelSize{size->width(), size->height()};
    const std::string sizeName = size ? size->name().toStdString() : localised("default size").toStdString();
    const QString description = localised("test label (%@)", sizeName);
    // The app reaches no network printer itself: their labels take the road
    // of every job, through the print server.
    if (printer_->connectionType() == ConnectionType::Network || printer_->connectionType() == ConnectionType::Bonjour) {
        // This branch stops at the PDF: encodeTestLabel is not called, and the bytes that go out
        // are not in the printer's command set as they are on the direct road below.
        auto pdf = renderTestLabelPDF(testLabelSpec(config, dimensions));
        if (!pdf) {
            setOtherActionStatus(localised("Couldn’t render the test label."), true);
            return;
        }
        printThroughServer(std::move(*pdf), description);
        return;
    }
    const auto page = renderTestLabel(testLabelSpec(config, dimensions));
    if (!page) {
        setOtherActionStatus(localised("Couldn’t render the test label."), true);
        return;
    }
    auto bytes = encodeTestLabel(config, *page);
    if (!bytes) {
        setOtherActionStatus(localised("Couldn’t build the test label: %@", bytes.error().description()), true);
        return;
    }
    sendInBackground(std::move(*bytes), description);
}

void PrinterPageController::sendRawFile(const std::filesystem::path& file) {
    sendFilePanel_ = false;
    if (!printer_) return;
    // A file the user chose: only a regular file (a link is followed to
    // one) as large as a job the server takes, so that a FIFO or a device
    // never holds up the window.
    auto contents = files::readRegularFileFollowingLinks(file, maxRawFileBytes);
    if (!contents) {
        // The log gets the reader's own message, while the status line gets a sentence chosen from
        // the error code alone.
        utilityLog("[PrinterPage] Send File: " + contents.error().message);
        setOtherActionStatus(unreadableFileText(file.filename().string(), contents.error().code), true);
        return;
    }
    const auto count = static_cast<long long>(contents->size());
    std::vector<std::uint8_t> bytes(contents->begin(), contents->end());
    // The text goes into the send messages, for example "Sending label.prn (1024 bytes)…". Only
    // the file name is shown, not its folder.
    sendInBackground(std::move(bytes), localised("%@ (%lld bytes)", file.filename().string(), count));
}

// ---- the printer's own settings ----------------------------------------------

bool PrinterPageController::canSyncWithPrinter() const {
    // Refusing while a transfer is under way keeps the two buttons from starting a second one
    // before the first has reported.
    return printer_ && hasUSBDevice(*printer_) && printerAvailable() && !isSyncing();
}

void PrinterPageController::readPrinterSettings(bool quiet) {
    if (!printer_ || !hasUSBDevice(*printer_)) return;
    // A read the user asked for goes ahead even when the printer seems to be away, so that the
    // failure is reported; a quiet one gives up without a word.
    if (quiet && !printerAvailable()) return;
    const std::string language = printer_->language().toStdString();
    auto request = printing::PrinterConfigCodec::readbackRequest(language);
    if (!request) {
        if (quiet) return;
        syncStatus_ = localised("This command set can’t report its settings.");
        changed();
        return;
    }
    std::optional<ReadbackFields> fields;
    // The flag is set only once there is a request to send, so a command set without a readback
    // request leaves it clear. The snapshot lets applyReadback tell later whether the user typed
    // in a field during the read.
    if (quiet) {
        quietlyRead_ = true;
        fields = ReadbackFields{printer_->density(), printer_->speed(), printer_->model()};
    }
    // Needs exactly one matching decrement: the failure branch below does it itself, and a reply
    // leaves it to applyReadback. A missed one would keep isSyncing true and both buttons
    // disabled.
    ++syncing_;
    // A quiet read that fails takes its "Reading…" back: the line would
    // otherwise say forever that a read is under way.
    const std::optional<QString> before = syncStatus_;
    syncStatus_ = localised("Reading from printer…");
    changed();
    QPointer<PrinterPageController> self(this);
    using Reply = std::expected<std::pair<printing::PrinterReadback, std::vector<std::uint8_t>>,
                                printing::USBTransportError>;
    devices().query<printing::PrinterReadback>(
        printer_->deviceURI().toStdString(), printer_->usbMatchByLocation(), std::move(*request), 2.0,
        [language](const std::vector<std::uint8_t>& reply) {
            return printing::PrinterConfigCodec::parseReadback(language, reply);
        },
        [self, quiet, before, fields](Reply reply) {
            if (!self) return;
            if (!reply) {
                --self->syncing_;
                if (!quiet)
                    self->syncStatus_ = localised("Couldn’t read from the printer: %@",
                                                  describeUSBError(reply.error()).toStdString());
                else if (self->syncStatus_ == localised("Reading from printer…"))
                    self->syncStatus_ = before;
                self->changed();
                return;
            }
            self->applyReadback(reply->first, reply->second, fields);
        });
}

void PrinterPageController::applyReadback(const printing::PrinterReadback& r, const std::vector<std::uint8_t>& reply,
                                          const std::optional<ReadbackFields>& quiet) {
    // The method is public and can be called with no read under way, so the count is kept from
    // going below zero.
    if (syncing_ > 0) --syncing_;
    if (!printer_) {
        changed();
        return;
    }
    // Read when asked, the printer's values are what the user wants; read
    // quietly, they never replace an edit the user has not yet applied.
    const auto record = quiet ? recordOf(*printer_) : std::nullopt;
    // Say a quiet read was sent with density 8, the applied record also holds 8, and the printer
    // reports 12: the field becomes 12. If the user moved it to 10 during the read, 10 differs
    // from 8 and stays. If it was already 10 when sent, it differs from the record and stays too.
    // A draft has no record, so only the first comparison counts.
    auto untouched = [&](const auto& now, const auto& asSent, const auto& applied) {
        return !quiet || (now == asSent && (!record || asSent == applied));
    };
    // The zeros are never compared: without a quiet read or a record, untouched has its answer
    // before it looks at them.
    if (r.density && untouched(printer_->density(), quiet ? quiet->density : 0, record ? record->density : 0))
        printer_->setDensity(*r.density);
    if (r.speed && untouched(printer_->speed(), quiet ? quiet->speed : 0, record ? record->speed : 0))
        printer_->setSpeed(*r.speed);
    if (r.model) {
        // A name the catalogue does not list under the printer's make would
        // move the resolution and command set to a fallback model's: the
        // stored model stays, and the status still names what was read.
        if (!r.model->empty() && isCatalogueModel(printer_->make().toStdString(), *r.model) &&
            untouched(printer_->model(), quiet ? quiet->model : QString(),
                      record ? QString::fromStdString(record->model) : QString()))
            chooseModel(QString::fromStdString(*r.model));
        if (r.understood) {
            syncStatus_ = r.serial ? localised("Read %@ (S/N %@)", *r.model, *r.serial) : localised("Read %@", *r.model);
            changed();
            return;
        }
    }
    // Reached when no model was reported or the reply was not understood. An empty reply is told
    // apart from bytes that arrived but made no sense, since the latter at least proves the
    // connection.
    if (r.understood) syncStatus_ = localised("Loaded the printer’s current settings.");
    else if (reply.empty()) syncStatus_ = localised("No reply from the printer.");
    else syncStatus_ = localised("Connected, but this command set doesn’t report its settings.");
    changed();
}

void PrinterPageController::savePrinterSettings() {
    if (!printer_) return;
    if (!hasUSBDevice(*printer_)) {
        syncStatus_ = localised("Saving settings to the printer needs a USB connection.");
        changed();
        return;
    }
    // Only Flipped is passed on as such; every other orientation is stored as "Normal".
    const bool flipped = printer_->orientation() == PrinterSettings::PrintOrientation::Flipped;
    auto bytes = printing::PrinterConfigCodec::storeSettingsCommand(
        printer_->language().toStdString(), printer_->density(), printer_->speed(),
        printer_->edgeSensing().toStdString(), printer_->ribbon(), flipped ? "Flipped" : "Normal");
    // An empty command is not an error: this command set has nothing to store, so no transfer is
    // started and the count stays as it is.
    if (bytes.empty()) {
        syncStatus_ = localised("This printer applies settings with each print job; there’s nothing to save separately.");
        changed();
        return;
    }
    ++syncing_;
    syncStatus_ = localised("Saving to printer…");
    changed();
    QPointer<PrinterPageController> self(this);
    devices().store(std::move(bytes), printer_->deviceURI().toStdString(), printer_->usbMatchByLocation(),
                    [self](DeviceQueue::StoreResult stored) {
                        if (!self) return;
                        // Lowered on success and failure alike, and before the signal, so that the
                        // redraw finds the buttons available again.
                        --self->syncing_;
                        self->syncStatus_ = stored ? localised("Saved settings to the printer.")
                                                   : localised("Couldn’t save to the printer: %@",
                                                               describeUSBError(stored.error()).toStdString());
                        self->changed();
                    });
}

} // namespace brevanto::utility
