/*
 * Swaps a printer's child lists, signalling each change, and builds the field table that lookups
 * by name search. The header's field list produces the table rows as well as the plain properties,
 * so a property added there appears here too. That list also calls the static functions below for
 * initial values.
 */
#include "BrevantoPrintUtility/model/PrinterSettings.h"

#include "platform/net/HostName.h"

namespace brevanto::utility {

PrinterSettings::PrinterSettings(QObject* parent) : PersistentModel(parent) {}

QString PrinterSettings::defaultLocation() {
    return QString::fromStdString(net::localisedHostName());
}

// The same colours a printer record takes when its icon colours are missing,
// so a printer the app has not touched writes the record's own defaults.
ColorComponents PrinterSettings::standardGray() { return {0.5f, 0.5f, 0.5f}; }
ColorComponents PrinterSettings::standardBlue() { return {0.2f, 0.4f, 0.9f}; }

void PrinterSettings::setSizes(const QList<LabelSize*>& sizes) {
    // On false the call ends without a signal; otherwise the list's own signal goes out before the
    // general one.
    if (!replaceRelated(sizes_, sizes)) return;
    Q_EMIT sizesChanged();
    Q_EMIT changed();
}

void PrinterSettings::setExtractions(const QList<LabelExtraction*>& extractions) {
    if (!replaceRelated(extractions_, extractions)) return;
    Q_EMIT extractionsChanged();
    Q_EMIT changed();
}

void PrinterSettings::setActions(const QList<PrintAction*>& actions) {
    if (!replaceRelated(actions_, actions)) return;
    Q_EMIT actionsChanged();
    Q_EMIT changed();
}

std::span<const ModelField<PrinterSettings>> PrinterSettings::fields() {
#define ENTRY(...) BREVANTO_MODEL_PROPERTY_ENTRY(PrinterSettings, __VA_ARGS__)
#define RELATION(...) BREVANTO_MODEL_RELATION_ENTRY(PrinterSettings, __VA_ARGS__)
    // Static because the returned span only points at these rows and does not own them.
    static const ModelField<PrinterSettings> table[] = {BREVANTO_PRINTER_SETTINGS_FIELDS(ENTRY, RELATION)};
#undef ENTRY
#undef RELATION
    return table;
}

const ModelField<PrinterSettings>* PrinterSettings::field(std::string_view name) {
    return findField(fields(), name);
}

} // namespace brevanto::utility
