// The conversion of the app's printer model into the record the server
// reads (makeConfig) and back (apply), and the defaults of a new printer.
// Both directions are checked over the whole field table, so a field added
// to either side without the other shows up here.
#include <gtest/gtest.h>

#include <set>

#include "BrevantoPrintUtility/model/PrinterSettings.h"
#include "BrevantoPrintUtility/model/tests/ConversionTestSupport.h"
#include "BrevantoPrintUtility/model/tests/ModelTestValues.h"

using namespace brevanto::utility;
namespace model = brevanto::model;
namespace test = brevanto::utility::test;
using brevanto::utility::Json;
using brevanto::model::PrinterConfig;
using P = PrinterSettings;

namespace {

// Record fields the conversion derives or builds from children, and model
// fields that have no place in the record.
const std::set<std::string> derivedRecordFields = {"usbSerial", "usbBackendQueue", "sizes", "extractions", "actions",
                                                   "extractionGroups"};
// "sizes", "extractions" and "actions" stand in both sets: each side has such a list, but of its
// own element types, so these are checked by their own tests and not by name and value here.
// "extractionGroupsJSON" is the text behind the record's "extractionGroups".
const std::set<std::string> modelOnlyFields = {"saved", "installedQueueName", "iconImage", "extractionGroupsJSON",
                                               "sizes", "extractions", "actions"};

// Lets forEachField visit a default-constructed record and keeps just the keys; the values play no
// part. The keys are copied into strings, so the result does not depend on what the views point
// to.
std::vector<std::string> recordFieldNames() {
    std::vector<std::string> out;
    PrinterConfig r;
    PrinterConfig::forEachField(r, [&](std::string_view key, auto&) { out.emplace_back(key); });
    return out;
}

// Visits the fields and encodes the one whose key matches. The Json form lets fields of different
// C++ types be compared with the model's getJSON through one function. A name that matches no key
// gives a default-constructed Json.
Json recordValue(const PrinterConfig& r, std::string_view name) {
    Json out;
    PrinterConfig::forEachField(r, [&](std::string_view key, const auto& v) {
        if (key == name) out = model::coding::encodeValue(v);
    });
    return out;
}

} // namespace

// Runs in both directions, because one loop alone would miss half the mistakes: the first finds
// record fields the model lacks, the second finds model fields the record lacks. A new field that
// belongs to one side must be entered in the matching set above.
TEST(PrinterConversion, RecordAndModelShareEveryFieldButTheDerivedOnes) {
    for (const std::string& name : recordFieldNames()) {
        if (derivedRecordFields.contains(name)) continue;
        const auto* f = P::field(name);
        // Has to be an ASSERT: the next line reads through f, which is null for an unknown name.
        ASSERT_NE(f, nullptr) << name << " has no model field";
        EXPECT_NE(f->getJSON, nullptr) << name;
    }
    const auto recordNames = recordFieldNames();
    for (const auto& f : P::fields()) {
        const std::string name(f.name);
        if (modelOnlyFields.contains(name)) continue;
        EXPECT_NE(std::find(recordNames.begin(), recordNames.end(), name), recordNames.end())
            << name << " has no record field";
    }
}

