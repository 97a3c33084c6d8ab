// The rules of the printer settings page over the real catalogue: which
// sections and rows each kind of printer shows, the search, the model's
// capabilities, the connection rules and the choices of the pickers.
#include <gtest/gtest.h>

#include <QStringList>

#include <fstream>
#include <memory>

#include "BrevantoLocalisation/Translator.h"
#include "BrevantoPrinting/catalogue/PrinterModel.h"
#include "BrevantoPrintUtility/model/PrinterSettings.h"
#include "BrevantoPrintUtility/printerpage/ConnectionRules.h"
#include "BrevantoPrintUtility/printerpage/FormLayout.h"
#include "BrevantoPrintUtility/printerpage/ModelCapabilities.h"
#include "BrevantoPrintUtility/printerpage/SettingsSearch.h"
#include "platform/files/Bundle.h"
#include "platform/testing/TempHome.h"

using namespace brevanto;
using namespace brevanto::utility;
using Type = PrinterSettings::ConnectionType;
using Head = PrinterSettings::PrintHead;

namespace {

// Names one entry of the model catalogue together with a command set. The members point at string
// literals, so a Kind can be copied freely and kept in the constants and case tables below.
struct Kind {
    const char* make;
    const char* model;
    const char* language;
};

// Builds an unsaved printer as the page would hold it once a model was picked. The defaults give
// it a USB device address, so all sections that need a device are there unless a test passes an
// empty uri.
std::unique_ptr<PrinterSettings> printerOf(const Kind& k, Type type = Type::USB, const char* uri = "usb://P?serial=1&location=2") {
    std::unique_ptr<PrinterSettings> p(PrinterSettings::initNewPrinter("Desk"));
    p->setMake(k.make);
    p->setModel(k.model);
    p->setLanguage(k.language);
    // Taking front() needs a list that is not empty, for unknown models too: the tests below also
    // build printers of the make "Nobody". The first listed resolution keeps the customResolution
    // row away until a test sets another one.
    const auto listed = printing::PrinterModel::resolutionsFor(k.make, k.model).front();
    p->setResolution({listed[0], listed[1]});
    p->setConnectionType(type);
    p->setDeviceURI(uri);
    return p;
}

// Turns ids into one text, so that a failed comparison prints both orders in full. An empty list
// gives "", which the cases use for a section or a query that shows nothing.
std::string joined(const std::vector<std::string_view>& ids) {
    std::string out;
    for (auto id : ids) out += (out.empty() ? "" : ",") + std::string(id);
    return out;
}

const Kind zpl203{"Zebra", "GK420d", "ZPL"};   // peeler, no ribbon, no cutter
const Kind zpl300{"Zebra", "GX430t", "ZPL"};   // ribbon, cutter, peeler, 300 dpi
const Kind zplBare{"Zebra", "ZD220", "ZPL"};   // no hardware options
const Kind twinHead{"Dymo", "LabelWriter 450 Twin Turbo", "Dymo"};
const Kind tspl{"TSC", "TTP-247", "TSPL"};
// Same make and model as zpl203, with the other command set. Where the two show different rows,
// such as no mirror and no handling section here, the command set is the cause and not the
// hardware.
const Kind epl{"Zebra", "GK420d", "EPL"};
const Kind ipl{"Honeywell", "PC43t", "IPL"};
const Kind escLabel{"Epson", "CW-C4000e", "ESC/Label"};
const Kind escColour{"Epson", "TM-C3500", "ESC/P Colour"};

} // namespace

// ---- sections and rows --------------------------------------------------------

TEST(PrinterPageLayout, SectionsFollowTheDeviceAddressTheConnectionTypeAndTheCommandSet) {
    // Three lists cover all cases that have an address. They differ in that noHandling lacks the
    // handling section, and pdf puts its own section in place of presets, device, options,
    // handling, image and tools. Without an address just info and connection are left, for Raw to
    // File as well as for USB.
    const std::string printer = "info,connection,presets,device,options,handling,image,sizes,extractions,actions,tools";
    const std::string noHandling = "info,connection,presets,device,options,image,sizes,extractions,actions,tools";
    const std::string pdf = "info,connection,pdf,sizes,extractions,actions";
    struct Case {
        Kind kind;
        Type type;
        const char* uri;
        std::string sections;
    } cases[] = {
        {zpl203, Type::USB, "usb://GK420d?serial=1&location=3", printer},
        {zpl203, Type::USB, "", "info,connection"},
        {zpl203, Type::Bonjour, "bonjour://Desk?uuid=1", printer},
        {zpl203, Type::Network, "10.0.0.5:9100", printer},
        {zpl203, Type::Bluetooth, "/dev/rfcomm0", printer},
        {zpl203, Type::PDF, "PDF", pdf},
        {zpl203, Type::RawToFile, "/tmp/out", printer},
        {zpl203, Type::RawToFile, "", "info,connection"},
        {zpl300, Type::Network, "10.0.0.5", printer},
        {twinHead, Type::USB, "usb://Twin?serial=2&location=1", noHandling},
        {tspl, Type::Bluetooth, "/dev/rfcomm1", printer},
        {epl, Type::USB, "usb://E?serial=1&location=1", noHandling},
        {ipl, Type::Network, "printer.local", noHandling},
        {escLabel, Type::USB, "usb://CW?serial=1&location=1", printer},
        {escLabel, Type::PDF, "PDF", pdf},
        {escColour, Type::Network, "10.1.1.1", printer},
    };
    for (const Case& c : cases) {
        auto p = printerOf(c.kind, c.type, c.uri);
        // An empty search lets everything through, so the result depends on the printer alone.
        EXPECT_EQ(joined(presentSections(*p, SettingsSearch())), c.sections) << c.kind.language << " " << c.uri;
    }
}

