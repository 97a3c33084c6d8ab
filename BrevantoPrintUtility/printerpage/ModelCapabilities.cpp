/*
 * Brings a printer's stored settings into line with what the catalogue lists for its make and
 * model, and converts some of them to and from the forms the page shows. makeChanged and
 * usbAutoMatch settle the make and model first and then call applyModelCapabilities, which ends in
 * applyLanguageDefaults. That order matters, because the darkness and speed limits belong to the
 * command set chosen just before. Nothing is remembered between calls: the settings live in the
 * printer passed in, and the custom-resolution flag is held by the caller.
 */
#include "BrevantoPrintUtility/printerpage/ModelCapabilities.h"

#include <QByteArray>
#include <QUrl>

#include <algorithm>

#include "BrevantoPrinting/catalogue/PrinterModel.h"
#include "BrevantoPrintUtility/app/Localised.h"
#include "BrevantoPrintUtility/model/EditionModels.h"
#include "BrevantoPrintUtility/model/PrinterSettings.h"

namespace brevanto::utility {

using printing::PrinterModel;

namespace {

std::string str(const QString& s) { return s.toStdString(); }

IntegerList listOf(const PrinterModel::Resolution& r) { return IntegerList{r[0], r[1]}; }

std::vector<IntegerList> modelResolutions(const PrinterSettings& printer) {
    std::vector<IntegerList> out;
    for (const auto& r : PrinterModel::resolutionsFor(str(printer.make()), str(printer.model())))
        out.push_back(listOf(r));
    return out;
}

// A match needs both numbers in the same order, so a stored list that is not a pair never counts
// as listed.
bool listsResolution(const PrinterSettings& printer) {
    const auto listed = modelResolutions(printer);
    return std::find(listed.begin(), listed.end(), printer.resolution()) != listed.end();
}

// The host of a URL as URLComponents gives it: between "//" and the path,
// query or fragment, without user and port, percent-decoded. Case is kept
// (QUrl would lower it).
std::optional<QString> urlHost(const QString& uri) {
    const qsizetype scheme = uri.indexOf(u"://");
    // Covers both a missing "://" (-1) and an empty scheme before it (0).
    if (scheme <= 0) return std::nullopt;
    for (qsizetype i = 0; i < scheme; ++i) {
        const QChar c = uri[i];
        // isLetterOrNumber accepts letters of every script, so the 0x80 test is what keeps the
        // scheme to ASCII.
        if (!(c.isLetterOrNumber() || c == u'+' || c == u'-' || c == u'.') || c.unicode() >= 0x80) return std::nullopt;
    }
    qsizetype from = scheme + 3;
    qsizetype to = from;
    while (to < uri.size() && uri[to] != u'/' && uri[to] != u'?' && uri[to] != u'#') ++to;
    QString authority = uri.mid(from, to - from);
    // Cutting at the last "@" drops the whole user part even if it contains an "@" itself.
    if (const qsizetype at = authority.lastIndexOf(u'@'); at >= 0) authority = authority.mid(at + 1);
    // A bracketed IPv6 host has colons of its own, so it is handled before the port is cut off at
    // the first colon.
    if (authority.startsWith(u'[')) {
        const qsizetype close = authority.indexOf(u']');
        if (close < 0) return std::nullopt;
        authority = authority.mid(1, close - 1);
    } else if (const qsizetype colon = authority.indexOf(u':'); colon >= 0) {
        authority = authority.left(colon);
    }
    // An address with nothing between "//" and the path has no host; savedDeviceLabel then falls
    // back to the model.
    if (authority.isEmpty()) return std::nullopt;
    return QUrl::fromPercentEncoding(authority.toUtf8());
}

} // namespace

printing::LanguageCaps languageCapabilities(const PrinterSettings& printer) {
    return printing::LanguageCaps::forLanguage(str(printer.language()));
}

const printing::LanguageDefaults& languageDefaults(const PrinterSettings& printer) {
    return printing::LanguageDefaults::defaults(str(printer.language()));
}

// An empty catalogue list for resolutions or command sets sets no limit, and the stored value
// stays. Otherwise a value that is not listed is replaced by the first listed one.
void applyModelCapabilities(PrinterSettings& printer) {
    const std::string make = str(printer.make());
    const std::string model = str(printer.model());

    const auto resolutions = modelResolutions(printer);
    if (!resolutions.empty() && std::find(resolutions.begin(), resolutions.end(), printer.resolution()) == resolutions.end())
        printer.setResolution(resolutions.front());

    const auto languages = PrinterModel::languagesFor(make, model);
    if (!languages.empty() &&
        std::find(languages.begin(), languages.end(), str(printer.language())) == languages.end())
        printer.setLanguage(QString::fromStdString(languages.front()));

    // Null for a model the catalogue does not know. Such a printer is treated as having one head
    // and none of the optional hardware.
    const PrinterModel* found = PrinterModel::find(make, model);
    using Head = PrinterSettings::PrintHead;
    if (found && found->heads > 1) {
        // A head already chosen is kept; only an unset one or None becomes Left.
        if (!printer.head() || *printer.head() == Head::None) printer.setHead(Head::Left);
    } else {
        printer.setHead(Head::None);
    }

    const QString mode = printer.operationMode();
    auto keeps = [&](bool PrinterModel::*hardware) { return found && found->*hardware; };
    bool needsTear = false;
    // Only these four modes depend on hardware. Any other mode is left as it is, while one of
    // these without its hardware falls back to Tear.
    if (mode == u"PeelOff") needsTear = !keeps(&PrinterModel::peeler);
    else if (mode == u"Rewind") needsTear = !keeps(&PrinterModel::rewinder);
    else if (mode == u"Cutter") needsTear = !keeps(&PrinterModel::cutter);
    else if (mode == u"Applicator") needsTear = !keeps(&PrinterModel::applicator);
    if (needsTear) printer.setOperationMode(QStringLiteral("Tear"));

    const auto& sizes = printer.sizes();
    // The model's default size replaces the list's only entry while the printer is unsaved and
    // that entry still measures exactly 10160 by 15240. Once the entry has other dimensions the
    // test fails, so a later change of model does not overwrite it.
    if (!printer.saved() && sizes.size() == 1 && sizes.front()->width() == 10160 && sizes.front()->height() == 15240) {
        const printing::NamedLabelSize size = PrinterModel::defaultLabelSize(make, model);
        LabelSize* first = sizes.front();
        first->setName(QString::fromStdString(size.name));
        first->setWidth(size.width);
        first->setHeight(size.height);
    }

    applyLanguageDefaults(printer);
}

void applyLanguageDefaults(PrinterSettings& printer) {
    const printing::LanguageDefaults& d = languageDefaults(printer);
    if (printer.saved()) {
        // With a range of 1 to 15, for example, a stored 20 becomes 15, a stored 0 becomes 1 and a
        // stored 8 stays.
        printer.setDensity(std::min<qint64>(std::max<qint64>(printer.density(), d.densityMin), d.densityMax));
        printer.setSpeed(std::min<qint64>(std::max<qint64>(printer.speed(), d.speedMin), d.speedMax));
    } else {
        // An unsaved printer takes the defaults each time this runs, so values set before a change
        // of make or model are replaced.
        printer.setDensity(d.density);
        printer.setSpeed(d.speed);
    }
}

// A make with no supported models keeps the stored model. The capabilities are applied even when
// the model stays, because the catalogue is asked by make and model together.
void makeChanged(PrinterSettings& printer) {
    const auto models = model::Edition::supportedModelsForVendor(str(printer.make()));
    if (!models.empty() && std::find(models.begin(), models.end(), str(printer.model())) == models.end())
        printer.setModel(QString::fromStdString(models.front()));
    applyModelCapabilities(printer);
}

QString darknessDisplayText(const PrinterSettings& printer, qint64 value) {
    // Only the text is shifted, not the stored value: 13 reads "+3" and 7 reads "-3", where the
    // minus comes from the number itself.
    if (printer.language().toUpper().contains(u"IPL")) {
        if (value > 10) return QStringLiteral("+") + QString::number(value - 10);
        return QString::number(value - 10);
    }
    return QString::number(value);
}

QString resolutionTag(const PrinterSettings& printer, bool resolutionCustom) {
    const IntegerList& r = printer.resolution();
    // A pair the catalogue does not list reads as custom even when the flag is clear. The size
    // test also guards the indexing below.
    if (resolutionCustom || r.size() < 2 || !listsResolution(printer)) return QStringLiteral("custom");
    return QStringLiteral("w%1h%2").arg(r[0]).arg(r[1]);
}

bool setResolutionTag(PrinterSettings& printer, const QString& tag) {
    // Choosing custom leaves the stored resolution alone, so editing starts from the current
    // numbers.
    if (tag == u"custom") return true;
    // "w203h300" loses its first character and splits at "h" into 203 and 300. A tag that does not
    // give two whole numbers changes nothing in the printer, but still turns custom off.
    const QStringList pieces = tag.mid(1).split(u'h', Qt::SkipEmptyParts);
    if (pieces.size() == 2) {
        bool okX = false;
        bool okY = false;
        const qint64 x = pieces[0].toLongLong(&okX);
        const qint64 y = pieces[1].toLongLong(&okY);
        if (okX && okY) printer.setResolution(IntegerList{x, y});
    }
    return false;
}

// Must stay the same test as in resolutionTag, or the picker's choice and this answer would
// disagree.
bool isCustomResolution(const PrinterSettings& printer, bool resolutionCustom) {
    return resolutionCustom || printer.resolution().size() < 2 || !listsResolution(printer);
}

qint64 horizontalResolution(const PrinterSettings& printer) {
    const IntegerList& r = printer.resolution();
    return r.isEmpty() ? 203 : r[0];
}

qint64 verticalResolution(const PrinterSettings& printer) {
    const IntegerList& r = printer.resolution();
    // A list with a single number uses it for both directions.
    if (r.size() >= 2) return r[1];
    return r.isEmpty() ? 203 : r[0];
}

void setHorizontalResolution(PrinterSettings& printer, qint64 value) {
    const IntegerList& r = printer.resolution();
    const qint64 x = std::max<qint64>(value, 1);
    // Without a stored vertical value the new number serves both ways: setting 300 on an empty
    // list stores 300 by 300. Values below 1 are raised to 1.
    printer.setResolution(IntegerList{x, r.size() >= 2 ? r[1] : x});
}

void setVerticalResolution(PrinterSettings& printer, qint64 value) {
    const IntegerList& r = printer.resolution();
    printer.setResolution(IntegerList{r.isEmpty() ? 203 : r[0], std::max<qint64>(value, 1)});
}

std::optional<QString> usbAutoMatch(PrinterSettings& printer, const std::vector<USBAttached>& attached) {
    if (printer.connectionType() != PrinterSettings::ConnectionType::USB) return std::nullopt;
    const std::string uri = str(printer.deviceURI());
    const auto match = std::find_if(attached.begin(), attached.end(), [&](const USBAttached& a) { return a.uri == uri; });
    if (match == attached.end()) return std::nullopt;
    const printing::USBPrinter& usb = match->printer;
    const printing::DeviceMatch found = PrinterModel::matchDevice(
        usb.manufacturer ? std::optional<std::string_view>(*usb.manufacturer) : std::nullopt,
        usb.product ? std::optional<std::string_view>(*usb.product) : std::nullopt, usb.vendorID);
    // Checked before anything is written, so a device that is refused leaves make and model
    // untouched. A match may name a make without a model, which is then checked and stored as an
    // empty model.
    if (!found.make || !model::Edition::supportsModel(*found.make, found.model.value_or(""))) return QString();
    printer.setMake(QString::fromStdString(*found.make));
    printer.setModel(QString::fromStdString(found.model.value_or("")));
    applyModelCapabilities(printer);
    // The make alone may have been recognised, in which case the note asks the user to check the
    // model.
    if (found.modelMatched) return localised("Detected %@ %@ from USB.", *found.make, found.model.value_or(""));
    return localised("Detected %@ from USB — check the model is right.", *found.make);
}

bool savedDeviceMissing(const PrinterSettings& printer, const std::vector<USBAttached>& usb,
                        const std::vector<std::string>& bonjourURIs) {
    const std::string uri = str(printer.deviceURI());
    // A printer with no stored address has nothing to miss.
    if (uri.empty()) return false;
    switch (printer.connectionType()) {
    case PrinterSettings::ConnectionType::USB:
        return std::none_of(usb.begin(), usb.end(), [&](const USBAttached& a) { return a.uri == uri; });
    case PrinterSettings::ConnectionType::Bonjour:
        return std::find(bonjourURIs.begin(), bonjourURIs.end(), uri) == bonjourURIs.end();
    // Only USB and Bonjour have a list of found devices to compare with, so other connection types
    // are never reported missing.
    default:
        return false;
    }
}

QString savedDeviceLabel(const PrinterSettings& printer, bool available) {
    QString base;
    if (auto host = urlHost(printer.deviceURI()); host && !host->isEmpty()) base = *host;
    else if (!printer.model().isEmpty()) base = printer.model();
    else base = localised("Saved printer");
    if (available) return base;
    return localised("%@ (offline)", base.toStdString());
}

} // namespace brevanto::utility
