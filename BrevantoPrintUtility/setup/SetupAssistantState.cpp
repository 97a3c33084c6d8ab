/*
 * Holds the setup assistant's rules as free functions over a State and the Devices found so far,
 * with no drawing of its own. The connection choice decides which steps exist, and steps,
 * neighbour and canContinue govern moving between them. prepareStep fills in what a step needs
 * from earlier answers: the printer match, then a label size, then the page grid, then a name.
 * Each of these builds on the one before, so it belongs on entry to a step. Lengths are
 * millimetres as typed and in the page layout, but hundredths of a millimetre in a SizeChoice. At
 * the end buildPrinter turns the finished State into a PrinterSettings.
 */
#include "BrevantoPrintUtility/setup/SetupAssistantState.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "BrevantoLocalisation/Translator.h"
#include "BrevantoPrinting/catalogue/LanguageDefaults.h"
#include "BrevantoPrinting/catalogue/PrinterModel.h"
#include "BrevantoPrintUtility/model/EditionModels.h"
#include "BrevantoPrintUtility/model/LabelSize.h"
#include "BrevantoPrintUtility/model/LabelSizeText.h"
#include "BrevantoPrintUtility/model/PrinterSettings.h"

namespace brevanto::utility::SetupAssistant {

using localisation::Translator;
using printing::PrinterModel;

namespace {

const std::string middleDot = " \u00b7 ";

// The label size in millimetres, as the page layout works in them.
std::pair<double, double> chosenMillimetres(const State& state) {
    // SizeChoice counts hundredths of a millimetre, so a width of 10160 becomes 101.6 mm.
    const SizeChoice size = chosenSize(state);
    return {static_cast<double>(size.width) / 100.0, static_cast<double>(size.height) / 100.0};
}

void fitToChosenSize(State& state) {
    const auto [w, h] = chosenMillimetres(state);
    state.page.fitGrid(w, h);
}

// A page kind not yet chosen counts like fullPage: no refit, no extraction group, and a summary
// that says the label fills the page.
bool pageHasLabelsOnIt(const State& state) {
    return state.pageKind && *state.pageKind != PageKind::fullPage;
}

// Clears the result of an earlier visit first, then tries the chosen device and returns early on a
// match. A network address, a PDF choice, or a device no longer in the lists falls through to the
// manual pick at the end.
void matchPrinter(State& state, const Devices& devices) {
    state.matchNote.reset();
    state.chooseManually = false;
    state.matched = false;
    auto take = [&](const printing::DeviceMatch& match) {
        // Needs both a make and a model, and one this edition supports. A refused match returns
        // before anything is written, so the make and model from before are still there for the
        // code at the end to keep or clear.
        if (!match.make || !match.model || !model::Edition::supportsModel(*match.make, *match.model)) return false;
        state.make = *match.make;
        state.model = *match.model;
        state.matched = true;
        state.pickedByHand = false;
        return true;
    };
    if (state.choice && state.choice->isUSB()) {
        const auto id = std::get<Choice::USB>(state.choice->kind).registryEntryID;
        if (const auto* p = devices.usbPrinter(id)) {
            const auto match = PrinterModel::matchDevice(
                p->manufacturer ? std::optional<std::string_view>(*p->manufacturer) : std::nullopt,
                p->product ? std::optional<std::string_view>(*p->product) : std::nullopt, p->vendorID);
            if (take(match)) {
                // The make alone can be certain while the model is only a proposal; modelMatched
                // tells the two apart, and without it the note asks the user to check.
                state.matchNote = match.modelMatched
                                      ? Translator::tr("Detected %@ %@ from USB.", state.make, state.model)
                                      : Translator::tr("Detected %@ from USB — check the model is right.", state.make);
                return;
            }
        }
    } else if (state.choice && state.choice->isBonjour()) {
        if (const auto* p = devices.bonjourPrinter(std::get<Choice::Bonjour>(state.choice->kind).id)) {
            // A Bonjour printer is matched by its advertised name alone, without a manufacturer
            // and with 0 as vendor ID. That is weaker evidence than USB gives, so the note asks
            // for a check whatever modelMatched says.
            if (take(PrinterModel::matchDevice(std::nullopt, std::string_view(p->name), 0))) {
                state.matchNote =
                    Translator::tr("Detected %@ from its name — check the model is right.", state.make);
                return;
            }
        }
    }
    // Nothing matched: a make and model the assistant guessed (its start, or
    // the match of a device chosen before) would be taken for this printer's
    // by a user who only presses Continue. The user picks them; a pick made
    // on an earlier visit stays.
    if (!state.pickedByHand) {
        // The empty model also makes canContinue refuse the printer step until the user has picked
        // one.
        state.make.clear();
        state.model.clear();
    }
    state.chooseManually = true;
}

// A new printer's protocol for its make: a Zebra's print server, else the
// raw port that every other label printer's network interface takes.
PrinterSettings::NetworkType networkTypeForMake(const std::string& make) {
    return make == "Zebra" ? PrinterSettings::NetworkType::ZebraPrintServer : PrinterSettings::NetworkType::Socket;
}

// Keeps a size chosen earlier as long as the current make and model still offer it, and otherwise
// takes the first one offered. A custom size is kept for every model.
void prepareLabel(State& state) {
    // The PDF path has no printer step, so its make and model are set here. This has to come
    // before sizeChoices, which looks the sizes up by them.
    if (state.choice && state.choice->isPDF()) {
        state.make = "Brevanto";
        state.model = "PDF Printer";
    }
    const auto choices = sizeChoices(state.make, state.model);
    if (state.sizeID == customSizeID) return;
    if (!state.sizeID.empty() &&
        std::any_of(choices.begin(), choices.end(), [&](const SizeChoice& c) { return c.id == state.sizeID; }))
        return;
    state.sizeID = choices.empty() ? customSizeID : choices.front().id;
}

} // namespace

// The bounds are written out, so a step added to the enum needs them changed too. A number outside
// them gives nothing rather than a Step that the switches below don't handle.
std::optional<Step> stepFromRaw(int raw) {
    if (raw < 0 || raw > 4) return std::nullopt;
    return static_cast<Step>(raw);
}

StepFace face(Step step) {
    switch (step) {
    case Step::connect:
        return {"Connect", "cable.connector", "Which printer do you want to add?",
                "Connect the printer and turn it on. USB and network printers appear here automatically."};
    case Step::printer:
        return {"Printer", "printer.fill", "What kind of printer is it?",
                "We matched it where we could. Check it\u2019s right, or choose it yourself."};
    case Step::label:
        return {"Label", "tag.fill", "What size are your labels?",
                "You can add more sizes later in the printer's settings."};
    case Step::page:
        return {"Page", "square.grid.2x2.fill", "Is your label part of a larger page?",
                "Some programs print a whole sheet with the label somewhere on it. We can cut the labels out for "
                "you."};
    case Step::finish:
        return {"Finish", "checkmark.seal.fill", "Ready to create your printer",
                "The printer is created as a draft. Press Save in its settings to install it."};
    }
    return face(Step::connect);
}

// Only the printer step's text depends on the state. matched is set in matchPrinter, so
// prepareStep must have run for that step before its face is asked for.
StepFace face(const State& state) {
    if (state.step == Step::printer && !state.matched)
        return {"Printer", "printer.fill", "What kind of printer is it?",
                "We couldn\u2019t match this printer. Choose its make and model."};
    return face(state.step);
}

// The pointer refers into the usb list and holds only until that list changes. Null means the
// printer is not, or no longer, listed, which callers must expect since devices can be unplugged
// at any time.
const printing::USBPrinter* Devices::usbPrinter(std::uint64_t registryEntryID) const {
    for (const auto& p : usb)
        if (p.registryEntryID == registryEntryID) return &p;
    return nullptr;
}

const model::BonjourPrinter* Devices::bonjourPrinter(const std::string& id) const {
    for (const auto& p : bonjour)
        if (p.id == id) return &p;
    return nullptr;
}

// Recognises a printer that this computer itself shares, by either of two TXT record entries. With
// the ID "ab-12", a UUID of "AB-12" matches because case is ignored there, while rp must be
// exactly "ipp/print/ab-12".
bool isOwnSharedPrinter(const model::BonjourPrinter& printer, const std::vector<std::string>& ownPrinterIDs) {
    auto lower = [](std::string text) {
        for (char& c : text)
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        return text;
    };
    const auto uuid = printer.txtRecord.find("UUID");
    const auto queue = printer.txtRecord.find("rp");
    for (const std::string& id : ownPrinterIDs) {
        // An empty ID would equal an empty UUID entry or a bare "ipp/print/" queue and so claim
        // someone else's printer.
        if (id.empty()) continue;
        if (uuid != printer.txtRecord.end() && lower(uuid->second) == lower(id)) return true;
        if (queue != printer.txtRecord.end() && queue->second == "ipp/print/" + id) return true;
    }
    return false;
}

// Strips spaces and tabs at both ends only; line breaks and inner blanks stay. Text made of
// nothing but blanks gives an empty string, which is how the callers detect a missing entry.
std::string trimBlanks(const std::string& text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string::npos) return {};
    const auto last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}