// Most cases change one thing against a neighbour. The same printer over Network loses
// printerSync, a ribbon model gains ribbon, and the twin head, IPL and ESC/Label printers have no
// speed row. A section that does not apply, such as handling for the twin head, gives no rows at
// all.
TEST(PrinterPageLayout, RowsFollowTheCapabilitiesAndTheModelsHardware) {
    struct Case {
        Kind kind;
        Type type;
        const char* section;
        std::string rows;
        // The empty default lets most cases leave out the last member. Calling an empty
        // std::function would throw, so the loop tests it first.
        std::function<void(PrinterSettings&)> setUp = {};
    } cases[] = {
        {zpl203, Type::USB, "device", "make,model,resolution,commandSet"},
        {zpl203, Type::USB, "options", "usePrinterSettings,darkness,speed,orientation,printOffset,printerSync"},
        {zpl203, Type::Network, "options", "usePrinterSettings,darkness,speed,orientation,printOffset"},
        {zpl203, Type::USB, "handling", "mediaSensing,operationMode,feed,backfeed,pause"},
        {zpl203, Type::USB, "image", "dithering,barcodeAutoThreshold,mirror,invert"},
        {zpl203, Type::USB, "image", "dithering,barcodeAutoThreshold,barcodeThreshold,mirror,invert",
         [](PrinterSettings& p) { p.setBarcodeAutoThreshold(false); }},
        {zpl300, Type::USB, "options", "usePrinterSettings,ribbon,darkness,speed,orientation,printOffset,printerSync"},
        {zpl300, Type::USB, "handling", "mediaSensing,operationMode,cutter,feed,backfeed,pause",
         [](PrinterSettings& p) { p.setOperationMode("Cutter"); }},
        {zpl300, Type::USB, "handling", "mediaSensing,operationMode,cutter,cutInterval,feed,backfeed,pause",
         [](PrinterSettings& p) {
             p.setOperationMode("Cutter");
             // Cutter mode alone brings the cutter row, as the case before shows. The cutInterval
             // row needs this second setting as well, so both have to be set here.
             p.setCutterMode("EveryNLabels");
         }},
        {zpl300, Type::USB, "device", "make,model,resolution,customResolution,commandSet",
         [](PrinterSettings& p) { p.setResolution({300, 600}); }},
        {zplBare, Type::USB, "handling", "mediaSensing,operationMode,feed,backfeed,pause"},
        {twinHead, Type::USB, "device", "make,model,resolution,commandSet,printHead"},
        {twinHead, Type::USB, "options", "usePrinterSettings,darkness,orientation,printerSync"},
        {twinHead, Type::USB, "handling", ""},
        {tspl, Type::USB, "options", "usePrinterSettings,ribbon,darkness,speed,orientation,printOffset,printerSync"},
        {tspl, Type::USB, "handling", "mediaSensing,operationMode,feed"},
        {epl, Type::USB, "options", "usePrinterSettings,darkness,speed,orientation,printOffset,printerSync"},
        {epl, Type::USB, "image", "dithering,barcodeAutoThreshold,invert"},
        {ipl, Type::USB, "options", "usePrinterSettings,darkness,orientation,printOffset,printerSync"},
        {ipl, Type::USB, "image", "dithering,barcodeAutoThreshold,mirror,invert"},
        {escLabel, Type::USB, "options", "usePrinterSettings,orientation,printOffset,printerSync"},
        {escLabel, Type::USB, "handling", "mediaSensing,operationMode"},
        {escLabel, Type::USB, "image", "colourProfile,colourQuality,mirror"},
        {escColour, Type::Network, "options", "usePrinterSettings,orientation,printOffset"},
        {escColour, Type::Network, "image", "colourProfile,colourQuality,mirror"},
        {escColour, Type::PDF, "image", ""},
    };
    for (const Case& c : cases) {
        // These rows need some address but do not depend on what it says, so one made-up text
        // serves all types except PDF, which gets the "PDF" the page itself stores for it.
        auto p = printerOf(c.kind, c.type, c.type == Type::PDF ? "PDF" : "x://device");
        if (c.setUp) c.setUp(*p);
        EXPECT_EQ(joined(sectionRows(c.section, *p, {})), c.rows) << c.kind.model << " " << c.kind.language << " "
                                                                  << c.section;
    }
}