TEST(PrinterConversion, NewPrinterHasTheEditionsDefaults) {
    // The printer is not inserted into a context here, so the test owns it and deletes it through
    // the unique_ptr.
    std::unique_ptr<P> p(P::initNewPrinter(QStringLiteral("Kitchen")));
    EXPECT_EQ(p->name(), "Kitchen");
    // 36 is the length of a UUID written without braces: 32 hex digits and 4 hyphens. The next
    // line holds only if the text has no lower-case letter.
    EXPECT_EQ(p->id().size(), 36);
    EXPECT_EQ(p->id(), p->id().toUpper());
    EXPECT_EQ(p->make(), "Epson");
    EXPECT_EQ(p->model(), "CW-C4000e");
    EXPECT_EQ(p->language(), "ESC/Label");
    EXPECT_EQ(p->resolution(), (IntegerList{600, 600}));
    ASSERT_EQ(p->sizes().size(), 1);
    EXPECT_EQ(p->sizes()[0]->name(), "4 × 6 in");
    // Lengths are in hundredths of a millimetre: 4 in is 101.6 mm, so 10160, and 6 in is 152.4 mm,
    // so 15240.
    EXPECT_EQ(p->sizes()[0]->width(), 10160);
    EXPECT_EQ(p->sizes()[0]->height(), 15240);
    EXPECT_FALSE(p->saved());
    EXPECT_FALSE(p->installed());
    EXPECT_EQ(p->extractionGroupsJSON(), "[]");
    EXPECT_EQ(p->location(), P::defaultLocation());
    // Every other property holds the model's initial value.
    const std::set<std::string> chosen = {"id", "name", "make", "model", "language", "resolution"};
    // The names in chosen were checked above and are skipped, as are the relationships. Fields for
    // which the table has no default are passed over too, so such a field needs a check of its
    // own.
    for (const auto& f : P::fields()) {
        if (chosen.contains(std::string(f.name)) || f.isRelationship()) continue;
        if (f.hasDefault()) {
            EXPECT_EQ(f.get(*p), f.defaultValue()) << f.name;
        }
    }
    EXPECT_FALSE(p->iconImage().has_value());
    // The head is optional, and None is a value of its own, different from an absent head. The
    // ASSERT keeps the next line from reading an empty optional.
    ASSERT_TRUE(p->head().has_value());
    EXPECT_EQ(*p->head(), P::PrintHead::None);

    // A second printer of the same name must get another id, so the id cannot be derived from the
    // name.
    std::unique_ptr<P> q(P::initNewPrinter(QStringLiteral("Kitchen")));
    EXPECT_NE(p->id(), q->id());
}

// The expected value comes from the model field of the same name, so the test needs no list of its
// own and covers a new field as soon as both tables have it. Four salts give four sets of values,
// which makes a match by chance less likely.
TEST(PrinterConversion, MakeConfigCopiesEveryFieldOfTheTable) {
    P p;
    p.setId(QStringLiteral("PRINTER-1"));
    for (int salt = 1; salt <= 4; ++salt) {
        test::changeEveryField(p, salt);
        const PrinterConfig r = p.makeConfig();
        for (const std::string& name : recordFieldNames()) {
            if (derivedRecordFields.contains(name)) continue;
            const auto* f = P::field(name);
            Json expected = f->getJSON(p);
            // An absent head is null in the model's Json, but the record's head is a text and
            // holds "None" for it.
            if (name == "head" && expected.is_null()) expected = "None";
            EXPECT_EQ(recordValue(r, name), expected) << name << " salt " << salt;
        }
    }
}