std::vector<Step> steps(const std::optional<Choice>& choice) {
    if (choice && choice->isPDF()) return {Step::connect, Step::label, Step::page, Step::finish};
    return {Step::connect, Step::printer, Step::label, Step::page, Step::finish};
}

bool canContinue(const State& state) {
    switch (state.step) {
    case Step::connect:
        if (!state.choice) return false;
        if (state.choice->isNetwork()) return !trimBlanks(state.networkAddress).empty();
        return true;
    // The model alone is enough to test, since matchPrinter clears make and model together.
    case Step::printer: return !state.model.empty();
    case Step::label:
        // The custom lengths are in millimetres even when typed in inches. Exactly 5 is refused;
        // both sides must be longer.
        if (state.sizeID == customSizeID) return state.customWidth > 5 && state.customHeight > 5;
        return !state.sizeID.empty();
    case Step::page: return state.pageKind.has_value();
    case Step::finish: return true;
    }
    return false;
}

bool canCreate(const State& state) { return !trimBlanks(state.name).empty(); }

// Steps by position in the sequence for the current choice, not by enum value. For a PDF, +1 from
// connect gives label, as printer is not in the list; -1 from connect gives nothing.
std::optional<Step> neighbour(const State& state, int delta) {
    const auto sequence = steps(state.choice);
    const auto at = std::find(sequence.begin(), sequence.end(), state.step);
    // Happens when the current step does not belong to the choice, such as the printer step with a
    // PDF chosen.
    if (at == sequence.end()) return std::nullopt;
    const auto target = (at - sequence.begin()) + delta;
    if (target < 0 || target >= static_cast<std::ptrdiff_t>(sequence.size())) return std::nullopt;
    return sequence[static_cast<std::size_t>(target)];
}