// A device picker shows when discovery found something or when an address is saved: the third USB
// case and the second Bonjour case have a picker with nothing found. With neither, the "no
// printers" row takes its place.
TEST(PrinterPageLayout, ConnectionRowsOfEachType) {
    struct Case {
        Type type;
        const char* uri;
        // Holds what the page learned at run time and the printer does not store, such as whether
        // USB printers or serial ports were found. Left empty, it means that nothing was found.
        PageConditions page;
        // Sets the network protocol where a case needs one. LPD adds a queue row, IPP a path row
        // and SMB a warning, while Socket adds nothing to the address and the protocol.
        std::function<void(PrinterSettings&)> setUp;
        std::string rows;
    } cases[] = {
        {Type::USB, "", {}, {}, "connectionType,noUSBPrinters"},
        {Type::USB, "", {.usbPrintersFound = true}, {}, "connectionType,usbDevice,usbPort"},
        {Type::USB, "usb://A?serial=1&location=1", {.autoMatchNote = true}, {}, "connectionType,usbDevice,usbNote,usbPort"},
        {Type::Bonjour, "", {}, {}, "connectionType,noBonjourPrinters"},
        {Type::Bonjour, "bonjour://A?uuid=1", {}, {}, "connectionType,bonjourDevice"},
        {Type::Network, "h", {}, {}, "connectionType,address,protocol"},
        {Type::Network, "h", {}, [](PrinterSettings& p) { p.setNetworkType(NetworkType::LPD); }, "connectionType,address,protocol,queue"},
        {Type::Network, "h", {}, [](PrinterSettings& p) { p.setNetworkType(NetworkType::IPP); }, "connectionType,address,protocol,path"},
        {Type::Network, "h", {}, [](PrinterSettings& p) { p.setNetworkType(NetworkType::SMB); }, "connectionType,address,protocol,smbWarning"},
        {Type::Network, "h", {}, [](PrinterSettings& p) { p.setNetworkType(NetworkType::Socket); }, "connectionType,address,protocol"},
        {Type::Bluetooth, "", {}, {}, "connectionType,noSerialPorts,rescan,baud,pairingHint"},
        {Type::Bluetooth, "", {.serialPortsFound = true}, {}, "connectionType,serialDevice,rescan,baud,pairingHint"},
        {Type::PDF, "PDF", {}, {}, "connectionType"},
        {Type::RawToFile, "", {}, {}, "connectionType,outputFolder,rawHint"},
    };
    for (const Case& c : cases) {
        auto p = printerOf(zpl203, c.type, c.uri);
        if (c.setUp) c.setUp(*p);
        EXPECT_EQ(joined(sectionRows("connection", *p, c.page)), c.rows) << int(c.type) << " " << c.uri;
    }
    auto pdf = printerOf(zpl203, Type::PDF, "PDF");
    // Until a folder is chosen there is just the row to choose one. The rows for clearing it and
    // for the way of saving appear with a path, since they have no meaning without it.
    EXPECT_EQ(joined(sectionRows("pdf", *pdf, {})), "saveLocation");
    pdf->setPdfSavePath("/tmp/pdfs");
    EXPECT_EQ(joined(sectionRows("pdf", *pdf, {})), "saveLocation,clearLocation,saveAs");
    pdf->setPdfSavePath("");
    // With the path cleared the save mode must read "single", because the saveAs row that could
    // change it is hidden again.
    EXPECT_EQ(pdf->pdfSaveMode(), "single");
    auto usb = printerOf(zpl203);
    EXPECT_EQ(joined(sectionRows("pdf", *usb, {})), "") << "PDF Output only for a PDF printer";
}

// ---- search -------------------------------------------------------------------

namespace {

// Gives the sections left by a query as one text, with the search built anew for each call. The
// language set at that moment therefore applies, which the German test depends on.
std::string shownFor(const PrinterSettings& p, const char* query) {
    return joined(presentSections(p, SettingsSearch(query)));
}

} // namespace