// These texts are what apply matches when it reads a record, and they can differ from the
// enumerator's name: LPD is written as "Line Printer Daemon - LPR/LPD". Changing one here without
// the reading side breaks the way back.
TEST(PrinterConversion, MakeConfigWritesEnumerationsAsTheirRawTexts) {
    P p;
    const std::pair<P::NetworkType, std::string> networks[] = {
        {P::NetworkType::ZebraPrintServer, "Zebra Print Server"},
        {P::NetworkType::LPD, "Line Printer Daemon - LPR/LPD"},
        {P::NetworkType::IPP, "Internet Printing Protocol - IPP"},
        {P::NetworkType::SMB, "SMB"},
        {P::NetworkType::Socket, "HP JetDirect - Socket"},
    };
    for (const auto& [type, raw] : networks) {
        p.setNetworkType(type);
        EXPECT_EQ(p.makeConfig().networkType, raw);
    }
    const std::pair<P::ConnectionType, std::string> connections[] = {
        {P::ConnectionType::USB, "USB"},           {P::ConnectionType::Bonjour, "Bonjour"},
        {P::ConnectionType::Network, "Network"},   {P::ConnectionType::Bluetooth, "Bluetooth"},
        {P::ConnectionType::PDF, "PDF"},           {P::ConnectionType::RawToFile, "RawToFile"},
    };
    for (const auto& [type, raw] : connections) {
        p.setConnectionType(type);
        EXPECT_EQ(p.makeConfig().connectionType, raw);
    }
    // An absent head and None give the same text, so the record cannot tell them apart. The round
    // trip test at the end allows for this.
    p.setHead(std::nullopt);
    EXPECT_EQ(p.makeConfig().head, "None");
    p.setHead(P::PrintHead::None);
    EXPECT_EQ(p.makeConfig().head, "None");
    p.setHead(P::PrintHead::Right);
    EXPECT_EQ(p.makeConfig().head, "Right");
    p.setOrientation(P::PrintOrientation::Flipped);
    EXPECT_EQ(p.makeConfig().orientation, "Flipped");
    p.setDitherType(P::Dithering::JarvisJudiceNinke);
    EXPECT_EQ(p.makeConfig().ditherType, "JarvisJudiceNinke");
    // 255 is the top of the range; passed through a signed 8-bit type it would arrive as -1.
    p.setDitherParam(255);
    EXPECT_EQ(p.makeConfig().ditherParam, 255);
    // 0.5, 0.25 and 1.0 are exact in binary, so the float and the double can be compared with ==.
    p.setIconColor({0.5f, 0.25f, 1.0f});
    const auto c = p.makeConfig().iconColor;
    EXPECT_EQ(c.red, 0.5);
    EXPECT_EQ(c.green, 0.25);
    EXPECT_EQ(c.blue, 1.0);
    // 0.1 has no exact binary form. The float nearest to it, widened to double, is about
    // 0.1000000015, so a comparison with the double literal 0.1 would fail.
    p.setIconBackgroundColor({0.1f, 0.7f, 1.0f / 3.0f});
    EXPECT_EQ(p.makeConfig().iconBackgroundColor.red, double(0.1f)); // widened, not re-rounded
}

// The serial is read from the device URI and the queue is the sanitised printer name plus "-dev":
// in "Label #1 Desk" both blanks and the # become underscores, giving "Label__1_Desk-dev". For the
// other connection types both stay empty, even when the URI carries a serial item.
TEST(PrinterConversion, OnlyUSBPrintersGetASerialAndABackendQueue) {
    struct Case {
        P::ConnectionType type;
        QString name, uri;
        std::string serial, backend;
    } cases[] = {
        {P::ConnectionType::USB, "Label #1 Desk", "usb://P?serial=ZB%201&location=5", "ZB 1", "Label__1_Desk-dev"},
        {P::ConnectionType::USB, "", "usb://P", "", "BrevantoPrinter-dev"},
        {P::ConnectionType::USB, "Büro", "not a uri at all", "", "Buro-dev"}, // in ASCII, as the helper takes it
        {P::ConnectionType::Bonjour, "Label #1", "bonjour://x?serial=S1", "", ""},
        {P::ConnectionType::Network, "Label", "usb://P?serial=S1", "", ""},
        {P::ConnectionType::RawToFile, "Label", "/tmp/out?serial=S1", "", ""},
    };
    for (const auto& c : cases) {
        // Each case gets a fresh printer, so no name or URI is left over from the one before.
        P p;
        p.setConnectionType(c.type);
        p.setName(c.name);
        p.setDeviceURI(c.uri);
        const PrinterConfig r = p.makeConfig();
        EXPECT_EQ(r.usbSerial, c.serial) << c.name.toStdString();
        EXPECT_EQ(r.usbBackendQueue, c.backend) << c.name.toStdString();
    }
}

