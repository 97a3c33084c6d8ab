// The assistant's rules over its plain state: the step sequences and
// Continue's rule per step, the entry preparations (model match, label
// size, grid fit, default name), the size lists of 4-inch, 3-inch, DYMO and
// Brother printers, custom sizes and their bounds, the page step's
// operations, the summary texts and the printer built from it all.
#include <gtest/gtest.h>

#include <memory>

#include "BrevantoPrintUtility/model/LabelSize.h"
#include "BrevantoPrintUtility/model/PrinterSettings.h"
#include "BrevantoPrintUtility/setup/SetupAssistantState.h"

using namespace brevanto;
using namespace brevanto::utility;
using namespace brevanto::utility::SetupAssistant;

namespace {

// A nullopt string stands for a device that reports no manufacturer or product, which the matching
// has to cope with. The strings come by value and are moved into the printer.
printing::USBPrinter usbPrinter(std::uint64_t id, std::optional<std::string> manufacturer,
                                std::optional<std::string> product, std::uint16_t vendor) {
    printing::USBPrinter p;
    p.registryEntryID = id;
    p.manufacturer = std::move(manufacturer);
    p.product = std::move(product);
    p.vendorID = vendor;
    return p;
}

model::BonjourPrinter bonjourPrinter(std::string id, std::string name) {
    model::BonjourPrinter p;
    p.id = std::move(id);
    p.name = std::move(name);
    return p;
}

// One device for each outcome the tests need. USB 7 is matched exactly, 8 gives its make by vendor
// id alone, 9 is unknown, 10 is recognised but not driven, and 11 reports nothing at all. Tests
// use id 99, absent from this list, for a printer unplugged after it was chosen.
Devices someDevices() {
    Devices d;
    d.usb = {usbPrinter(7, "EPSON", "CW-C6000Ae", 0x04b8), usbPrinter(8, std::nullopt, "ColorWorks", 0x04b8),
             usbPrinter(9, "Acme", "Widget", 0x1234), usbPrinter(10, "Zebra Technologies", "ZT610", 0x0a5f),
             usbPrinter(11, std::nullopt, std::nullopt, 0)};
    d.bonjour = {bonjourPrinter("B1", "EPSON CW-C6000Ae"), bonjourPrinter("B2", "Office Printer")};
    // Just id 7 has a URI here, and B1 in the Bonjour lookup below. For other ids the empty answer
    // plays a device that can no longer be found.
    d.usbURI = [](std::uint64_t id) { return id == 7 ? std::string("usb://CW-C6000Ae?serial=S7&location=5") : ""; };
    d.bonjourURI = [](const std::string& id) { return id == "B1" ? "bonjour://EPSON CW-C6000Ae?uuid=B1" : ""; };
    return d;
}

// Reduces a size list to its names in order. Order matters in these comparisons, because the first
// size is the one preselected on the label step.
std::vector<std::string> names(const std::vector<SizeChoice>& sizes) {
    std::vector<std::string> out;
    for (const auto& s : sizes) out.push_back(s.name);
    return out;
}

// buildPrinter returns a raw pointer that the caller owns, so it is wrapped at once and freed even
// when an expectation fails. Without a second argument the printer is built against a fresh
// someDevices().
std::unique_ptr<PrinterSettings> build(const State& s, const Devices& d = someDevices()) {
    return std::unique_ptr<PrinterSettings>(buildPrinter(s, d));
}

} // namespace

TEST(SetupAssistantState, StepsAndTheirFaces) {
    EXPECT_EQ(steps(std::nullopt),
              (std::vector<Step>{Step::connect, Step::printer, Step::label, Step::page, Step::finish}));
    // Id 1 is not among the devices of this file: the sequence depends on the kind of the choice,
    // not on whether the device exists.
    EXPECT_EQ(steps(Choice::usb(1)), steps(std::nullopt));
    EXPECT_EQ(steps(Choice::bonjour("x")), steps(std::nullopt));
    EXPECT_EQ(steps(Choice::network()), steps(std::nullopt));
    // A PDF has no make or model to ask for, so the printer step drops out and four steps remain.
    EXPECT_EQ(steps(Choice::pdf()), (std::vector<Step>{Step::connect, Step::label, Step::page, Step::finish}));
    EXPECT_EQ(stepFromRaw(0), Step::connect);
    EXPECT_EQ(stepFromRaw(4), Step::finish);
    // A raw number outside 0 to 4 gives an empty optional rather than the nearest step, so a
    // caller has to test the result before using it.
    EXPECT_FALSE(stepFromRaw(-1));
    EXPECT_FALSE(stepFromRaw(5));
    EXPECT_STREQ(face(Step::printer).subtitle,
                 "We matched it where we could. Check it\u2019s right, or choose it yourself.");
    EXPECT_STREQ(face(Step::label).subtitle, "You can add more sizes later in the printer's settings.");
    EXPECT_TRUE(Choice::usb(3) == Choice::usb(3));
    EXPECT_FALSE(Choice::usb(3) == Choice::usb(4));
    // Bonjour ids are compared exactly, upper and lower case included.
    EXPECT_FALSE(Choice::bonjour("a") == Choice::bonjour("A"));
    EXPECT_FALSE(Choice::network() == Choice::pdf());
}