// Sections and rows are checked side by side because they can differ: "speed" also finds the image
// section, yet none of its visible rows. Case and accents are ignored, so "DARKNESS" and
// "dárkness" both find darkness. A query of blanks counts as no search.
TEST(PrinterPageSearch, NarrowsSectionsAndRows) {
    auto p = printerOf(zpl300);
    // Adds the cutter row to the handling section, so that "peel" has to pick operationMode out of
    // a fuller list.
    p->setOperationMode("Cutter");
    struct Case {
        const char* query;
        std::string sections;
        const char* section;
        std::string rows;
    } cases[] = {
        {"   \t", "info,connection,presets,device,options,handling,image,sizes,extractions,actions,tools", "options",
         "usePrinterSettings,ribbon,darkness,speed,orientation,printOffset,printerSync"},
        {"peel", "handling", "handling", "operationMode"},
        {"label sizes", "sizes", "sizes", "listCard"},
        {"dpi", "device", "device", "resolution"},
        {"Printer Options", "options", "options", "usePrinterSettings,ribbon,darkness,speed,orientation,printOffset,printerSync"},
        {"DARKNESS", "options", "options", "darkness"},
        {"darkness", "options", "options", "darkness"},
        {"dárkness", "options", "options", "darkness"},
        {"serial port", "connection", "connection", "connectionType,usbDevice,usbPort"},
        {"speed", "options,image", "image", ""},
        {"per page", "", "pdf", ""},
        {"banding", "", "image", ""},
        {"zzz", "", "options", ""},
    };
    for (const Case& c : cases) {
        SettingsSearch search(c.query);
        EXPECT_EQ(shownFor(*p, c.query), c.sections) << c.query;
        // The section named in a case need not be among those found. For "per page" it is pdf,
        // which a USB printer does not have, and the rows must then be empty too.
        EXPECT_EQ(joined(presentRows(c.section, *p, {}, search)), c.rows) << c.query;
    }
    // Blanks alone are no search, so there is nothing that could fail to match, whereas " zzz " is
    // one. The message quotes the query with its blanks, just as it was typed.
    EXPECT_FALSE(SettingsSearch("   ").nothingMatches());
    EXPECT_TRUE(SettingsSearch(" zzz ").nothingMatches());
    EXPECT_EQ(SettingsSearch(" zzz ").noMatchText(), "No settings match “ zzz ”");
    // Only the index decides the message: "PDF Output" matches for a USB
    // printer, which has no such section, and there is no message either.
    EXPECT_EQ(shownFor(*p, "PDF Output"), "");
    EXPECT_FALSE(SettingsSearch("PDF Output").nothingMatches());
    auto pdf = printerOf(zpl203, Type::PDF, "PDF");
    // The query that found nothing for the USB printer above finds the pdf section here. It leaves
    // saveLocation alone, since the other rows need a save path and this printer has none.
    EXPECT_EQ(shownFor(*pdf, "per page"), "pdf");
    EXPECT_EQ(joined(presentRows("pdf", *pdf, {}, SettingsSearch("per page"))), "saveLocation");
}

TEST(PrinterPageSearch, FindsTranslatedTerms) {
    // The translator's state is shared by the whole process, so the test starts from an empty one
    // and does not depend on what ran before it.
    localisation::Translator::reset();
    localisation::Translator::addSource(*files::Bundle::open(TEST_SOURCE_DIR "/german"));
    localisation::Translator::configure(localisation::AppLanguage::german, std::nullopt);
    auto p = printerOf(zpl300);
    struct Case {
        const char* query;
        std::string sections;
        const char* section;
        std::string rows;
    } cases[] = {
        // "schwärz" alone would also find the shipped "Schwarzmarke" and "Schwarzweiß".
        {"schwärzu", "options", "options", "darkness"},
        {"SCHWARZUNG", "options", "options", "darkness"},
        {"abzieh", "handling", "handling", "operationMode"},
        {"druckeroptionen", "options", "options", "usePrinterSettings,ribbon,darkness,speed,orientation,printOffset,printerSync"},
        {"etikettengröß", "sizes", "sizes", "listCard"},
        {"schnittstelle", "connection", "connection", "connectionType,usbDevice,usbPort"},
        {"darkness", "options", "options", "darkness"}, // English still finds it
        {"medienführung", "handling", "handling", "mediaSensing,operationMode,feed,backfeed,pause"},
    };
    // Each search is built after the language was set. German terms are found with or without the
    // umlaut and in any case, so "SCHWARZUNG" finds the same row as "schwärzu". A match on the
    // section's title, as with "medienführung", brings all its rows.
    for (const Case& c : cases) {
        EXPECT_EQ(shownFor(*p, c.query), c.sections) << c.query;
        EXPECT_EQ(joined(presentRows(c.section, *p, {}, SettingsSearch(c.query))), c.rows) << c.query;
    }
    EXPECT_EQ(SettingsSearch("xyz").noMatchText(), "Keine Einstellungen passen zu „xyz“");
    // Takes the German source out again. Without this the tests that follow in the same process
    // would see German titles and fail on their English texts.
    localisation::Translator::reset();
}

// ---- model capabilities ---------------------------------------------------------

TEST(PrinterPageModel, ANewPrinterTakesTheModelsLabelSizeAndTheCommandSetsDefaults) {
    auto p = printerOf(zpl203);
    // A value that differs from the command set's default, so the check below shows that applying
    // the model replaced it and did not merely leave it alone.
    p->setDensity(2);
    p->setMake("Zebra");
    p->setModel("ZD411"); // a 2.2-inch head
    applyModelCapabilities(*p);
    // ASSERT, because the next lines index the first size. That there is exactly one also shows
    // that the model's size replaced the earlier one and was not added to it.
    ASSERT_EQ(p->sizes().size(), 1);
    EXPECT_EQ(p->sizes()[0]->name(), "2 × 1 in");
    // Sizes are stored in hundredths of a millimetre, 2540 to the inch: 2 inches are 5080 and 1
    // inch is 2540.
    EXPECT_EQ(p->sizes()[0]->width(), 5080);
    EXPECT_EQ(p->sizes()[0]->height(), 2540);
    const auto& zplDefaults = printing::LanguageDefaults::defaults("ZPL");
    EXPECT_EQ(p->density(), zplDefaults.density);
    EXPECT_EQ(p->speed(), zplDefaults.speed);

    auto saved = printerOf(zpl203);
    // A saved printer belongs to the user. Its size is left as it is, and its values are not set
    // back to the defaults but pulled into the command set's range: 99 comes down to densityMax
    // and -4 goes up to speedMin.
    saved->setSaved(true);
    saved->setDensity(99);
    saved->setSpeed(-4);
    saved->setModel("ZD411");
    saved->sizes()[0]->setName(QStringLiteral("4x6 Inch")); // as an older version named it
    applyModelCapabilities(*saved);
    EXPECT_EQ(saved->sizes()[0]->name(), "4x6 Inch");
    EXPECT_EQ(saved->density(), zplDefaults.densityMax);
    EXPECT_EQ(saved->speed(), zplDefaults.speedMin);

    // Running it twice gives what running it once gave.
    const auto before = saved->makeConfig();
    applyModelCapabilities(*saved);
    // Comparing the whole configuration also catches a change in a field that this test does not
    // name. The function can thus run again on a saved printer without altering it.
    EXPECT_EQ(saved->makeConfig(), before);
}