// A size's id is its name, a bar, then width x height; an extraction's id is its name; an action's
// id is its name or, without one, a generated text. None of them has to be unique within its list.
TEST(PrinterConversion, ChildRecordsTakeTheirIdsFromTheirValues) {
    P p;
    EXPECT_TRUE(p.makeConfig().sizes.empty());
    EXPECT_TRUE(p.makeConfig().extractions.empty());
    EXPECT_TRUE(p.makeConfig().actions.empty());

    // Two equal sizes show that duplicates are not merged, and the third shows that an empty name
    // and zero lengths still give an id, "|0x0". The printer becomes the parent of the objects
    // passed to it, so the test does not delete them.
    p.setSizes({new LabelSize(QStringLiteral("4x6 Inch"), 10160, 15240),
                new LabelSize(QStringLiteral("4x6 Inch"), 10160, 15240), new LabelSize(QString(), 0, 0)});
    // The last three numbers include the scale, 75, and end with the vertical offset, -6, which
    // must keep its sign. The second extraction has the same name but other values, so mixing up
    // the two would show.
    auto* e1 = new LabelExtraction(QStringLiteral("Half"), 21000, 29700, new LabelSize(QStringLiteral("L"), 100, 200),
                                   75, 5, -6);
    e1->setRotation(90);
    e1->setMultiLabelHGap(30);
    e1->setMultiLabelVGap(20);
    auto* e2 = new LabelExtraction(QStringLiteral("Half"), 1, 2, new LabelSize(QStringLiteral("M"), 3, 4), 100, 0, 0);
    p.setExtractions({e1, e2});
    auto* named = new PrintAction();
    named->setName(QStringLiteral("Archive"));
    // Order 5 stands ahead of order 1 on purpose: sorting by order would swap the two actions and
    // fail the checks below.
    named->setOrder(5);
    auto* unnamed = new PrintAction();
    unnamed->setTiming(QStringLiteral("before"));
    unnamed->setOrder(1);
    unnamed->setParameters({{QStringLiteral("folder"), QStringLiteral("~/Out")}});
    p.setActions({named, unnamed});

    const PrinterConfig r = p.makeConfig();
    ASSERT_EQ(r.sizes.size(), 3u);
    EXPECT_EQ(r.sizes[0].id, "4x6 Inch|10160x15240");
    EXPECT_EQ(r.sizes[1], r.sizes[0]); // both kept, same id
    EXPECT_EQ(r.sizes[2].id, "|0x0");

    ASSERT_EQ(r.extractions.size(), 2u);
    EXPECT_EQ(r.extractions[0].id, "Half");
    EXPECT_EQ(r.extractions[1].id, "Half");
    EXPECT_EQ(r.extractions[0].labelSize.id, "L|100x200");
    EXPECT_EQ(r.extractions[0].scale, 75);
    EXPECT_EQ(r.extractions[0].yOffset, -6);
    EXPECT_EQ(r.extractions[0].rotation, 90);
    EXPECT_EQ(r.extractions[0].multiLabelHGap, 30);
    EXPECT_EQ(r.extractions[0].multiLabelVGap, 20);
    EXPECT_EQ(r.extractions[1].paperHeight, 2);

    // Kept in the model's order, not sorted by `order`.
    ASSERT_EQ(r.actions.size(), 2u);
    EXPECT_EQ(r.actions[0].id, "Archive");
    EXPECT_EQ(r.actions[0].order, 5);
    EXPECT_EQ(r.actions[1].timing, "before");
    EXPECT_EQ(r.actions[1].parameters.at("folder"), "~/Out");
    // Without a name there is nothing to build the id from, so it is a generated text of 36
    // characters. Two records of an unchanged printer therefore differ if it has an unnamed
    // action.
    EXPECT_EQ(r.actions[1].id.size(), 36u);
    EXPECT_NE(p.makeConfig().actions[1].id, r.actions[1].id); // new every time
    EXPECT_EQ(p.makeConfig().actions[0].id, "Archive");
}