// Prepares the state for the target step without moving to it; state.step is left to the caller.
void prepareStep(State& state, Step target, const Devices& devices) {
    switch (target) {
    case Step::connect: return;
    case Step::printer: matchPrinter(state, devices); return;
    case Step::label: prepareLabel(state); return;
    case Step::page:
        // The label size may have changed since the page step was last shown, so a grid of several
        // labels is fitted to it again.
        refitGridIfSeveral(state);
        return;
    case Step::finish:
        // A name already there stays, so one the user typed is not overwritten on a later visit to
        // this step.
        if (!state.name.empty()) return;
        state.name = state.choice && state.choice->isPDF() ? Translator::tr("PDF Printer")
                                                           : state.make + " " + state.model;
        return;
    }
}

void refitGridIfSeveral(State& state) {
    if (state.page.isSingle() || !pageHasLabelsOnIt(state)) return;
    fitToChosenSize(state);
}

// The first entry is what prepareLabel selects for a new printer, so the order matters. Each ID is
// the size's name, which lets a selection survive a change of model when both offer a size of that
// name.
std::vector<SizeChoice> sizeChoices(const std::string& make, const std::string& model) {
    const auto languages = PrinterModel::languagesFor(make, model);
    // The first language listed decides the sizes; without any, as for an unknown make or model,
    // ZPL stands in.
    const std::string language = languages.empty() ? std::string("ZPL") : languages.front();
    std::vector<SizeChoice> out;
    if (const auto builtIn = PrinterModel::standardLabelSizes(language)) {
        for (const auto& s : *builtIn) out.push_back({s.name, s.name, s.width, s.height});
        return out;
    }
    // Languages without standard sizes get the model's own default first, then the common sizes.
    const auto fallback = PrinterModel::defaultLabelSize(make, model);
    out.push_back({fallback.name, fallback.name, fallback.width, fallback.height});
    static const SizeChoice common[] = {
        {"2 \u00d7 1 in", "2 \u00d7 1 in", 5080, 2540},       {"3 \u00d7 2 in", "3 \u00d7 2 in", 7620, 5080},
        {"4 \u00d7 4 in", "4 \u00d7 4 in", 10160, 10160},     {"4 \u00d7 6 in", "4 \u00d7 6 in", 10160, 15240},
        {"100 \u00d7 50 mm", "100 \u00d7 50 mm", 10000, 5000}, {"100 \u00d7 150 mm", "100 \u00d7 150 mm", 10000, 15000},
    };
    // Duplicates are found by dimensions, not by name: if the default is 10160 by 15240, the
    // common 4 × 6 in entry is left out whatever the default is called.
    for (const auto& c : common)
        if (std::none_of(out.begin(), out.end(),
                         [&](const SizeChoice& s) { return s.width == c.width && s.height == c.height; }))
            out.push_back(c);
    return out;
}