// Settings the model can't have are replaced and the others stay. "Cutter" on a model without one
// becomes "Tear", while an empty mode is left empty. On the twin head printer a missing head or
// None becomes Left and Right is kept; on the other models the head becomes None.
TEST(PrinterPageModel, OperationModeHeadResolutionAndCommandSetFollowTheModel) {
    struct Case {
        Kind kind;
        const char* mode;
        std::optional<Head> head;
        IntegerList resolution;
        // Put in place of the language in kind, so that a printer can start with a command set its
        // model does not have. zpl203 with "TSPL" goes back to "ZPL", and the unknown make ends
        // with "ZPL" and 203 × 203.
        const char* language;
        const char* wantMode;
        Head wantHead;
        IntegerList wantResolution;
        const char* wantLanguage;
    } cases[] = {
        {zplBare, "Cutter", Head::None, {203, 203}, "ZPL", "Tear", Head::None, {203, 203}, "ZPL"},
        {zpl300, "Cutter", Head::None, {300, 300}, "ZPL", "Cutter", Head::None, {300, 300}, "ZPL"},
        {zplBare, "Tear", Head::None, {203, 203}, "ZPL", "Tear", Head::None, {203, 203}, "ZPL"},
        {zplBare, "", Head::None, {203, 203}, "ZPL", "", Head::None, {203, 203}, "ZPL"},
        {zpl203, "PeelOff", Head::Right, {300, 300}, "ZPL", "PeelOff", Head::None, {203, 203}, "ZPL"},
        {zpl203, "Rewind", std::nullopt, {203, 203}, "TSPL", "Tear", Head::None, {203, 203}, "ZPL"},
        {twinHead, "Tear", std::nullopt, {300, 300}, "Dymo", "Tear", Head::Left, {300, 300}, "Dymo"},
        {twinHead, "Tear", Head::None, {300, 300}, "Dymo", "Tear", Head::Left, {300, 300}, "Dymo"},
        {twinHead, "Tear", Head::Right, {300, 300}, "Dymo", "Tear", Head::Right, {300, 300}, "Dymo"},
        {{"Zebra", "GX420t", "ZPL"}, "Tear", Head::None, {300, 300}, "ZPL", "Tear", Head::None, {300, 300}, "ZPL"},
        {{"Nobody", "Nothing", "EPL"}, "Applicator", Head::Left, {600, 600}, "EPL", "Tear", Head::None, {203, 203}, "ZPL"},
        {escColour, "Cutter", Head::None, {203, 203}, "ZPL", "Cutter", Head::None, {360, 360}, "ESC/P Colour"},
    };
    for (const Case& c : cases) {
        auto p = printerOf(c.kind);
        // printerOf has already filled in valid values, so these setters must come after it and
        // before the call under test, or the wrong starting values would be lost.
        p->setOperationMode(c.mode);
        p->setHead(c.head);
        p->setResolution(c.resolution);
        p->setLanguage(c.language);
        applyModelCapabilities(*p);
        EXPECT_EQ(p->operationMode(), c.wantMode) << c.kind.model << " " << c.mode;
        // head() is an optional, and so is the expected value. A head left unset would fail here,
        // which means that a printer without a choice of heads must hold None and not nothing.
        EXPECT_EQ(p->head(), std::optional<Head>(c.wantHead)) << c.kind.model;
        EXPECT_EQ(p->resolution(), c.wantResolution) << c.kind.model;
        EXPECT_EQ(p->language(), c.wantLanguage) << c.kind.model;
    }
}

