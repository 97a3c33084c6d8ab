/*
 * Moves a printer's settings between three forms: a live PrinterSettings, a PrinterPreset and JSON
 * text. fromPrinter() copies values as they are, and apply() fits them to the target, since ranges
 * and hardware differ from printer to printer. Encoding runs from encodePresets() to
 * encodePreset(), decoding from decodePresets() through decodePreset() to decodeSize(). Both sides
 * spell the key names by hand, so a key renamed on one side must be renamed on the other, or
 * stored lists no longer decode.
 */
#include "BrevantoPrintUtility/printerpage/PrinterPreset.h"

#include <QUuid>

#include <algorithm>
#include <string>

#include "BrevantoPrinting/catalogue/LanguageDefaults.h"
#include "BrevantoPrinting/catalogue/PrinterModel.h"
#include "BrevantoPrintUtility/model/PrinterSettings.h"
#include "platform/json/Json.h"

namespace brevanto::utility {

namespace {

using Json = json::Json;
using Ordered = nlohmann::ordered_json;

std::string utf8(const QString& s) { return s.toStdString(); }
QString qstr(const std::string& s) { return QString::fromStdString(s); }

// Every key is required with its own JSON type; one that is not makes the
// whole value unreadable.
struct StrictReader {
    // A reference, so the value must outlive the reader; the decoders below keep theirs within one
    // call.
    const Json& object;
    // Starts true and is only ever cleared, so one check after a run of reads covers all of them.
    bool ok = true;