// The model holds the groups as text and decodes them on reading. Text that is not a list of
// groups reads as no groups, and the caller gets no sign of the difference.
TEST(PrinterConversion, ExtractionGroupsLiveAsJSONText) {
    P p;
    // Covers an empty list, empty text, text that is no JSON, a wrong outer type and wrong
    // elements. A single wrong element empties the whole result: [{"name": "A"}, "x"] does not
    // give a list of one.
    for (const char* text : {"[]", "", "not json", "{}", "[1]", R"([{"name": "A"}, "x"])", "null", "[[]]"}) {
        p.setExtractionGroupsJSON(QString::fromUtf8(text));
        EXPECT_TRUE(p.extractionGroups().empty()) << text;
        EXPECT_TRUE(p.makeConfig().extractionGroups.empty()) << text;
    }
    p.setExtractionGroups({});
    EXPECT_EQ(p.extractionGroupsJSON(), "[]");

    model::ExtractionGroupConfig g;
    g.name = "Two up";
    g.gridAcross = 2;
    model::ExtractionRegionConfig region;
    region.name = "Left ünï";
    region.cropLeft = 150;
    // A default region and a default group go along, so that values left unset are shown to
    // survive the text as well.
    g.regions = {region, model::ExtractionRegionConfig{}};
    p.setExtractionGroups({g, model::ExtractionGroupConfig{}});
    const auto back = p.extractionGroups();
    ASSERT_EQ(back.size(), 2u);
    EXPECT_EQ(back[0], g);
    EXPECT_EQ(p.makeConfig().extractionGroups, back);

    // A text that would not read back as the groups is not stored.
    g.name = std::string("bad \xff utf-8");
    // The byte 0xFF occurs in no valid UTF-8, so the name cannot be carried by JSON. The two
    // groups set before stay as they were; they are not cleared.
    p.setExtractionGroups({g});
    EXPECT_EQ(p.extractionGroups(), back);
}

// ---- record to model ----------------------------------------------------------

namespace {

// Gives each test a printer that already belongs to a context, since apply takes that context
// along with the record. If the insertion fails, the ASSERT in SetUp keeps the test body from
// running.
struct ApplyFixture : ::testing::Test {
    test::MemoryContext mem;
    P* printer = nullptr;

    void SetUp() override {
        printer = P::initNewPrinter(QStringLiteral("Target"));
        ASSERT_TRUE(mem.context.insert(printer));
    }
    // Returns the fixture's printer itself, not a copy, so a reference kept from one call shows
    // the values of the next.
    P& apply(const PrinterConfig& r) {
        printer->apply(r, mem.context);
        return *printer;
    }
};

} // namespace

TEST_F(ApplyFixture, UnknownEnumerationTextsFallBackToTheirDefaultCase) {
    // The first two rows hold known texts, which must map to their own cases. The other three hold
    // near misses: matching is exact, so "usb", "LEFT", "Threshold " with its trailing blank and
    // the enumerator name "LPD" all count as unknown.
    struct Case {
        std::string connection, network, orientation, head, dither;
        P::ConnectionType c;
        P::NetworkType n;
        P::PrintOrientation o;
        P::PrintHead h;
        P::Dithering d;
    } cases[] = {
        {"Bonjour", "Line Printer Daemon - LPR/LPD", "Flipped", "Left", "Atkinson", P::ConnectionType::Bonjour,
         P::NetworkType::LPD, P::PrintOrientation::Flipped, P::PrintHead::Left, P::Dithering::Atkinson},
        {"RawToFile", "HP JetDirect - Socket", "Normal", "Right", "Bayer", P::ConnectionType::RawToFile,
         P::NetworkType::Socket, P::PrintOrientation::Normal, P::PrintHead::Right, P::Dithering::Bayer},
        {"usb", "LPD", "flipped", "left", "", P::ConnectionType::USB, P::NetworkType::ZebraPrintServer,
         P::PrintOrientation::Normal, P::PrintHead::None, P::Dithering::FloydSteinberg},
        {"Serial", "Socket", "Upside down", "LEFT", "Threshold ", P::ConnectionType::USB,
         P::NetworkType::ZebraPrintServer, P::PrintOrientation::Normal, P::PrintHead::None,
         P::Dithering::FloydSteinberg},
        {"", "IPP", "", "", "floydsteinberg", P::ConnectionType::USB, P::NetworkType::ZebraPrintServer,
         P::PrintOrientation::Normal, P::PrintHead::None, P::Dithering::FloydSteinberg},
    };
    for (const auto& c : cases) {
        // Start from values that differ from every fallback.
        printer->setConnectionType(P::ConnectionType::PDF);
        printer->setNetworkType(P::NetworkType::SMB);
        printer->setOrientation(P::PrintOrientation::Flipped);
        // Absent rather than None, so that a head of None afterwards can come from nothing but
        // apply.
        printer->setHead(std::nullopt);
        printer->setDitherType(P::Dithering::JarvisJudiceNinke);
        PrinterConfig r;
        r.connectionType = c.connection;
        r.networkType = c.network;
        r.orientation = c.orientation;
        r.head = c.head;
        r.ditherType = c.dither;
        const P& p = apply(r);
        EXPECT_EQ(p.connectionType(), c.c) << c.connection;
        EXPECT_EQ(p.networkType(), c.n) << c.network;
        EXPECT_EQ(p.orientation(), c.o) << c.orientation;
        ASSERT_TRUE(p.head().has_value()) << c.head;
        EXPECT_EQ(*p.head(), c.h) << c.head;
        EXPECT_EQ(p.ditherType(), c.d) << c.dither;
    }
}