TEST(SetupAssistantState, NeighboursStayInTheSequence) {
    State s;
    // A fresh state stands on connect, the first step, so there is nothing before it.
    EXPECT_FALSE(neighbour(s, -1));
    EXPECT_EQ(neighbour(s, 1), Step::printer);
    s.choice = Choice::pdf();
    // Neighbours are looked up in the sequence of the current choice, not by adding to the step's
    // number: with a PDF the step after connect is label, and back from label is connect again.
    EXPECT_EQ(neighbour(s, 1), Step::label);
    s.step = Step::label;
    EXPECT_EQ(neighbour(s, -1), Step::connect);
    s.step = Step::finish;
    EXPECT_FALSE(neighbour(s, 1));
}

TEST(SetupAssistantState, ContinueRulePerStep) {
    struct Case {
        const char* what;
        std::function<void(State&)> set;
        bool enabled;
    };
    // The table holds the limits of each step's rule. An address counts as empty when it holds
    // just spaces and tabs, while a line break counts as content. Both custom sides must be more
    // than 5 mm, so 5 is refused and 5.01 passes. Custom values are held in millimetres even when
    // inches are shown, so a width of 5 is refused there too. With a listed size the custom values
    // are ignored, as the width of 1 shows.
    const Case cases[] = {
        {"connect, no choice", [](State&) {}, false},
        {"connect, usb", [](State& s) { s.choice = Choice::usb(1); }, true},
        {"connect, bonjour", [](State& s) { s.choice = Choice::bonjour("x"); }, true},
        {"connect, pdf", [](State& s) { s.choice = Choice::pdf(); }, true},
        {"connect, network empty", [](State& s) { s.choice = Choice::network(); }, false},
        {"connect, network blanks and tabs", [](State& s) { s.choice = Choice::network(); s.networkAddress = " \t "; }, false},
        {"connect, network line break", [](State& s) { s.choice = Choice::network(); s.networkAddress = "\n"; }, true},
        {"connect, network address", [](State& s) { s.choice = Choice::network(); s.networkAddress = " 10.0.0.5 "; }, true},
        {"printer, no model", [](State& s) { s.step = Step::printer; }, false},
        {"printer, model", [](State& s) { s.step = Step::printer; s.model = "CW-C4000e"; }, true},
        {"label, nothing", [](State& s) { s.step = Step::label; }, false},
        {"label, listed", [](State& s) { s.step = Step::label; s.sizeID = "4 \u00d7 6 in"; s.customWidth = 1; }, true},
        {"label, custom 5 x 100", [](State& s) { s.step = Step::label; s.sizeID = "custom"; s.customWidth = 5; s.customHeight = 100; }, false},
        {"label, custom 5.01 x 100", [](State& s) { s.step = Step::label; s.sizeID = "custom"; s.customWidth = 5.01; s.customHeight = 100; }, true},
        {"label, custom 5.1 x 6", [](State& s) { s.step = Step::label; s.sizeID = "custom"; s.customWidth = 5.1; s.customHeight = 6; }, true},
        {"label, custom in inches", [](State& s) { s.step = Step::label; s.sizeID = "custom"; s.customInches = true; s.customWidth = 5; s.customHeight = 6; }, false},
        {"page, none", [](State& s) { s.step = Step::page; }, false},
        {"page, full page", [](State& s) { s.step = Step::page; s.pageKind = PageKind::fullPage; }, true},
        {"page, several", [](State& s) { s.step = Step::page; s.pageKind = PageKind::several; }, true},
        {"finish", [](State& s) { s.step = Step::finish; }, true},
    };
    for (const auto& c : cases) {
        // A new state for each row keeps one case's step or choice from carrying over into the
        // next.
        State s;
        c.set(s);
        EXPECT_EQ(canContinue(s), c.enabled) << c.what;
    }
    State s;
    // Creating depends on the name alone: this state still stands on connect with nothing chosen,
    // and a name that is more than blanks is enough.
    EXPECT_FALSE(canCreate(s));
    s.name = "  \t";
    EXPECT_FALSE(canCreate(s));
    s.name = " Shop ";
    EXPECT_TRUE(canCreate(s));
}