    // Gives null both for a value that is not an object and for a missing key, so the typed
    // readers test just the pointer.
    const Json* at(const char* key) {
        const Json* v = object.is_object() ? json::member(object, key) : nullptr;
        if (!v) ok = false;
        return v;
    }
    // The empty string returned on failure looks the same as a stored empty string; only ok tells
    // them apart.
    QString text(const char* key) {
        const Json* v = at(key);
        std::optional<std::string> s = v ? json::asString(*v) : std::nullopt;
        if (!s) ok = false;
        return s ? qstr(*s) : QString();
    }
    // A stored 0 and a failed read both return 0, but the failed read also clears ok.
    qint64 integer(const char* key) {
        const Json* v = at(key);
        std::optional<std::int64_t> n = v ? json::asInt(*v) : std::nullopt;
        if (!n) ok = false;
        return n.value_or(0);
    }
    bool flag(const char* key) {
        const Json* v = at(key);
        std::optional<bool> b = v ? json::asBool(*v) : std::nullopt;
        if (!b) ok = false;
        return b.value_or(false);
    }
};

std::optional<PrinterPreset::Size> decodeSize(const Json& v) {
    StrictReader r{v};
    PrinterPreset::Size s;
    s.name = r.text("name");
    s.width = r.integer("width");
    s.height = r.integer("height");
    if (!r.ok) return std::nullopt;
    return s;
}

// Checks presence and type only. Numbers such as density and speed are kept as stored, because
// their limits depend on the printer and apply() clamps them there.
std::optional<PrinterPreset> decodePreset(const Json& v) {
    StrictReader r{v};
    PrinterPreset p;
    p.id = r.text("id");
    p.name = r.text("name");
    p.density = r.integer("density");
    p.speed = r.integer("speed");
    p.orientation = r.text("orientation");
    p.ditherType = r.text("ditherType");
    p.ditherParam = r.integer("ditherParam");
    p.barcodeAutoThreshold = r.flag("barcodeAutoThreshold");
    p.barcodeThreshold = r.integer("barcodeThreshold");
    p.offsetX = r.integer("offsetX");
    p.offsetY = r.integer("offsetY");
    p.edgeSensing = r.text("edgeSensing");
    p.operationMode = r.text("operationMode");
    p.cutterMode = r.text("cutterMode");
    p.cutterInterval = r.integer("cutterInterval");
    p.feedDistance = r.integer("feedDistance");
    p.backfeedMode = r.text("backfeedMode");
    p.pauseBetweenLabels = r.flag("pauseBetweenLabels");
    p.mirror = r.flag("mirror");
    p.invert = r.flag("invert");
    const Json* sizes = r.at("sizes");
    // Must come before sizes is dereferenced: a missing "sizes" key gives a null pointer and
    // clears ok, so getting past this line means the pointer is valid.
    if (!r.ok) return std::nullopt;
    auto decoded = json::decodeArray<PrinterPreset::Size>(*sizes, decodeSize);
    if (!decoded) return std::nullopt;
    p.sizes = std::move(*decoded);
    return p;
}

// ordered_json keeps keys in insertion order, where the default nlohmann object would sort them,
// so the order written here is the order in the stored text.
Ordered encodePreset(const PrinterPreset& p) {
    Ordered sizes = Ordered::array();
    for (const PrinterPreset::Size& s : p.sizes)
        sizes.push_back(Ordered{{"name", utf8(s.name)}, {"width", s.width}, {"height", s.height}});
    // nlohmann reads a braced list as an object only when each element is a pair that starts with
    // a string, so the key must stay first in each entry.
    return Ordered{
        {"id", utf8(p.id)},
        {"name", utf8(p.name)},
        {"density", p.density},
        {"speed", p.speed},
        {"orientation", utf8(p.orientation)},
        {"ditherType", utf8(p.ditherType)},
        {"ditherParam", p.ditherParam},
        {"barcodeAutoThreshold", p.barcodeAutoThreshold},
        {"barcodeThreshold", p.barcodeThreshold},
        {"offsetX", p.offsetX},
        {"offsetY", p.offsetY},
        {"edgeSensing", utf8(p.edgeSensing)},
        {"operationMode", utf8(p.operationMode)},
        {"cutterMode", utf8(p.cutterMode)},
        {"cutterInterval", p.cutterInterval},
        {"feedDistance", p.feedDistance},
        {"backfeedMode", utf8(p.backfeedMode)},
        {"pauseBetweenLabels", p.pauseBetweenLabels},
        {"mirror", p.mirror},
        {"invert", p.invert},
        {"sizes", std::move(sizes)},
    };
}

// A tab is a control character in Unicode, not a space separator, so it needs its own test. The
// category covers the ordinary space and also others such as the no-break space, but not a line
// feed.
bool isHorizontalSpace(QChar c) { return c == u'\t' || c.category() == QChar::Separator_Space; }

} // namespace

PrinterPreset PrinterPreset::fromPrinter(const QString& name, const PrinterSettings& printer) {
    PrinterPreset p;
    // QUuid writes lower-case digits, hence toUpper(). The id is new on each call, so two presets
    // taken from one unchanged printer still compare unequal.
    p.id = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    p.name = name;
    p.density = printer.density();
    p.speed = printer.speed();
    // Any orientation other than Flipped is saved as "Normal". apply() reads these words back
    // through fromRawValue(), so they must stay equal to the enum's raw values.
    p.orientation = printer.orientation() == PrinterSettings::PrintOrientation::Flipped ? QStringLiteral("Flipped")
                                                                                         : QStringLiteral("Normal");
    p.ditherType = rawValue(printer.ditherType());
    p.ditherParam = printer.ditherParam();
    p.barcodeAutoThreshold = printer.barcodeAutoThreshold();
    p.barcodeThreshold = printer.barcodeThreshold();
    p.offsetX = printer.offsetX();
    p.offsetY = printer.offsetY();
    p.edgeSensing = printer.edgeSensing();
    p.operationMode = printer.operationMode();
    p.cutterMode = printer.cutterMode();
    p.cutterInterval = printer.cutterInterval();
    p.feedDistance = printer.feedDistance();
    p.backfeedMode = printer.backfeedMode();
    p.pauseBetweenLabels = printer.pauseBetweenLabels();
    p.mirror = printer.mirror();
    p.invert = printer.invert();
    // Copies the name and measurements rather than the pointers, so the preset does not depend on
    // the printer's LabelSize objects.
    for (const LabelSize* s : printer.sizes()) p.sizes.push_back({s->name(), s->width(), s->height()});
    return p;
}

void PrinterPreset::apply(PrinterSettings& printer) const {
    // The limits belong to the target printer's language, not to the printer the preset came from.
    // With a range of 0 to 15, a density of 25 becomes 15. std::clamp would be undefined for a
    // minimum above the maximum, hence the min and max pair below.
    const printing::LanguageDefaults& d = printing::LanguageDefaults::defaults(utf8(printer.language()));
    // Raised to the minimum, then lowered to the maximum: a range whose
    // minimum lies above its maximum ends at the maximum.
    printer.setDensity(std::min<qint64>(std::max<qint64>(density, d.densityMin), d.densityMax));
    printer.setSpeed(std::min<qint64>(std::max<qint64>(speed, d.speedMin), d.speedMax));
    if (auto o = fromRawValue<PrinterSettings::PrintOrientation>(QStringView(orientation))) printer.setOrientation(*o);
    if (auto t = fromRawValue<PrinterSettings::Dithering>(QStringView(ditherType))) printer.setDitherType(*t);
    // Clamped before the cast because quint8 wraps: 300 would become 44 instead of 255.
    printer.setDitherParam(quint8(std::clamp<qint64>(ditherParam, 0, 255)));
    printer.setBarcodeAutoThreshold(barcodeAutoThreshold);
    printer.setBarcodeThreshold(barcodeThreshold);
    printer.setOffsetX(offsetX);
    printer.setOffsetY(offsetY);
    printer.setEdgeSensing(edgeSensing);

    const printing::PrinterModel* model = printing::PrinterModel::find(utf8(printer.make()), utf8(printer.model()));
    // Takes a pointer to one of the model's bool members. A model the catalogue does not find
    // counts as having none of the hardware.
    auto has = [&](bool printing::PrinterModel::*hardware) { return model && model->*hardware; };
    // Works on a copy, so the preset keeps its own mode for a printer that does have the hardware.
    // Only the four modes tested here can change; other text is passed on as it is.
    QString mode = operationMode;
    if ((mode == u"PeelOff" && !has(&printing::PrinterModel::peeler)) ||
        (mode == u"Rewind" && !has(&printing::PrinterModel::rewinder)) ||
        (mode == u"Cutter" && !has(&printing::PrinterModel::cutter)) ||
        (mode == u"Applicator" && !has(&printing::PrinterModel::applicator)))
        mode = QStringLiteral("Tear");
    printer.setOperationMode(mode);

    printer.setCutterMode(cutterMode);
    printer.setCutterInterval(cutterInterval);
    printer.setFeedDistance(feedDistance);
    printer.setBackfeedMode(backfeedMode);
    printer.setPauseBetweenLabels(pauseBetweenLabels);
    printer.setMirror(mirror);
    printer.setInvert(invert);

    if (sizes.empty()) return;
    // Clears the printer's old sizes, then sets a list one longer on each round, read back from
    // the printer each time. Three sizes make four setSizes() calls, with 0, 1, 2 and 3 entries,
    // so an observer sees the partial lists too.
    printer.setSizes({});
    for (const Size& s : sizes) {
        QList<LabelSize*> list = printer.sizes();
        list.append(new LabelSize(s.name, s.width, s.height));
        printer.setSizes(list);
    }
}

std::optional<QByteArray> encodePresets(const std::vector<PrinterPreset>& presets) {
    // Created as an array explicitly, so that no presets encode as "[]"; a default value would be
    // written as "null".
    Ordered list = Ordered::array();
    for (const PrinterPreset& p : presets) list.push_back(encodePreset(p));
    // dump() throws when a string is not valid UTF-8; the caller gets none instead of an
    // exception.
    try {
        const std::string text = list.dump();
        // QByteArray copies the bytes, so the result outlives the local text.
        return QByteArray(text.data(), qsizetype(text.size()));
    } catch (const nlohmann::json::exception&) {
        return std::nullopt;
    }
}

std::optional<std::vector<PrinterPreset>> decodePresets(const QByteArray& data) {
    std::optional<Json> parsed = json::parse(std::string_view(data.constData(), std::size_t(data.size())));
    if (!parsed) return std::nullopt;
    return json::decodeArray<PrinterPreset>(*parsed, decodePreset);
}

// For two spaces, "My Preset" and a tab, the size is 12, from stops at 2 and to at 11, so mid(2,
// 9) is returned. When the name is all blanks, from reaches to and the result is empty.
QString trimmedPresetName(const QString& name) {
    qsizetype from = 0;
    qsizetype to = name.size();
    while (from < to && isHorizontalSpace(name[from])) ++from;
    while (to > from && isHorizontalSpace(name[to - 1])) --to;
    return name.mid(from, to - from);
}

} // namespace brevanto::utility