TEST_F(ApplyFixture, DitherParamIsClampedAndColoursNarrowedToTheNearestFloat) {
    // The record holds 64 bits, the model 0 to 255. The limit must be applied before narrowing:
    // 300 cut down to 8 bits would become 44 instead of 255.
    const std::pair<std::int64_t, int> params[] = {{-5, 0}, {0, 0}, {128, 128}, {255, 255}, {300, 255},
                                                   {INT64_MIN, 0}, {INT64_MAX, 255}};
    for (const auto& [in, out] : params) {
        PrinterConfig r;
        r.ditherParam = in;
        EXPECT_EQ(apply(r).ditherParam(), out) << in;
    }
    PrinterConfig r;
    // 1e300 is far beyond the largest float, about 3.4e38, and becomes FLT_MAX with its sign kept.
    // The 2.0 below stays 2.0, so components are not limited to the range 0 to 1.
    r.iconColor = {0.1, 1.0 / 3.0, 1e300};
    r.iconBackgroundColor = {0.5, 0.25, 1.0};
    r.iconGradientColor = {-1e300, 2.0, 0.0};
    const P& p = apply(r);
    EXPECT_EQ(p.iconColor(), (ColorComponents{0.1f, 1.0f / 3.0f, FLT_MAX}));
    EXPECT_EQ(p.iconBackgroundColor(), (ColorComponents{0.5f, 0.25f, 1.0f}));
    EXPECT_EQ(p.iconGradientColor(), (ColorComponents{-FLT_MAX, 2.0f, 0.0f}));
    // Out of range does not become infinity, which JSON cannot carry.
    EXPECT_EQ(p.makeConfig().iconColor.blue, double(FLT_MAX));
}