TEST(SetupAssistantState, PrinterPreparationMatchesTheDevice) {
    const Devices d = someDevices();
    {
        State s;
        s.choice = Choice::usb(7);
        // The step argument selects the preparation; s.step is not moved by it. Cases that go on
        // to ask canContinue set s.step themselves, because that rule reads the state.
        prepareStep(s, Step::printer, d);
        // The device says "EPSON"; the state gets the catalogue's spelling, which the later
        // lookups by make and model use.
        EXPECT_EQ(s.make, "Epson");
        EXPECT_EQ(s.model, "CW-C6000Ae");
        EXPECT_EQ(s.matchNote, "Detected Epson CW-C6000Ae from USB.");
        EXPECT_FALSE(s.chooseManually);
    }
    {
        State s;
        s.choice = Choice::usb(8); // the make by its vendor id only: the make's first model
        prepareStep(s, Step::printer, d);
        EXPECT_EQ(s.make, "Epson");
        // "ColorWorks" names no model, so the first model of the make is filled in and the note
        // asks the user to check it.
        EXPECT_EQ(s.model, "CW-C4000e");
        EXPECT_EQ(s.matchNote, "Detected Epson from USB — check the model is right.");
        EXPECT_FALSE(s.chooseManually);
    }
    {
        State s;
        s.choice = Choice::usb(9); // nothing recognised: nothing chosen for the user
        s.step = Step::printer;
        prepareStep(s, Step::printer, d);
        // Both fields are emptied rather than left at a default, and that is what holds Continue
        // back until the user picks.
        EXPECT_EQ(s.make, "");
        EXPECT_EQ(s.model, "");
        EXPECT_FALSE(s.matchNote);
        EXPECT_TRUE(s.chooseManually);
        EXPECT_FALSE(canContinue(s));
    }
    {
        State s;
        s.choice = Choice::usb(10); // a Zebra: recognised, not driven by this edition
        s.make = "Epson";
        s.model = "TM-C3500";
        s.pickedByHand = true; // picked on an earlier visit
        prepareStep(s, Step::printer, d);
        // The earlier pick survives because pickedByHand is set. Without that flag a make and
        // model are dropped when the device gives no usable match.
        EXPECT_EQ(s.make, "Epson");
        EXPECT_EQ(s.model, "TM-C3500");
        EXPECT_FALSE(s.matchNote);
        EXPECT_TRUE(s.chooseManually);
    }
    {
        State s;
        s.choice = Choice::bonjour("B1"); // recognised exactly, still "check"
        prepareStep(s, Step::printer, d);
        EXPECT_EQ(s.model, "CW-C6000Ae");
        // The model is found exactly, as for USB 7, but the note names just the make and asks for
        // a check, since a Bonjour name is text that can be changed.
        EXPECT_EQ(s.matchNote, "Detected Epson from its name — check the model is right.");
    }
    {
        State s;
        s.choice = Choice::usb(99); // unplugged before the step
        s.matchNote = "old";
        prepareStep(s, Step::printer, d);
        // A note left from an earlier visit has to go, or it would claim a detection for a device
        // that is no longer there.
        EXPECT_FALSE(s.matchNote);
        EXPECT_TRUE(s.chooseManually);
    }
    {
        State s;
        s.choice = Choice::network();
        s.step = Step::printer;
        prepareStep(s, Step::printer, d);
        // A typed address describes no device, so there is nothing to match and the user has to
        // pick.
        EXPECT_EQ(s.make, "");
        EXPECT_EQ(s.model, "");
        EXPECT_FALSE(canContinue(s));
        s.make = "Epson";
        s.model = "TM-C7500";
        s.pickedByHand = true;
        prepareStep(s, Step::printer, d); // a second visit keeps the pick
        EXPECT_EQ(s.make, "Epson");
        EXPECT_EQ(s.model, "TM-C7500");
        EXPECT_TRUE(s.chooseManually);
        EXPECT_TRUE(canContinue(s));
    }
    {
        // A device matched, then back and a typed address: the other
        // device's model is not this printer's.
        State s;
        s.choice = Choice::usb(7);
        prepareStep(s, Step::printer, d);
        EXPECT_EQ(s.model, "CW-C6000Ae");
        s.choice = Choice::network();
        prepareStep(s, Step::printer, d);
        // The model came from a match and not from the user, so it does not outlive the change of
        // choice.
        EXPECT_EQ(s.make, "");
        EXPECT_EQ(s.model, "");
        EXPECT_FALSE(s.matched);
        // A pick by hand, then a device that matches: the match wins, and
        // counts as no pick when nothing matches afterwards.
        s.make = "Epson";
        s.model = "TM-C7500";
        s.pickedByHand = true;
        s.choice = Choice::usb(7);
        prepareStep(s, Step::printer, d);
        EXPECT_EQ(s.model, "CW-C6000Ae");
        s.choice = Choice::usb(99);
        prepareStep(s, Step::printer, d);
        // The match in between has cleared pickedByHand. Were it still set, the CW-C6000Ae left by
        // that match would pass for the user's own pick and stay with a printer that is not there.
        EXPECT_EQ(s.model, "");
    }
}