std::int64_t customHundredths(double millimetres) {
    if (!std::isfinite(millimetres) || millimetres <= 0) return 0;
    // The limit is applied before the conversion, so a huge entry can't overflow the integer. 50.8
    // mm becomes 5080.
    return static_cast<std::int64_t>(std::round(std::min(millimetres, maximumCustomLength) * 100.0));
}

SizeChoice chosenSize(const State& state) {
    if (state.sizeID == customSizeID) {
        // Named in the unit it was typed in, after the size it stores.
        const std::int64_t w = customHundredths(state.customWidth), h = customHundredths(state.customHeight);
        const SizeUnit unit = state.customInches ? SizeUnit::inches : SizeUnit::millimetres;
        // Hundredths of a millimetre in one unit. A width of 50.8 mm is stored as 5080, and 5080 /
        // 2540 names it as 2 inches. Using the rounded value keeps the name in step with the size
        // that is stored.
        const double perUnit = state.customInches ? 2540.0 : 100.0;
        return {customSizeID,
                labelSizeName(static_cast<double>(w) / perUnit, static_cast<double>(h) / perUnit, unit), w, h};
    }
    for (auto& c : sizeChoices(state.make, state.model))
        if (c.id == state.sizeID) return c;
    // Reached when the ID is empty or not among this model's sizes, for instance before the label
    // step has been prepared. Callers therefore get a usable size in every state.
    return {"4x6", "4 \u00d7 6 in", 10160, 15240};
}

// Inches are rounded to three decimals for display, so 30 mm shows as 1.181. Millimetres pass
// through unrounded.
double shownLength(double millimetres, bool inches) {
    if (!inches) return millimetres;
    return std::round(millimetres / 25.4 * 1000.0) / 1000.0;
}

double storedLength(double typed, bool inches) {
    const double mm = inches ? typed * 25.4 : typed;
    // std::clamp would hand a NaN straight back, so values that aren't finite are settled first:
    // positive infinity becomes the maximum, NaN and negative infinity become 0.
    if (!std::isfinite(mm)) return mm > 0 ? maximumCustomLength : 0;
    return std::clamp(mm, 0.0, maximumCustomLength);
}

std::string millimetreText(std::int64_t width, std::int64_t height) {
    return labelSizeCaption(width, height);
}

std::string sizeOptionText(const SizeChoice& size) { return nameWithCaption(size.name, millimetreText(size.width, size.height)); }