TEST(PrinterPageModel, ResolutionPickerAndFields) {
    auto p = printerOf(zpl300); // lists 300 x 300 only
    p->setResolution({300, 300});
    // A tag is "w", the horizontal value, "h" and the vertical value. The second argument gives
    // "custom" even for a listed resolution, which keeps the picker on Custom before the user has
    // typed other numbers.
    EXPECT_EQ(resolutionTag(*p, false), "w300h300");
    EXPECT_EQ(resolutionTag(*p, true), "custom");
    EXPECT_FALSE(isCustomResolution(*p, false));
    // The call returns true for "custom" and false for a tag with numbers, so the false here is no
    // failure: the next line shows that 300 × 600 was stored, although the model does not list it.
    EXPECT_FALSE(setResolutionTag(*p, "w300h600"));
    EXPECT_EQ(p->resolution(), (IntegerList{300, 600}));
    EXPECT_EQ(resolutionTag(*p, false), "custom") << "not a listed resolution";
    EXPECT_TRUE(isCustomResolution(*p, false));
    // A missing part, a part that is no number, a part too many and an empty text are all ignored,
    // and the resolution set before stays as it was.
    for (const char* bad : {"w300", "wxh5", "w12h3h4", ""}) {
        EXPECT_FALSE(setResolutionTag(*p, bad)) << bad;
        EXPECT_EQ(p->resolution(), (IntegerList{300, 600})) << bad;
    }
    EXPECT_TRUE(setResolutionTag(*p, "custom"));
    setHorizontalResolution(*p, 0);
    // The horizontal 0 is raised to 1, so a resolution can't become zero. The 600 is still there,
    // which also shows that choosing "custom" left the stored numbers alone.
    EXPECT_EQ(p->resolution(), (IntegerList{1, 600}));
    p->setResolution({});
    EXPECT_EQ(horizontalResolution(*p), 203);
    EXPECT_EQ(verticalResolution(*p), 203);
    // Writing one direction into an empty list fills the other with the 203 that was shown for it,
    // so the list ends up with two entries.
    setVerticalResolution(*p, 600);
    EXPECT_EQ(p->resolution(), (IntegerList{203, 600}));
    p->setResolution({150});
    EXPECT_EQ(verticalResolution(*p), 150);
    EXPECT_TRUE(isCustomResolution(*p, false));
    setHorizontalResolution(*p, 300);
    // With a single entry the vertical value was just the horizontal one read again. It therefore
    // follows the new 300 and does not stay at 150.
    EXPECT_EQ(p->resolution(), (IntegerList{300, 300}));
}

// IPL's text is the stored value less 10 with its sign, so 13 shows as "+3", 7 as "-3" and 10 as a
// plain "0". The stored number does not change, and ZPL shows it as it is.
TEST(PrinterPageModel, DarknessTextOfIPLCountsFromTen) {
    auto i = printerOf(ipl);
    auto z = printerOf(zpl203);
    EXPECT_EQ(darknessDisplayText(*i, 10), "0");
    EXPECT_EQ(darknessDisplayText(*i, 13), "+3");
    EXPECT_EQ(darknessDisplayText(*i, 7), "-3");
    EXPECT_EQ(darknessDisplayText(*z, 13), "13");
}

TEST(PrinterPageModel, SavedDeviceMissingAndItsLabel) {
    auto p = printerOf(zpl203, Type::USB, "");
    // Without a saved address there is nothing that could be missing, even though no printer is
    // attached.
    EXPECT_FALSE(savedDeviceMissing(*p, {}, {}));
    p->setDeviceURI("usb://LP2844?serial=1");
    EXPECT_TRUE(savedDeviceMissing(*p, {}, {}));
    printing::USBPrinter attached;
    attached.product = "LP2844";
    EXPECT_FALSE(savedDeviceMissing(*p, {{attached, "usb://LP2844?serial=1"}}, {}));
    // Printers are told apart by their address, not by their product name: a second LP2844 with
    // another serial number does not count as the saved one.
    EXPECT_TRUE(savedDeviceMissing(*p, {{attached, "usb://LP2844?serial=2"}}, {}));
    EXPECT_EQ(savedDeviceLabel(*p, true), "LP2844");
    // The second argument says whether the device is there; if it is not, the name gets the
    // "(offline)" mark. The name comes from the address, where %20 is read as a blank, as the next
    // case shows.
    EXPECT_EQ(savedDeviceLabel(*p, false), "LP2844 (offline)");
    p->setDeviceURI("usb://Label%20Printer?serial=1&location=5");
    EXPECT_EQ(savedDeviceLabel(*p, true), "Label Printer");
    p->setDeviceURI("");
    p->setModel("");
    // The label falls back step by step: the name in the address, then the model, then this
    // general text. The case after it has an address that can't be read and so shows the model.
    EXPECT_EQ(savedDeviceLabel(*p, true), "Saved printer");
    p->setModel("GK420d");
    p->setDeviceURI("not a url");
    EXPECT_EQ(savedDeviceLabel(*p, true), "GK420d");

    auto b = printerOf(zpl203, Type::Bonjour, "bonjour://Office Label?uuid=Office Label|local.");
    // The Bonjour address holds plain blanks and a bar, so it has to match as the text it is. A
    // comparison that first parsed or encoded one side could miss it.
    EXPECT_FALSE(savedDeviceMissing(*b, {}, {"bonjour://Office Label?uuid=Office Label|local."}));
    EXPECT_TRUE(savedDeviceMissing(*b, {}, {"bonjour://Other?uuid=2"}));
    // These types have no list of found devices to look in, so the empty lists must not make their
    // address count as missing.
    for (Type t : {Type::Network, Type::Bluetooth, Type::PDF, Type::RawToFile}) {
        auto o = printerOf(zpl203, t, "something");
        EXPECT_FALSE(savedDeviceMissing(*o, {}, {}));
    }
}