TEST(SetupAssistantState, SizeListsByHeadAndLanguage) {
    const std::vector<std::string> fourInch = {"4 \u00d7 6 in", "2 \u00d7 1 in", "3 \u00d7 2 in", "4 \u00d7 4 in", "100 \u00d7 50 mm",
                                               "100 \u00d7 150 mm"};
    // The first entry becomes the preselected size, so a 4-inch printer starts with 4 × 6 in.
    EXPECT_EQ(names(sizeChoices("Epson", "CW-C6000Ae")), fourInch);
    EXPECT_EQ(names(sizeChoices("Brevanto", "PDF Printer")), fourInch); // not in the catalogue
    // The narrower head gets the same six sizes in another order: those wider than the head are
    // still offered, but no longer come first.
    EXPECT_EQ(names(sizeChoices("Star", "TSP143")),
              (std::vector<std::string>{"3 \u00d7 2 in", "2 \u00d7 1 in", "4 \u00d7 4 in", "4 \u00d7 6 in", "100 \u00d7 50 mm",
                                        "100 \u00d7 150 mm"}));
    EXPECT_EQ(names(sizeChoices("Epson", "CW-C4000e")).front(), "2 \u00d7 1 in"); // a 3.15 in head
    const auto dymo = sizeChoices("Dymo", "LabelWriter 450 Twin Turbo");
    ASSERT_EQ(dymo.size(), 11u);
    // In this list a size's id is its name, so the sizeID in the state is the very text the user
    // sees.
    EXPECT_EQ(dymo.front().id, dymo.front().name);
    const auto brother = sizeChoices("Brother", "QL-500");
    EXPECT_EQ(brother.size(), 9u);
    // Brother has its own list, not the common sizes in another order, so 4 × 6 in must not turn
    // up in it.
    for (const auto& s : brother) EXPECT_NE(s.name, "4 \u00d7 6 in");
}

TEST(SetupAssistantState, LabelPreparationAndTheChosenSize) {
    State s;
    s.model = "CW-C6000Ae";
    // An empty Devices will do, as the label preparation works from the make, model and choice in
    // the state.
    prepareStep(s, Step::label, {});
    EXPECT_EQ(s.sizeID, "4 \u00d7 6 in");
    s.sizeID = "4 \u00d7 4 in";
    prepareStep(s, Step::label, {});
    EXPECT_EQ(s.sizeID, "4 \u00d7 4 in"); // still offered
    s.make = "Dymo";
    s.model = "LabelWriter 450 Twin Turbo";
    prepareStep(s, Step::label, {});
    // 4 × 4 in is not in the DYMO list, so the selection falls back to that list's first size.
    // Keeping it would leave the step with a size none of its tiles shows.
    EXPECT_EQ(s.sizeID, sizeChoices(s.make, s.model).front().id); // no longer offered
    s.sizeID = "custom";
    prepareStep(s, Step::label, {});
    // "custom" is not an entry of the size list, so the preparation has to let it through apart
    // from the check whether a size is still offered.
    EXPECT_EQ(s.sizeID, "custom");

    State pdf;
    pdf.choice = Choice::pdf();
    // A PDF skips the printer step, so its make and model are filled in here, before the size list
    // that depends on them is looked up.
    prepareStep(pdf, Step::label, {});
    EXPECT_EQ(pdf.make, "Brevanto");
    EXPECT_EQ(pdf.model, "PDF Printer");
    EXPECT_EQ(pdf.sizeID, "4 \u00d7 6 in");

    State custom;
    custom.sizeID = "custom";
    custom.customWidth = 101.6;
    custom.customHeight = 152.4;
    // Sizes are held in hundredths of a millimetre: 101.6 mm becomes 10160 and 152.4 mm becomes
    // 15240.
    EXPECT_EQ(chosenSize(custom), (SizeChoice{"custom", "101.6 \u00d7 152.4 mm", 10160, 15240}));
    custom.sizeID = "nothing like it";
    // An unknown id gives 4 × 6 in instead of failing. Its id "4x6" differs from the listed size's
    // id, so it should not be compared with the ids of the list.
    EXPECT_EQ(chosenSize(custom), (SizeChoice{"4x6", "4 \u00d7 6 in", 10160, 15240}));
    EXPECT_EQ(millimetreText(10160, 15240), "101.6 \u00d7 152.4 mm");
}