std::vector<std::string> sizeOptions(const State& state) {
    std::vector<std::string> out;
    for (const auto& c : sizeChoices(state.make, state.model)) out.push_back(sizeOptionText(c));
    // The custom size comes last and only while it is selected, so that the list contains an entry
    // for the current selection.
    if (state.sizeID == customSizeID) out.push_back(sizeOptionText(chosenSize(state)));
    return out;
}

// Maps an option's text back to its size, so it must build the text just as sizeOptions does. The
// custom entry's text normally equals no listed size, and then the selection stays as it is.
void selectSizeOption(State& state, const std::string& text) {
    for (const auto& c : sizeChoices(state.make, state.model))
        if (sizeOptionText(c) == text) {
            state.sizeID = c.id;
            break;
        }
    refitGridIfSeveral(state);
}

void selectPageKind(State& state, PageKind kind) {
    // Choosing the same kind again must not refit the grid, which would discard the user's
    // adjustments to the layout.
    if (state.pageKind == kind) return;
    state.pageKind = kind;
    if (kind == PageKind::fullPage) return; // the layout stays as it was
    state.page.layout = kind == PageKind::single ? PageLayoutModel::Layout::single : PageLayoutModel::Layout::several;
    fitToChosenSize(state);
}

// The page size followed by columns × rows, so a grid two across and three down ends in "2×3".
std::string namePlaceholder(const State& state) {
    return state.page.pageSizeText() + " " + std::to_string(state.page.columns()) + "\u00d7" +
           std::to_string(state.page.rows());
}

bool applyPageAnalysis(State& state, const PDFPageAnalysis& analysis) {
    // An analysed page implies that the label sits on a larger one, so an open choice or fullPage
    // becomes single. A choice of several labels is respected.
    if (state.pageKind != PageKind::several) {
        state.pageKind = PageKind::single;
        state.page.layout = PageLayoutModel::Layout::single;
    }
    const auto [w, h] = chosenMillimetres(state);
    // The notes below read page.scale, which is why they are chosen only after the analysis has
    // been applied.
    const bool found = state.page.applyAnalysis(analysis, w, h);
    if (!found)
        state.pageDropNote = Translator::tr("The label area couldn\u2019t be found automatically. Drag the label into place.");
    else if (state.page.scale == 100)
        state.pageDropNote = Translator::tr("Found the label on the page. Drag it to adjust.");
    else
        state.pageDropNote = Translator::tr("Found the label on the page and scaled it to %lld%%. Drag it to adjust.",
                                            static_cast<std::int64_t>(state.page.scale));
    return found;
}

std::string printerSummary(const State& state) {
    if (state.choice && state.choice->isPDF()) return "PDF";
    return state.make + " " + state.model;
}

std::string connectionSummary(const State& state, const Devices& devices) {
    if (!state.choice) return {};
    return std::visit(
        [&](const auto& c) -> std::string {
            using C = std::decay_t<decltype(c)>;
            if constexpr (std::is_same_v<C, Choice::USB>) {
                const auto* p = devices.usbPrinter(c.registryEntryID);
                // A printer unplugged in the meantime, or one without a product name, leaves just
                // "USB" and the dot.
                return "USB" + middleDot + (p && p->product ? *p->product : std::string());
            } else if constexpr (std::is_same_v<C, Choice::Bonjour>) {
                const auto* p = devices.bonjourPrinter(c.id);
                return "Bonjour" + middleDot + (p ? p->name : std::string());
            } else if constexpr (std::is_same_v<C, Choice::Network>) {
                return Translator::tr("Network") + middleDot + state.networkAddress;
            } else {
                return "PDF";
            }
        },
        state.choice->kind);
}

std::string pageSummary(const State& state) {
    if (pageHasLabelsOnIt(state)) return state.page.summary();
    return Translator::tr("Label fills the whole page");
}

std::optional<model::ExtractionGroupConfig> pageExtractionGroup(const State& state) {
    if (!pageHasLabelsOnIt(state)) return std::nullopt;
    const SizeChoice size = chosenSize(state);
    const std::string name = trimBlanks(state.extractionName);
    // A name that is empty or all blanks is passed as no name at all, not as an empty one.
    return state.page.makeExtractionGroup(size.width, size.height,
                                          name.empty() ? std::nullopt : std::optional<std::string>(name));
}