TEST(PrinterPageModel, USBAutoMatchRecognisesTheEditionsModels) {
    // The printer is set up as a Zebra, but its address is that of the Epson below. The address
    // finds the attached device, whose own data then decide the make, the model and the command
    // set.
    auto p = printerOf(zpl203, Type::USB, "usb://CW-C4000e?serial=9&location=1");
    printing::USBPrinter epson;
    epson.manufacturer = "EPSON";
    epson.product = "CW-C4000e";
    epson.vendorID = 0x04b8;
    EXPECT_EQ(usbAutoMatch(*p, {}), std::nullopt) << "no attached printer has the address";
    auto note = usbAutoMatch(*p, {{epson, "usb://CW-C4000e?serial=9&location=1"}});
    // ASSERT, since the note is dereferenced next. The match wrote to the printer as well: the
    // device reports "EPSON", and the make stored is the catalogue's "Epson".
    ASSERT_TRUE(note);
    EXPECT_EQ(*note, "Detected Epson CW-C4000e from USB.");
    EXPECT_EQ(p->make(), "Epson");
    EXPECT_EQ(p->model(), "CW-C4000e");
    EXPECT_EQ(p->language(), "ESC/Label");

    auto z = printerOf(epl, Type::USB, "usb://ZD?serial=1&location=1");
    printing::USBPrinter zebra;
    zebra.manufacturer = "Zebra Technologies";
    zebra.product = "ZTC ZD220-203dpi";
    note = usbAutoMatch(*z, {{zebra, "usb://ZD?serial=1&location=1"}});
    ASSERT_TRUE(note);
    // An empty note is not the same as none. The address was found among the attached printers, so
    // there is a result, but no model was recognised and the printer keeps its model and language.
    EXPECT_EQ(*note, "") << "this edition drives no Zebra: nothing changes";
    EXPECT_EQ(z->model(), "GK420d");
    EXPECT_EQ(z->language(), "EPL");

    auto net = printerOf(zpl203, Type::Network, "usb://CW-C4000e?serial=9&location=1");
    // The address would match, but the printer is not connected by USB, so no device is looked up
    // and there is no note.
    EXPECT_EQ(usbAutoMatch(*net, {{epson, "usb://CW-C4000e?serial=9&location=1"}}), std::nullopt);
}

// ---- connection rules ---------------------------------------------------------------

TEST(PrinterPageConnection, TypeChangesSetTheAddressAndStartDiscovery) {
    struct Case {
        Type from, to;
        // Three outcomes are kept apart: nullopt leaves the address alone, an empty text clears it
        // and "PDF" sets it. In these cases changes among USB, Bonjour and Network leave it, while
        // coming from or going to Bluetooth, PDF or Raw to File replaces it.
        std::optional<QString> uri;
        // What the page has to start after the change. It follows from the new type alone: USB and
        // Bonjour each start their own search, Bluetooth reads the serial ports again, and the
        // others start nothing.
        bool usb, bonjour, serial;
    } cases[] = {
        {Type::USB, Type::Network, std::nullopt, false, false, false},
        {Type::Network, Type::USB, std::nullopt, true, false, false},
        {Type::USB, Type::Bonjour, std::nullopt, false, true, false},
        {Type::Network, Type::Bluetooth, QString(), false, false, true},
        {Type::Bluetooth, Type::USB, QString(), true, false, false},
        {Type::PDF, Type::USB, QString(), true, false, false},
        {Type::RawToFile, Type::Network, QString(), false, false, false},
        {Type::USB, Type::RawToFile, QString(), false, false, false},
        {Type::Bluetooth, Type::PDF, QString("PDF"), false, false, false},
        {Type::USB, Type::PDF, QString("PDF"), false, false, false},
    };
    for (const Case& c : cases) {
        const ConnectionTypeChange change = connectionTypeChange(c.from, c.to);
        EXPECT_EQ(change.deviceURI, c.uri) << int(c.from) << "→" << int(c.to);
        EXPECT_EQ(change.startUSB, c.usb);
        EXPECT_EQ(change.startBonjour, c.bonjour);
        EXPECT_EQ(change.refreshSerialPorts, c.serial);
    }
}