TEST(SetupAssistantState, CustomLengthsInMillimetresAndInchesWithTheirBounds) {
    EXPECT_DOUBLE_EQ(shownLength(100, false), 100);
    // 100 / 25.4 is 3.93700…, shown rounded to three decimals.
    EXPECT_DOUBLE_EQ(shownLength(100, true), 3.937);
    EXPECT_DOUBLE_EQ(shownLength(101.6, true), 4);
    EXPECT_DOUBLE_EQ(storedLength(4, true), 101.6);
    EXPECT_DOUBLE_EQ(storedLength(4, false), 4);
    // Typed values stay within what a label can be, so nothing later overflows.
    EXPECT_DOUBLE_EQ(storedLength(1e300, false), maximumCustomLength);
    EXPECT_DOUBLE_EQ(storedLength(1e300, true), maximumCustomLength);
    EXPECT_DOUBLE_EQ(storedLength(-3, false), 0);
    EXPECT_DOUBLE_EQ(storedLength(std::numeric_limits<double>::infinity(), false), maximumCustomLength);
    // NaN compares false with every bound, so a clamp by comparison alone can let it through; it
    // needs an answer of its own, here 0.
    EXPECT_DOUBLE_EQ(storedLength(std::numeric_limits<double>::quiet_NaN(), false), 0);
    // Rounded rather than cut off: 12.345 × 100 is 1234.5, which becomes 1235.
    EXPECT_EQ(customHundredths(12.345), 1235);
    // The limit of 1'000'000 hundredths is 10,000 mm. It has to be applied before the conversion
    // to an integer, because converting a double that does not fit is undefined in C++, and so is
    // converting NaN below.
    EXPECT_EQ(customHundredths(1e300), 1'000'000);
    EXPECT_EQ(customHundredths(std::numeric_limits<double>::quiet_NaN()), 0);
}

