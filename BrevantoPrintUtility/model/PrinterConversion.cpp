// The one conversion of the app's printer model into the record the server
// reads, and the way back. Both are driven by the model's field table and the
// record's field list (RecordFields.h); what is written out here is only what
// the two sides do not share: identifiers the record derives, the child
// objects, and the extraction groups the model keeps as JSON text.
#include "BrevantoPrintUtility/model/PrinterSettings.h"

#include "BrevantoPrintUtility/model/ModelContext.h"
#include "BrevantoPrintUtility/model/PrinterModelUtilities.h"
#include "BrevantoPrintUtility/model/RecordFields.h"
#include "shared-model/UUID.h"

namespace brevanto::utility {

using model::ExtractionGroupConfig;
using model::LabelExtractionConfig;
using model::LabelSizeConfig;
using model::PrintActionConfig;
using model::PrinterConfig;

// ---- new printers -------------------------------------------------------------

PrinterSettings* PrinterSettings::initNewPrinter(const QString& name, QObject* parent) {
    // The constructor gives every property its initial value; what follows
    // are the app's own choices for a printer of this edition.
    auto* printer = new PrinterSettings(parent);
    printer->setName(name);
    printer->setId(QString::fromStdString(model::makeUUIDString()));
    printer->setSizes({new LabelSize(QStringLiteral("4 × 6 in"), 10160, 15240)});
    printer->setMake(QStringLiteral("Epson"));
    printer->setModel(QStringLiteral("CW-C4000e"));
    printer->setLanguage(QStringLiteral("ESC/Label"));
    printer->setResolution({600, 600});
    return printer;
}

// ---- extraction groups --------------------------------------------------------

std::vector<ExtractionGroupConfig> PrinterSettings::extractionGroups() const {
    const std::string text = extractionGroupsJSON().toStdString();
    auto parsed = json::parse(text);
    if (!parsed) return {};
    auto groups = model::coding::decodeValue(*parsed, static_cast<std::vector<ExtractionGroupConfig>*>(nullptr));
    return groups ? std::move(*groups) : std::vector<ExtractionGroupConfig>();
}

void PrinterSettings::setExtractionGroups(const std::vector<ExtractionGroupConfig>& groups) {
    // A text that would not read back as these groups is not stored.
    auto text = json::writeCompactExactly(model::coding::encodeValue(groups));
    if (!text) return;
    setExtractionGroupsJSON(QString::fromStdString(*text));
}

// ---- model to record ----------------------------------------------------------

LabelSizeConfig LabelSize::makeConfig() const {
    LabelSizeConfig config;
    record_fields::toRecord(*this, config);
    config.id = config.name + "|" + std::to_string(config.width) + "x" + std::to_string(config.height);
    return config;
}

namespace {

LabelExtractionConfig makeExtractionConfig(const LabelExtraction& extraction) {
    LabelExtractionConfig config;
    record_fields::toRecord(extraction, config, {"labelSize"});
    config.id = config.name; // an extraction is known by its name
    config.labelSize = extraction.labelSize()->makeConfig();
    return config;
}

PrintActionConfig makeActionConfig(const PrintAction& action) {
    PrintActionConfig config;
    record_fields::toRecord(action, config);
    // An unnamed action has no identity of its own: it gets a new one with
    // every conversion.
    config.id = config.name.empty() ? model::makeUUIDString() : config.name;
    return config;
}

} // namespace

PrinterConfig PrinterSettings::makeConfig() const {
    PrinterConfig config;
    record_fields::toRecord(*this, config, {"usbSerial", "usbBackendQueue", "sizes", "extractions", "actions",
                                            "extractionGroups"});
    if (!head()) config.head = "None";
    const bool usb = connectionType() == ConnectionType::USB;
    config.usbSerial = usb ? deviceURISerial(std::string_view(config.deviceURI)) : std::string();
    config.usbBackendQueue = usb ? sanitisedQueueName(config.name, config.id) + "-dev" : std::string();
    config.sizes.clear();
    for (const LabelSize* size : sizes()) config.sizes.push_back(size->makeConfig());
    config.extractions.clear();
    for (const LabelExtraction* extraction : extractions()) config.extractions.push_back(makeExtractionConfig(*extraction));
    config.actions.clear();
    for (const PrintAction* action : actions()) config.actions.push_back(makeActionConfig(*action));
    config.extractionGroups = extractionGroups();
    return config;
}

// ---- record to model ----------------------------------------------------------

void PrinterSettings::apply(const PrinterConfig& record, ModelContext&) { apply(record); }

void PrinterSettings::apply(const PrinterConfig& record) {
    // The printer keeps its own id; usbSerial and usbBackendQueue are derived
    // again by every conversion, and the children's record ids are not kept.
    record_fields::fromRecord(*this, record, {"id"});
    // An absent head reads as None from now on, as the record says.
    if (!head()) setHead(PrintHead::None);

    // New children in place of the old ones, also when their values are the
    // same: the printer's context deletes the old ones with its next save.
    QList<LabelSize*> newSizes;
    for (const LabelSizeConfig& s : record.sizes)
        newSizes.append(new LabelSize(QString::fromStdString(s.name), s.width, s.height));
    setSizes(newSizes);

    QList<LabelExtraction*> newExtractions;
    for (const LabelExtractionConfig& e : record.extractions) {
        auto* label = new LabelSize(QString::fromStdString(e.labelSize.name), e.labelSize.width, e.labelSize.height);
        auto* extraction = new LabelExtraction(QString::fromStdString(e.name), e.paperWidth, e.paperHeight, label,
                                               e.scale, e.xOffset, e.yOffset);
        record_fields::fromRecord(*extraction, e, {"labelSize"});
        newExtractions.append(extraction);
    }
    setExtractions(newExtractions);

    QList<PrintAction*> newActions;
    for (const PrintActionConfig& a : record.actions) {
        auto* action = new PrintAction();
        record_fields::fromRecord(*action, a);
        newActions.append(action);
    }
    setActions(newActions);

    setExtractionGroups(record.extractionGroups);
}

} // namespace brevanto::utility