TEST(PrinterPageConnection, OfferedTypesProtocolsBaudRatesAndSerialNames) {
    auto titles = [](const std::vector<ConnectionTypeTile>& tiles) {
        QStringList out;
        for (const auto& t : tiles) out << t.title;
        return out.join(",");
    };
    // Raw to File is offered when the second argument asks for it or when the printer already has
    // that type. Without the latter a stored choice would have no tile to show as selected.
    EXPECT_EQ(titles(offeredConnectionTypes(Type::USB, false)), "USB,Bonjour,Network,Bluetooth,PDF");
    EXPECT_EQ(titles(offeredConnectionTypes(Type::USB, true)), "USB,Bonjour,Network,Bluetooth,PDF,Raw to File");
    EXPECT_EQ(titles(offeredConnectionTypes(Type::RawToFile, false)), "USB,Bonjour,Network,Bluetooth,PDF,Raw to File");
    EXPECT_EQ(offeredConnectionTypes(Type::USB, false)[0].symbol, "cable.connector");

    auto protocols = [](NetworkType stored) {
        QStringList out;
        for (NetworkType t : protocolChoices(stored)) out << protocolTitle(t);
        return out.join(",");
    };
    // SMB works the same way: it is among the choices because it is the stored protocol. With IPP
    // stored, the next check finds four choices instead of five.
    EXPECT_EQ(protocols(NetworkType::SMB), "Zebra Print Server,Line Printer Daemon - LPR/LPD,Internet Printing "
                                           "Protocol - IPP,SMB,HP JetDirect - Socket");
    EXPECT_EQ(protocolChoices(NetworkType::IPP).size(), 4u);

    const auto rates = supportedBaudRates();
    // The rates are copied into a plain vector for the comparison. The order counts too, as the
    // picker lists them from slow to fast, and a new printer's 9600 is one of them.
    EXPECT_EQ(std::vector<qint64>(rates.begin(), rates.end()),
              (std::vector<qint64>{1200, 2400, 4800, 9600, 19200, 38400, 57600, 115200, 230400}));
    EXPECT_EQ(PrinterSettings().serialBaud(), 9600);

    EXPECT_EQ(serialPortDisplayName("/dev/cu.Printer"), "Printer");
    EXPECT_EQ(serialPortDisplayName("/dev/tty.Printer"), "Printer");
    // The prefixes cut off end in a dot, "/dev/cu." and "/dev/tty.". "/dev/ttyS0" has no dot there
    // and so keeps its whole path.
    EXPECT_EQ(serialPortDisplayName("/dev/ttyS0"), "/dev/ttyS0");
    EXPECT_EQ(serialPortDisplayName("/dev/rfcomm0"), "/dev/rfcomm0");
}

TEST(PrinterPageConnection, SerialPortsAreTheKernelsBluetoothAndUSBSerialDevices) {
    test::TempDir dev;
    // Plain files are enough, because the listing goes by name. They are created out of order to
    // show that the result is sorted, and ttyS0, null and cu.Printer must be left out.
    for (const char* name : {"ttyUSB1", "rfcomm0", "ttyS0", "ttyACM0", "ttyUSB0", "null", "cu.Printer"})
        std::ofstream(dev.path() / name).put('\n');
    EXPECT_EQ(listSerialPorts(dev.path()).join(","),
              QString::fromStdString((dev.path() / "rfcomm0").string() + "," + (dev.path() / "ttyACM0").string() + "," +
                                     (dev.path() / "ttyUSB0").string() + "," + (dev.path() / "ttyUSB1").string()));
    // A folder that does not exist gives an empty list and no error, the same as one without
    // serial devices.
    EXPECT_TRUE(listSerialPorts(dev.path() / "missing").isEmpty());

    const QStringList ports{"/dev/rfcomm0", "/dev/ttyUSB0"};
    auto values = [](const std::vector<Choice>& choices) {
        QStringList out;
        for (const auto& c : choices) out << c.title + "=" + c.value;
        return out.join(",");
    };
    EXPECT_EQ(values(serialPortChoices(ports, "/dev/rfcomm0")),
              "Please Select=,/dev/rfcomm0=/dev/rfcomm0,/dev/ttyUSB0=/dev/ttyUSB0");
    // A saved port that is not there now is added at the end under its short name, so the picker
    // can still show it. A port that is present is not listed twice, and an empty one adds nothing
    // beyond "Please Select".
    EXPECT_EQ(values(serialPortChoices(ports, "/dev/cu.Old")),
              "Please Select=,/dev/rfcomm0=/dev/rfcomm0,/dev/ttyUSB0=/dev/ttyUSB0,Old=/dev/cu.Old");
    EXPECT_EQ(values(serialPortChoices({}, "")), "Please Select=");
}

// Just one of the two members is filled: tiles when there are several command sets to choose from,
// fixed when there is one. An unknown make gets the fixed "ZPL" although the printer holds "TSPL".
TEST(PrinterPageConnection, CommandSetTilesOrTheOneLanguage) {
    struct Case {
        Kind kind;
        std::vector<QString> tiles;
        QString fixed;
    } cases[] = {
        {zpl203, {"ZPL", "EPL"}, ""},
        {escLabel, {}, "ESC/Label"},
        {{"Nobody", "Nothing", "TSPL"}, {}, "ZPL"},
        {{"Zebra", "No Such Model", "ZPL"}, {"ZPL", "ZPL II"}, ""}, // the make's first row
    };
    for (const Case& c : cases) {
        auto p = printerOf(c.kind);
        const CommandSetChoices choices = commandSetChoices(*p);
        EXPECT_EQ(choices.tiles, c.tiles) << c.kind.model;
        EXPECT_EQ(choices.fixed, c.fixed) << c.kind.model;
    }
}

// An empty name becomes "printer". Slashes turn into underscores, and so does a dot at the start,
// which would hide the file. In "../x" the first dot and the slash are replaced while the second
// dot stays, giving "_._x".
TEST(PrinterPageExport, ProposedFileName) {
    EXPECT_EQ(proposedExportFileName(""), "printer.json");
    EXPECT_EQ(proposedExportFileName("Front Desk"), "Front Desk.json");
    EXPECT_EQ(proposedExportFileName("In/Out"), "In_Out.json");
    EXPECT_EQ(proposedExportFileName(".hidden"), "_hidden.json");
    EXPECT_EQ(proposedExportFileName("../x"), "_._x.json");
}