TEST(SetupAssistantState, PageKindsFitTheGrid) {
    State s;
    s.model = "CW-C6000Ae";
    s.sizeID = "2 \u00d7 1 in"; // 50.8 × 25.4 mm on A4: 4 across, 11 down
    selectPageKind(s, PageKind::several);
    EXPECT_EQ(s.page.layout, PageLayoutModel::Layout::several);
    // The grid is what fits whole: 210 / 50.8 is 4.13, so 4 across, and 297 / 25.4 is 11.69, so 11
    // down.
    EXPECT_EQ(s.page.across, 4);
    EXPECT_EQ(s.page.down, 11);
    EXPECT_EQ(namePlaceholder(s), "A4 4\u00d711");
    s.page.across = 2;
    // Selecting the kind that is already selected must not fit the grid again, or a second click
    // on its tile would undo the user's 2 across.
    selectPageKind(s, PageKind::several); // again: nothing changes
    EXPECT_EQ(s.page.across, 2);
    selectPageKind(s, PageKind::fullPage); // the layout is kept
    EXPECT_EQ(s.page.across, 2);
    EXPECT_EQ(pageSummary(s), "Label fills the whole page");
    // A full page has nothing to cut out, so there is no extraction group even though the grid
    // values are still in the state.
    EXPECT_FALSE(pageExtractionGroup(s));

    selectPageKind(s, PageKind::single);
    EXPECT_EQ(s.page.layout, PageLayoutModel::Layout::single);
    EXPECT_EQ(namePlaceholder(s), "A4 1\u00d71");
    s.page.marginLeft = 20;
    // The choice goes by the option's text, so the text is made with sizeOptionText, just as the
    // pop-up's entries are worded.
    selectSizeOption(s, sizeOptionText({"4 \u00d7 4 in", "4 \u00d7 4 in", 10160, 10160})); // a single label keeps its place
    EXPECT_EQ(s.sizeID, "4 \u00d7 4 in");
    EXPECT_EQ(s.page.marginLeft, 20);

    State several;
    several.model = "CW-C6000Ae";
    several.sizeID = "2 \u00d7 1 in";
    selectPageKind(several, PageKind::several);
    selectSizeOption(several, "4 \u00d7 4 in \u00b7 101.6 \u00d7 101.6 mm"); // refitted
    // The larger label gets a new grid: 210 / 101.6 is 2.07 and 297 / 101.6 is 2.92, so 2 across
    // and 2 down.
    EXPECT_EQ(several.page.across, 2);
    EXPECT_EQ(several.page.down, 2);
    // Setting sizeID directly changes no grid; it imitates a new size picked on the label step,
    // which the preparation of the page step then has to take up.
    several.sizeID = "2 \u00d7 1 in";
    prepareStep(several, Step::page, {}); // coming forward again refits
    EXPECT_EQ(several.page.across, 4);

    State custom;
    custom.sizeID = "custom";
    custom.customWidth = 60;
    const auto options = sizeOptions(custom);
    // The six listed sizes and the custom one, which comes last. Its height of 150 mm is the
    // state's default.
    ASSERT_EQ(options.size(), 7u);
    EXPECT_EQ(options.back(), "60 \u00d7 150 mm"); // the name says its size
    EXPECT_EQ(options.front(), "4 \u00d7 6 in \u00b7 101.6 \u00d7 152.4 mm");
    selectSizeOption(custom, options.back());
    // The custom option's text changes with its numbers, so it is mapped back to the fixed id
    // "custom" and not stored as a size of its own.
    EXPECT_EQ(custom.sizeID, "custom");
}

TEST(SetupAssistantState, AFoundLabelAndItsNote) {
    State s;
    s.sizeID = "4 \u00d7 6 in";
    PDFPageAnalysis analysis;
    analysis.pageWidth = 210;
    analysis.pageHeight = 297;
    // False says that no label was found, yet the state still changes: the kind becomes single and
    // the note asks the user to place the label by hand.
    EXPECT_FALSE(applyPageAnalysis(s, analysis)); // nothing chosen yet: a single label
    EXPECT_EQ(s.pageKind, PageKind::single);
    EXPECT_EQ(s.pageDropNote, "The label area couldn\u2019t be found automatically. Drag the label into place.");
    analysis.label = FoundLabel{10, 20, false, 100, {{10, 20}}};
    EXPECT_TRUE(applyPageAnalysis(s, analysis));
    EXPECT_EQ(s.pageDropNote, "Found the label on the page. Drag it to adjust.");
    EXPECT_EQ(s.page.marginLeft, 10);
    analysis.label->scale = 85;
    applyPageAnalysis(s, analysis);
    // The note mentions the scale when the label had to be made smaller; at 100 above it said
    // nothing of it.
    EXPECT_EQ(s.pageDropNote, "Found the label on the page and scaled it to 85%. Drag it to adjust.");
    s.pageKind = PageKind::several;
    s.page.layout = PageLayoutModel::Layout::several;
    applyPageAnalysis(s, analysis);
    // A found label selects the single kind when nothing was chosen, but does not take the user's
    // own choice of several away.
    EXPECT_EQ(s.pageKind, PageKind::several);
}