bool offersTestLabel(const State& state) {
    return state.choice && (state.choice->isUSB() || state.choice->isBonjour() || state.choice->isNetwork());
}

// Creates the printer with its initial values and then overwrites what the assistant knows. Where
// the catalogue has no entry for the make and model, the initial value stays. The order counts:
// the connection type is read back for the location, and the language for density and speed.
PrinterSettings* buildPrinter(const State& state, const Devices& devices) {
    const std::string name = state.name.empty() ? state.make + " " + state.model : state.name;
    PrinterSettings* printer = PrinterSettings::initNewPrinter(QString::fromStdString(name));
    using Type = PrinterSettings::ConnectionType;
    if (state.choice) {
        std::visit(
            [&](const auto& c) {
                using C = std::decay_t<decltype(c)>;
                if constexpr (std::is_same_v<C, Choice::USB>) {
                    printer->setConnectionType(Type::USB);
                    // The URI lookups are optional callbacks; if one is not set, the device URI is
                    // left empty rather than calling an empty function, which would throw.
                    printer->setDeviceURI(
                        QString::fromStdString(devices.usbURI ? devices.usbURI(c.registryEntryID) : std::string()));
                } else if constexpr (std::is_same_v<C, Choice::Bonjour>) {
                    printer->setConnectionType(Type::Bonjour);
                    printer->setDeviceURI(
                        QString::fromStdString(devices.bonjourURI ? devices.bonjourURI(c.id) : std::string()));
                } else if constexpr (std::is_same_v<C, Choice::Network>) {
                    printer->setConnectionType(Type::Network);
                    printer->setDeviceURI(QString::fromStdString(trimBlanks(state.networkAddress)));
                } else {
                    printer->setConnectionType(Type::PDF);
                    printer->setDeviceURI(QStringLiteral("PDF"));
                    printer->setIconSymbol(QStringLiteral("doc.badge.gearshape.fill"));
                }
            },
            state.choice->kind);
    }
    printer->setMake(QString::fromStdString(state.make));
    printer->setModel(QString::fromStdString(state.model));
    printer->setNetworkType(networkTypeForMake(state.make));
    // This computer's name tells where a printer attached to it stands; a
    // printer on the network stands elsewhere, which the user knows.
    if (printer->connectionType() == Type::Network || printer->connectionType() == Type::Bonjour)
        printer->setLocation(QString());
    const auto resolutions = PrinterModel::resolutionsFor(state.make, state.model);
    // The first resolution listed is taken as the model's default, as is the first language below.
    if (!resolutions.empty()) printer->setResolution(IntegerList{resolutions.front()[0], resolutions.front()[1]});
    const auto languages = PrinterModel::languagesFor(state.make, state.model);
    if (!languages.empty()) printer->setLanguage(QString::fromStdString(languages.front()));
    // Reads the language back from the printer instead of the catalogue, so density and speed also
    // suit the initial language when the catalogue lists none.
    const auto& defaults = printing::LanguageDefaults::defaults(printer->language().toStdString());
    printer->setDensity(defaults.density);
    printer->setSpeed(defaults.speed);
    // The head is set only for models with more than one; others keep the initial value.
    if (const PrinterModel* row = PrinterModel::find(state.make, state.model); row && row->heads > 1)
        printer->setHead(PrinterSettings::PrintHead::Left);
    // The chosen label replaces the first size a new printer already has instead of adding another
    // beside it.
    if (!printer->sizes().isEmpty()) {
        const SizeChoice size = chosenSize(state);
        LabelSize* first = printer->sizes().front();
        first->setName(QString::fromStdString(size.name));
        first->setWidth(size.width);
        first->setHeight(size.height);
    }
    if (auto group = pageExtractionGroup(state)) printer->setExtractionGroups({*group});
    return printer;
}

} // namespace brevanto::utility::SetupAssistant