TEST_F(ApplyFixture, ChildrenAreReplacedByNewObjectsBuiltFromTheRecord) {
    test::addChildren(*printer);
    // Saved first, so that the old children are in the store and their removal can be seen there
    // later.
    ASSERT_TRUE(mem.context.save());
    // The old pointers are kept for comparing addresses and are not read through after apply.
    const QList<LabelSize*> oldSizes = printer->sizes();
    const QList<PrintAction*> oldActions = printer->actions();

    PrinterConfig r = printer->makeConfig();
    r.actions[0].id = "";        // record ids of children play no part
    r.sizes[0].id = "whatever";
    // One changed value tells the new extraction from the old; the vertical gap stays at 20, to
    // show that its neighbour was not touched.
    r.extractions[0].multiLabelHGap = 31;
    apply(r);
    ASSERT_EQ(printer->sizes().size(), 2);
    for (LabelSize* s : printer->sizes()) EXPECT_FALSE(oldSizes.contains(s));
    for (PrintAction* a : printer->actions()) EXPECT_FALSE(oldActions.contains(a));
    EXPECT_EQ(printer->sizes()[0]->name(), "4x6 Inch");
    EXPECT_EQ(printer->actions()[0]->name(), "Mail the office");
    EXPECT_EQ(printer->extractions()[0]->multiLabelHGap(), 31);
    EXPECT_EQ(printer->extractions()[0]->multiLabelVGap(), 20);
    EXPECT_EQ(printer->extractions()[0]->labelSize()->name(), "A6");
    EXPECT_EQ(printer->extractions()[0]->scale(), 80);
    ASSERT_EQ(printer->extractionGroups().size(), 2u);
    EXPECT_EQ(printer->extractionGroups()[0].regions[0].cropTop, 500);

    // Stored, the old children are gone and the new ones are there.
    ASSERT_TRUE(mem.context.save());
    // Read from the store, not from the context. Had the old children stayed with the printer
    // beside the new ones, the counts would be 4 instead of 2.
    auto stored = mem.store->readPrinters();
    ASSERT_TRUE(stored);
    ASSERT_EQ(stored->size(), 1u);
    EXPECT_EQ((*stored)[0].sizes.size(), 2u);
    EXPECT_EQ((*stored)[0].extractions.size(), 2u);
    EXPECT_EQ((*stored)[0].actions.size(), 2u);

    // Empty lists in the record mean no children, not "leave as they are". The groups' text
    // becomes "[]" and not an empty text.
    r.sizes.clear();
    r.extractions.clear();
    r.actions.clear();
    r.extractionGroups.clear();
    apply(r);
    EXPECT_TRUE(printer->sizes().isEmpty());
    EXPECT_TRUE(printer->extractions().isEmpty());
    EXPECT_TRUE(printer->actions().isEmpty());
    EXPECT_EQ(printer->extractionGroupsJSON(), "[]");
    ASSERT_TRUE(mem.context.save());
    stored = mem.store->readPrinters();
    ASSERT_TRUE(stored);
    EXPECT_TRUE((*stored)[0].sizes.empty());
    EXPECT_TRUE((*stored)[0].extractions.empty());
    EXPECT_TRUE((*stored)[0].actions.empty());
}

// makeConfig then apply gives back every value of the table, over several
// different sets of values.
TEST_F(ApplyFixture, ApplyingTheRecordOfAPrinterGivesBackEveryValue) {
    for (int salt = 1; salt <= 4; ++salt) {
        P source;
        source.setId(QStringLiteral("SOURCE"));
        test::changeEveryField(source, salt);
        if (salt == 2) test::addChildren(source);
        source.setExtractionGroupsJSON(salt == 3 ? QStringLiteral("not groups") : source.extractionGroupsJSON());
        // After this line salt 2 keeps its own groups, salt 3 has text that does not decode, and
        // salts 1 and 4 have an empty list.
        if (salt != 2 && salt != 3) source.setExtractionGroupsJSON(QStringLiteral("[]"));

        const QString id = printer->id();
        // These are given new values in every round, so that apply overwriting them would show.
        // The printer itself is reused, so each record must also replace what the previous one
        // left.
        printer->setSaved(salt % 2 == 0);
        printer->setInstalledQueueName(QStringLiteral("Queue %1").arg(salt));
        printer->setIconImage(QByteArray("\x89PNG", 4));
        const bool saved = printer->saved();
        apply(source.makeConfig());

        // The printer keeps what the record does not carry.
        EXPECT_EQ(printer->id(), id);
        EXPECT_EQ(printer->saved(), saved);
        EXPECT_EQ(printer->installedQueueName(), QStringLiteral("Queue %1").arg(salt));
        EXPECT_EQ(printer->iconImage(), QByteArray("\x89PNG", 4));
        if (!source.head()) source.setHead(P::PrintHead::None); // absent becomes None
        if (salt == 3) source.setExtractionGroupsJSON(QStringLiteral("[]")); // text that did not decode
        // The four names left out were compared one by one above with what the printer had before
        // apply.
        test::expectSameValues(source, *printer, {"id", "saved", "installedQueueName", "iconImage"});
    }
}