TEST(SetupAssistantState, FinishPreparationAndSummaries) {
    const Devices d = someDevices();
    State s;
    s.model = "CW-C4000e";
    prepareStep(s, Step::finish, d);
    // The preparation fills in a name where there is none; the second visit below leaves the
    // user's "Shop" alone.
    EXPECT_EQ(s.name, "Epson CW-C4000e");
    s.name = "Shop";
    prepareStep(s, Step::finish, d);
    EXPECT_EQ(s.name, "Shop");
    State pdf;
    pdf.choice = Choice::pdf();
    prepareStep(pdf, Step::finish, d);
    EXPECT_EQ(pdf.name, "PDF Printer");
    EXPECT_EQ(printerSummary(pdf), "PDF");
    EXPECT_EQ(connectionSummary(pdf, d), "PDF");
    EXPECT_FALSE(offersTestLabel(pdf));

    State c;
    // With no choice made there is no connection to name and no printer to send a test label to.
    EXPECT_EQ(connectionSummary(c, d), "");
    EXPECT_FALSE(offersTestLabel(c));
    c.choice = Choice::usb(7);
    EXPECT_EQ(connectionSummary(c, d), "USB \u00b7 CW-C6000Ae");
    EXPECT_TRUE(offersTestLabel(c));
    c.choice = Choice::usb(99); // unplugged
    // The product name is looked up in the devices, so for an unplugged printer just the prefix is
    // left.
    EXPECT_EQ(connectionSummary(c, d), "USB \u00b7 ");
    c.choice = Choice::bonjour("B2");
    EXPECT_EQ(connectionSummary(c, d), "Bonjour \u00b7 Office Printer");
    c.choice = Choice::network();
    c.networkAddress = " 10.0.0.9:9100 ";
    // The summary shows the address as typed, blanks included; they are trimmed when the printer
    // is built.
    EXPECT_EQ(connectionSummary(c, d), "Network \u00b7  10.0.0.9:9100 ");
}

TEST(SetupAssistantState, TheBuiltPrinterPerConnection) {
    const Devices d = someDevices();
    State s;
    s.make = "Epson";
    s.model = "CW-C6000Ae";
    s.sizeID = "4 \u00d7 4 in";
    s.choice = Choice::usb(7);
    {
        auto p = build(s, d);
        EXPECT_EQ(p->name(), "Epson CW-C6000Ae"); // no name yet (a test label)
        EXPECT_EQ(p->connectionType(), PrinterSettings::ConnectionType::USB);
        EXPECT_EQ(p->deviceURI(), "usb://CW-C6000Ae?serial=S7&location=5");
        EXPECT_EQ(p->language(), "ESC/Label");
        EXPECT_EQ(p->resolution(), (IntegerList{600, 600}));
        EXPECT_EQ(p->head(), PrinterSettings::PrintHead::None);
        // The result is a draft: nothing has been stored or installed by building it.
        EXPECT_FALSE(p->saved());
        EXPECT_FALSE(p->installed());
        ASSERT_FALSE(p->sizes().isEmpty());
        // The chosen size must come first in the new printer's sizes.
        EXPECT_EQ(p->sizes().front()->name(), "4 \u00d7 4 in");
        EXPECT_EQ(p->sizes().front()->width(), 10160);
        EXPECT_EQ(p->sizes().front()->height(), 10160);
        // No page kind has been chosen in this state, so there is no page to extract labels from.
        EXPECT_TRUE(p->extractionGroups().empty());
        EXPECT_EQ(p->iconSymbol(), "printer.fill");
    }
    s.name = " Shop ";
    s.choice = Choice::usb(99); // unplugged since
    // A vanished device gives an empty URI and not an error: the printer is still built, with its
    // name and its sizes.
    EXPECT_EQ(build(s, d)->deviceURI(), "");
    // The name is kept with its blanks, unlike the address, which loses its tab and spaces further
    // down.
    EXPECT_EQ(build(s, d)->name(), " Shop ");
    s.choice = Choice::bonjour("B1");
    EXPECT_EQ(build(s, d)->connectionType(), PrinterSettings::ConnectionType::Bonjour);
    EXPECT_EQ(build(s, d)->deviceURI(), "bonjour://EPSON CW-C6000Ae?uuid=B1");
    s.choice = Choice::network();
    s.networkAddress = "\t socket://10.0.0.9:9100 ";
    EXPECT_EQ(build(s, d)->deviceURI(), "socket://10.0.0.9:9100");
    EXPECT_EQ(build(s, d)->connectionType(), PrinterSettings::ConnectionType::Network);

    const auto a = build(s, d), b = build(s, d);
    // Each build makes a new id, so a test label's printer and the one created later are not taken
    // for the same printer.
    EXPECT_NE(a->id(), b->id());

    State pdf;
    pdf.choice = Choice::pdf();
    // This preparation gives the PDF printer its make, model and size; without it the state would
    // lack them, as no printer step runs.
    prepareStep(pdf, Step::label, d);
    pdf.name = "PDF Printer";
    pdf.pageKind = PageKind::fullPage;
    {
        auto p = build(pdf, d);
        EXPECT_EQ(p->connectionType(), PrinterSettings::ConnectionType::PDF);
        EXPECT_EQ(p->deviceURI(), "PDF");
        EXPECT_EQ(p->iconSymbol(), "doc.badge.gearshape.fill");
        EXPECT_EQ(p->make(), "Brevanto");
        EXPECT_EQ(p->language(), "ZPL"); // the catalogue's fallback
        EXPECT_TRUE(p->extractionGroups().empty());
    }

    State twin;
    twin.make = "Dymo";
    twin.model = "LabelWriter 450 Twin Turbo";
    prepareStep(twin, Step::label, d);
    // A twin printer has two heads, so a new one starts on the left instead of the None that
    // single-head printers get.
    EXPECT_EQ(build(twin, d)->head(), PrinterSettings::PrintHead::Left);
    EXPECT_EQ(build(twin, d)->sizes().front()->name().toStdString(), sizeChoices(twin.make, twin.model).front().name);
}

