#pragma once
// The setup assistant's working state and its rules, without widgets: which
// steps exist for the chosen connection, when Continue may be pressed, what
// moving forward into a step prepares (the model match, the label size, the
// grid fit, the default name), the label sizes on offer, the summary texts,
// and the new printer built from it all. Everything here is a plain value
// or a pure function of one; the controller owns the value while the sheet
// is shown and the discovery lists it is read against.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "BrevantoPrinting/transport/USBPrinterTransport.h"
#include "BrevantoPrintUtility/pagelayout/PageLayoutModel.h"
#include "shared-model/BonjourPrinter.h"
#include "shared-model/ExtractionGroupConfig.h"

namespace brevanto::utility {

class PrinterSettings;

namespace SetupAssistant {

enum class Step { connect = 0, printer = 1, label = 2, page = 3, finish = 4 };
// A step from its number; none outside 0…4.
std::optional<Step> stepFromRaw(int raw);

struct StepFace {
    const char* progressLabel;
    const char* symbol;
    const char* title;
    const char* subtitle;
};
// The untranslated keys of a step's progress row and header.
StepFace face(Step step);

// How the new printer is reached.
struct Choice {
    struct USB {
        std::uint64_t registryEntryID = 0;
        friend bool operator==(const USB&, const USB&) = default;
    };
    struct Bonjour {
        std::string id;
        friend bool operator==(const Bonjour&, const Bonjour&) = default;
    };
    struct Network {
        friend bool operator==(const Network&, const Network&) = default;
    };
    struct PDF {
        friend bool operator==(const PDF&, const PDF&) = default;
    };
    std::variant<USB, Bonjour, Network, PDF> kind;

    static Choice usb(std::uint64_t registryEntryID) { return {USB{registryEntryID}}; }
    static Choice bonjour(std::string id) { return {Bonjour{std::move(id)}}; }
    static Choice network() { return {Network{}}; }
    static Choice pdf() { return {PDF{}}; }
    bool isUSB() const { return std::holds_alternative<USB>(kind); }
    bool isBonjour() const { return std::holds_alternative<Bonjour>(kind); }
    bool isNetwork() const { return std::holds_alternative<Network>(kind); }
    bool isPDF() const { return std::holds_alternative<PDF>(kind); }
    friend bool operator==(const Choice&, const Choice&) = default;
};

enum class PageKind { fullPage, single, several };

// One label size on offer; lengths in hundredths of a millimetre.
struct SizeChoice {
    std::string id;
    std::string name;
    std::int64_t width = 0;
    std::int64_t height = 0;
    friend bool operator==(const SizeChoice&, const SizeChoice&) = default;
};

inline const std::string customSizeID = "custom";

struct State {
    Step step = Step::connect;
    bool movingForward = true;
    std::optional<Choice> choice;
    std::string networkAddress;
    std::string make = "Epson";
    std::string model;
    std::optional<std::string> matchNote; // translated when set
    bool chooseManually = false;
    // Whether the printer step matched the device to a make (and model): a
    // typed address and an unknown device are not, and the step says so.
    bool matched = false;
    // Whether make and model are the user's own pick in the step's pop-ups
    // (not a match's, nor the start's): only those survive entering the
    // step for a device nothing matched.
    bool pickedByHand = false;
    std::string sizeID;
    double customWidth = 100.0; // mm
    double customHeight = 150.0;
    bool customInches = false;
    std::optional<PageKind> pageKind;
    std::string extractionName;
    PageLayoutModel page;
    std::optional<std::string> pageDropNote; // translated when set
    bool dropTargeted = false;
    std::string name;
    std::optional<std::string> testStatus; // translated when set
};

// What the discovery objects know now: their lists and their device URIs.
struct Devices {
    std::vector<printing::USBPrinter> usb;
    std::vector<model::BonjourPrinter> bonjour;
    std::function<std::string(std::uint64_t registryEntryID)> usbURI;
    std::function<std::string(const std::string& id)> bonjourURI;

    const printing::USBPrinter* usbPrinter(std::uint64_t registryEntryID) const;
    const model::BonjourPrinter* bonjourPrinter(const std::string& id) const;
};

// Whether a Bonjour printer is one this server shares itself, by the printer
// ids of its printers.json (the server announces a printer's id as its TXT
// "UUID", in lower case, and its queue as "rp" ipp/print/<id>). Added, such a
// printer would print to itself.
bool isOwnSharedPrinter(const model::BonjourPrinter& printer, const std::vector<std::string>& ownPrinterIDs);

// The face as the step stands: the printer step of a device nothing matched
// says so rather than "We matched it where we could".
StepFace face(const State& state);

// Text with blanks and tabs (not line breaks) removed at both ends.
std::string trimBlanks(const std::string& text);

std::vector<Step> steps(const std::optional<Choice>& choice);
bool canContinue(const State& state);
// Create Printer: a name that is not blank.
bool canCreate(const State& state);
// The step `delta` away in the sequence; none past either end.
std::optional<Step> neighbour(const State& state, int delta);

// The entry preparation of the step moved forward into.
void prepareStep(State& state, Step target, const Devices& devices);

// The model's own sizes: the maker's built-in list for DYMO and Brother
// languages, else its default size followed by the common sizes it lacks.
std::vector<SizeChoice> sizeChoices(const std::string& make, const std::string& model);
SizeChoice chosenSize(const State& state);
// The largest custom length the fields take, in millimetres (10 m): far
// beyond any label roll, and small enough that no later sum overflows.
inline constexpr double maximumCustomLength = 10'000;
// A custom length in hundredths of a millimetre, rounded half away from
// zero; 0 for what is not a positive number, the maximum above it.
std::int64_t customHundredths(double millimetres);

// The millimetres a custom length field shows, and what a typed value stores.
double shownLength(double millimetres, bool inches);
double storedLength(double typed, bool inches);

// "4 × 6 in · 101.6 × 152.4 mm"
std::string sizeOptionText(const SizeChoice& size);
std::vector<std::string> sizeOptions(const State& state);
// The picked option's size becomes the chosen one (the grid refitted where
// the page step would).
void selectSizeOption(State& state, const std::string& text);
// The caption of a size: "101.6 × 152.4 mm", "62 × 29 mm".
std::string millimetreText(std::int64_t width, std::int64_t height);

// The page step's operations.
void selectPageKind(State& state, PageKind kind);
std::string namePlaceholder(const State& state);
// Applies a finished analysis and writes the note; true when a label was found.
bool applyPageAnalysis(State& state, const PDFPageAnalysis& analysis);
void refitGridIfSeveral(State& state);

// The finish step's summary values.
std::string printerSummary(const State& state);
std::string connectionSummary(const State& state, const Devices& devices);
std::string pageSummary(const State& state);
std::optional<model::ExtractionGroupConfig> pageExtractionGroup(const State& state);
// Test labels are offered for devices the app can reach itself.
bool offersTestLabel(const State& state);

// A new printer in no context, never stored.
PrinterSettings* buildPrinter(const State& state, const Devices& devices);

} // namespace SetupAssistant
} // namespace brevanto::utility