TEST(SetupAssistantState, TheExtractionGroupOfThePageStep) {
    State s;
    s.model = "CW-C6000Ae";
    s.sizeID = "2 \u00d7 1 in";
    selectPageKind(s, PageKind::several);
    // A name of blanks counts as none, so the group is named after its paper and grid.
    s.extractionName = " \t ";
    auto group = pageExtractionGroup(s);
    // Asserted, because the lines below dereference the optional.
    ASSERT_TRUE(group);
    EXPECT_EQ(group->name, "A4 4\u00d711");
    // One region for each label of the grid: 4 × 11 = 44, each 50.8 mm or 5080 hundredths wide.
    EXPECT_EQ(group->regions.size(), 44u);
    EXPECT_EQ(group->regions.front().labelWidth, 5080);
    EXPECT_EQ(group->installMode, "sizes");
    s.extractionName = "  Sheet ";
    s.page.installAsSize = false;
    group = pageExtractionGroup(s);
    EXPECT_EQ(group->name, "Sheet");
    // installAsSize alone decides the mode: "sizes" while it is set, as it is by default, and
    // "printer" once it is cleared.
    EXPECT_EQ(group->installMode, "printer");
    EXPECT_EQ(pageSummary(s), s.page.summary());
    const auto printer = build(s);
    ASSERT_EQ(printer->extractionGroups().size(), 1u);
    EXPECT_EQ(printer->extractionGroups().front().name, "Sheet");
    // The printer carries the same group as the page step shows, with its grid, so the sheet can
    // be edited again later.
    EXPECT_EQ(printer->extractionGroups().front().gridAcross, 4);
}

TEST(SetupAssistantState, TheStepSaysWhenNothingWasMatchedAndTheNewPrinterFitsItsConnection) {
    const Devices d = someDevices();
    const std::string unmatched = "We couldn\u2019t match this printer. Choose its make and model.";
    struct Case {
        Choice choice;
        bool matched;
    };
    // Two choices that match and three that do not. B2 is a Bonjour printer whose name gives no
    // make away.
    const Case cases[] = {
        {Choice::usb(7), true}, {Choice::bonjour("B1"), true}, {Choice::usb(9), false},
        {Choice::bonjour("B2"), false}, {Choice::network(), false},
    };
    for (const auto& c : cases) {
        State s;
        s.choice = c.choice;
        s.step = Step::printer;
        prepareStep(s, Step::printer, d);
        EXPECT_EQ(s.matched, c.matched);
        // Comparing the two truth values checks both directions: the sentence shows when nothing
        // matched, and does not show when something did.
        EXPECT_EQ(face(s).subtitle == unmatched, !c.matched);
    }
    // Given just a step, face() knows of no match and gives the general subtitle; the overload
    // that takes the state is the one that can change it.
    EXPECT_NE(std::string(face(Step::printer).subtitle), unmatched);

    // An Epson on the network: its raw port, and no location of this computer's.
    State s;
    s.choice = Choice::network();
    s.networkAddress = "10.0.0.9";
    s.make = "Epson";
    s.model = "CW-C6000Ae";
    auto network = build(s);
    EXPECT_EQ(network->networkType(), PrinterSettings::NetworkType::Socket);
    EXPECT_EQ(network->location(), QString());
    s.choice = Choice::bonjour("B1");
    EXPECT_EQ(build(s)->location(), QString());
    // Attached to this computer, its name says where the printer is.
    s.choice = Choice::usb(7);
    EXPECT_EQ(build(s)->location(), PrinterSettings::defaultLocation());
}
