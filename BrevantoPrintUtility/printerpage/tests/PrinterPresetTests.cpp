// Printer presets as values (what a preset takes from a printer, what
// applying one writes back, the strict stored form) and the entries of the
// Device, Printer Options and Handling pickers over the real catalogue.
#include <gtest/gtest.h>

#include <memory>

#include "BrevantoPrinting/catalogue/LanguageDefaults.h"
#include "BrevantoPrintUtility/model/PrinterSettings.h"
#include "BrevantoPrintUtility/printerpage/PrinterPreset.h"
#include "BrevantoPrintUtility/printerpage/PrinterSettingsChoices.h"
#include "platform/json/Json.h"

using namespace brevanto;
using namespace brevanto::utility;

namespace {

// Starts from what initNewPrinter gives and sets the make, model and command set on top, so a
// setting a test leaves alone has a new printer's value. Several checks below lean on those
// values: Normal orientation, FloydSteinberg dithering, the Default backfeed and the one size "4 ×
// 6 in".
std::unique_ptr<PrinterSettings> printer(const char* make, const char* model, const char* language) {
    std::unique_ptr<PrinterSettings> p(PrinterSettings::initNewPrinter("Desk"));
    p->setMake(make);
    p->setModel(model);
    p->setLanguage(language);
    return p;
}

// The cases of the apply test edit this preset, so its values matter beyond the round trip.
// Density 20 and speed 4 must lie inside the ZPL range or the unclamped checks fail, and PeelOff
// is what the hardware cases with an empty edit put to the test. The id is fixed because the
// coding test compares the encoded text.
PrinterPreset wide() {
    PrinterPreset p;
    p.id = "7E57A1D2-0000-4000-8000-000000000001";
    p.name = "Wide";
    p.density = 20;
    p.speed = 4;
    p.orientation = "Flipped";
    p.ditherType = "Atkinson";
    p.ditherParam = 90;
    p.barcodeAutoThreshold = false;
    p.barcodeThreshold = 140;
    p.offsetX = -8;
    p.offsetY = 12;
    p.edgeSensing = "BlackMark";
    p.operationMode = "PeelOff";
    p.cutterMode = "EveryNLabels";
    p.cutterInterval = 5;
    p.feedDistance = 30;
    p.backfeedMode = "Never";
    p.pauseBetweenLabels = true;
    p.mirror = true;
    p.invert = true;
    // The second size has the first one's width and height swapped, so mixing up the two
    // dimensions or the order of the list shows in a comparison.
    p.sizes = {{"Wide", 10160, 5080}, {"Tall", 5080, 10160}};
    return p;
}

// Title and value are read out separately: the value is the form a setting stores, such as "Tear",
// the title is what the picker shows for it, such as "Tear off".
std::vector<QString> titles(const PickerChoices& c) {
    std::vector<QString> out;
    for (const Choice& e : c.entries) out.push_back(e.title);
    return out;
}

std::vector<QString> values(const PickerChoices& c) {
    std::vector<QString> out;
    for (const Choice& e : c.entries) out.push_back(e.value);
    return out;
}

} // namespace

// ---- the stored form ------------------------------------------------------------

TEST(PrinterPresetCoding, RoundTripsWithEveryKeyInFieldOrder) {
    // Sets an id and a name and nothing more, so the round trip also covers a preset without sizes
    // and with its other fields left at their defaults.
    PrinterPreset empty;
    empty.id = "A";
    empty.name = "Bare";
    const std::vector<PrinterPreset> list{wide(), empty};
    const auto data = encodePresets(list);
    ASSERT_TRUE(data);
    EXPECT_FALSE(data->contains('\n')) << "compact";
    // Decoding would accept the keys in another order, so the text itself is compared to pin how
    // it begins: id, name, density.
    EXPECT_TRUE(data->startsWith("[{\"id\":\"7E57A1D2-0000-4000-8000-000000000001\",\"name\":\"Wide\",\"density\":20,"));
    EXPECT_TRUE(data->contains("\"sizes\":[{\"name\":\"Wide\",\"width\":10160,\"height\":5080},"));
    EXPECT_EQ(decodePresets(*data), list);
    // An empty list is a valid stored form and decodes to no presets. Empty data is something else
    // and is refused in the next test.
    EXPECT_EQ(decodePresets("[]"), std::vector<PrinterPreset>{});
}

TEST(PrinterPresetCoding, OneBadPresetOrSizeRefusesTheWholeList) {
    // The edits begin from what the encoder really writes, so a refusal comes from the one edit
    // and not from a slip in hand-written JSON.
    const json::Json good = *json::parse(encodePresets({wide()})->toStdString());
    // A list of the good preset and an edited copy of it.
    auto edited = [&](auto edit) {
        // The edited copy goes second, behind an intact preset. A decoder that skipped bad entries
        // would hand back a list of one here, where nullopt is expected.
        json::Json bad = good[0];
        edit(bad);
        return QByteArray::fromStdString(json::writeCompact(json::Json::array({good[0], bad})));
    };
    struct Case {
        const char* what;
        QByteArray data;
    } refused[] = {
        {"a preset without invert", edited([](json::Json& p) { p.erase("invert"); })},
        {"a null name", edited([](json::Json& p) { p["name"] = nullptr; })},
        {"a density as text", edited([](json::Json& p) { p["density"] = "20"; })},
        {"a fractional speed", edited([](json::Json& p) { p["speed"] = 4.5; })},
        {"a Bool as a number", edited([](json::Json& p) { p["mirror"] = 1; })},
        {"a size without its width", edited([](json::Json& p) { p["sizes"][1].erase("width"); })},
        {"sizes that are no list", edited([](json::Json& p) { p["sizes"] = json::Json::object(); })},
        {"not a list", QByteArray("{\"presets\":[]}")},
        {"not JSON", QByteArray("[{")},
        {"empty data", QByteArray()},
    };
    // The result must be nullopt and not an empty list, so a caller can tell a form it can't read
    // from one that holds no presets.
    for (const Case& c : refused) EXPECT_EQ(decodePresets(c.data), std::nullopt) << c.what;

    // Keys it does not know are ignored, and an integral number written as
    // 20.0 is still a whole number.
    const auto extra = decodePresets(edited([](json::Json& p) {
        p["colourProfile"] = "/tmp/x.icc";
        p["density"] = 20.0;
    }));
    ASSERT_TRUE(extra);
    EXPECT_EQ(extra->size(), 2u);
    // Equality with the unedited preset shows both at once: the unknown key leaves no trace, and
    // 20.0 is read as 20, whereas the 4.5 above refused the list.
    EXPECT_EQ((*extra)[1], wide());
}

TEST(PrinterPresetNames, TrimHorizontalSpaceOnly) {
    EXPECT_EQ(trimmedPresetName("  Wide labels \t"), "Wide labels");
    // The no-break space U+00A0 and the thin space U+2009 count as horizontal space too, so
    // trimming blanks and tabs alone would not do.
    EXPECT_EQ(trimmedPresetName(QString::fromUtf8("\u00a0Wide\u2009")), "Wide");
    EXPECT_EQ(trimmedPresetName("\nWide\n"), "\nWide\n") << "line breaks stay";
    // A name of nothing but space becomes empty rather than being kept as typed.
    EXPECT_EQ(trimmedPresetName(" \t "), "");
}

// ---- from a printer and back ----------------------------------------------------

TEST(PrinterPresetValues, TakesTheSettingsAndSizesButNotThePrinter) {
    auto p = printer("Zebra", "GK420d", "ZPL");
    p->setDensity(14);
    p->setOrientation(PrinterSettings::PrintOrientation::Flipped);
    p->setDitherType(PrinterSettings::Dithering::Threshold);
    p->setDitherParam(200);
    p->setOperationMode("Cutter");
    p->setSizes({new LabelSize("Small", 5000, 2500), new LabelSize("Big", 10160, 15240)});
    const PrinterPreset preset = PrinterPreset::fromPrinter("Mine", *p);
    EXPECT_EQ(preset.name, "Mine");
    // 36 characters is a UUID as text with its four hyphens and without braces: 32 hex digits plus
    // 4.
    EXPECT_EQ(preset.id.size(), 36);
    EXPECT_EQ(preset.id, preset.id.toUpper());
    // A second preset from the same printer under the same name gets an id of its own, so equal
    // names don't make two presets one.
    EXPECT_NE(PrinterPreset::fromPrinter("Mine", *p).id, preset.id);
    EXPECT_EQ(preset.density, 14);
    EXPECT_EQ(preset.orientation, "Flipped");
    EXPECT_EQ(preset.ditherType, "Threshold");
    EXPECT_EQ(preset.ditherParam, 200);
    EXPECT_EQ(preset.operationMode, "Cutter");
    EXPECT_EQ(preset.sizes, (std::vector<PrinterPreset::Size>{{"Small", 5000, 2500}, {"Big", 10160, 15240}}));
}

TEST(PrinterPresetValues, ApplyClampsIgnoresUnknownNamesAndFollowsTheHardware) {
    // The limits are read from the command set's defaults instead of being written out as numbers,
    // so the clamping cases follow a change of the range.
    const auto& zpl = printing::LanguageDefaults::defaults("ZPL");
    struct Case {
        const char* what;
        const char* make;
        const char* model;
        // An empty edit applies the preset as wide() builds it, which asks for PeelOff.
        std::function<void(PrinterPreset&)> edit;
        std::function<void(const PrinterSettings&)> check;
    } cases[] = {
        {"density above the range", "Zebra", "GK420d", [](PrinterPreset& p) { p.density = 99; },
         [&](const PrinterSettings& s) { EXPECT_EQ(s.density(), zpl.densityMax); }},
        {"density below the range", "Zebra", "GK420d", [](PrinterPreset& p) { p.density = -3; },
         [&](const PrinterSettings& s) { EXPECT_EQ(s.density(), zpl.densityMin); }},
        {"speed both ways", "Zebra", "GK420d", [](PrinterPreset& p) { p.speed = 40; },
         [&](const PrinterSettings& s) { EXPECT_EQ(s.speed(), zpl.speedMax); }},
        {"speed below", "Zebra", "GK420d", [](PrinterPreset& p) { p.speed = 0; },
         [&](const PrinterSettings& s) { EXPECT_EQ(s.speed(), zpl.speedMin); }},
        {"dither parameter 300", "Zebra", "GK420d", [](PrinterPreset& p) { p.ditherParam = 300; },
         [](const PrinterSettings& s) { EXPECT_EQ(s.ditherParam(), 255); }},
        {"dither parameter -1", "Zebra", "GK420d", [](PrinterPreset& p) { p.ditherParam = -1; },
         [](const PrinterSettings& s) { EXPECT_EQ(s.ditherParam(), 0); }},
        {"an orientation in other case", "Zebra", "GK420d", [](PrinterPreset& p) { p.orientation = "flipped"; },
         [](const PrinterSettings& s) { EXPECT_EQ(s.orientation(), PrinterSettings::PrintOrientation::Normal); }},
        {"an unknown dithering", "Zebra", "GK420d", [](PrinterPreset& p) { p.ditherType = "Ordered"; },
         [](const PrinterSettings& s) { EXPECT_EQ(s.ditherType(), PrinterSettings::Dithering::FloydSteinberg); }},
        {"peel-off on a model with a peeler", "Zebra", "GK420d", [](PrinterPreset&) {},
         [](const PrinterSettings& s) { EXPECT_EQ(s.operationMode(), "PeelOff"); }},
        {"peel-off on a model without", "Zebra", "ZD220", [](PrinterPreset&) {},
         [](const PrinterSettings& s) { EXPECT_EQ(s.operationMode(), "Tear"); }},
        {"peel-off on a make the catalogue lacks", "Nobody", "Nothing", [](PrinterPreset&) {},
         [](const PrinterSettings& s) { EXPECT_EQ(s.operationMode(), "Tear"); }},
        {"a mode of another version", "Zebra", "ZD220", [](PrinterPreset& p) { p.operationMode = "Linerless"; },
         [](const PrinterSettings& s) { EXPECT_EQ(s.operationMode(), "Linerless"); }},
        {"no sizes keep the printer's", "Zebra", "GK420d", [](PrinterPreset& p) { p.sizes.clear(); },
         [](const PrinterSettings& s) {
             // The size is the one the new printer came with: a preset without sizes must not
             // leave the printer with none.
             ASSERT_EQ(s.sizes().size(), 1);
             EXPECT_EQ(s.sizes()[0]->name(), "4 × 6 in");
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh printer for each case keeps the values one case applied from reaching the checks
        // of the next.
        auto p = printer(c.make, c.model, "ZPL");
        PrinterPreset preset = wide();
        c.edit(preset);
        // A mode is weighed against the hardware only if it is known. PeelOff becomes Tear on the
        // ZD220, which has no peeler, and on a make the catalogue lacks, while the unknown
        // "Linerless" is written through even on the ZD220.
        preset.apply(*p);
        c.check(*p);
    }

    // Everything else, in one go: the values as they are, the sizes replaced
    // by the preset's in its order, command set, make and model untouched.
    auto p = printer("Zebra", "GK420d", "ZPL");
    wide().apply(*p);
    EXPECT_EQ(p->density(), 20);
    EXPECT_EQ(p->speed(), 4);
    EXPECT_EQ(p->orientation(), PrinterSettings::PrintOrientation::Flipped);
    EXPECT_EQ(p->ditherType(), PrinterSettings::Dithering::Atkinson);
    EXPECT_EQ(p->ditherParam(), 90);
    EXPECT_FALSE(p->barcodeAutoThreshold());
    EXPECT_EQ(p->barcodeThreshold(), 140);
    // A negative offset is an ordinary value and must come through without being raised to zero.
    EXPECT_EQ(p->offsetX(), -8);
    EXPECT_EQ(p->offsetY(), 12);
    EXPECT_EQ(p->edgeSensing(), "BlackMark");
    EXPECT_EQ(p->cutterMode(), "EveryNLabels");
    EXPECT_EQ(p->cutterInterval(), 5);
    EXPECT_EQ(p->feedDistance(), 30);
    EXPECT_EQ(p->backfeedMode(), "Never");
    EXPECT_TRUE(p->pauseBetweenLabels());
    EXPECT_TRUE(p->mirror());
    EXPECT_TRUE(p->invert());
    // Two sizes, not three: the new printer's own size is gone, so the list is replaced and not
    // added to. The assertion also guards the indexing below.
    ASSERT_EQ(p->sizes().size(), 2);
    EXPECT_EQ(p->sizes()[0]->name(), "Wide");
    EXPECT_EQ(p->sizes()[1]->name(), "Tall");
    EXPECT_EQ(p->sizes()[1]->width(), 5080);
    EXPECT_EQ(p->language(), "ZPL");
    EXPECT_EQ(p->model(), "GK420d");
    // Compares the sizes alone, since fromPrinter makes a new id and the whole presets would
    // differ.
    EXPECT_EQ(PrinterPreset::fromPrinter("Wide", *p).sizes, wide().sizes);
}

// ---- the pickers --------------------------------------------------------------

TEST(PrinterSettingsChoices, MakesAndModelsThroughTheEditionFilter) {
    auto epson = printer("Epson", "CW-C4000e", "ESC/Label");
    const PickerChoices makes = makeChoices(*epson);
    EXPECT_EQ(values(makes), std::vector<QString>{"Epson"}) << "only Epson speaks the edition's command sets";
    EXPECT_EQ(makes.selected, 0);
    EXPECT_FALSE(makes.enabled) << "one make: nothing to choose";
    const PickerChoices models = modelChoices(*epson);
    // A lower bound and not an exact list, so models can be added to the catalogue without
    // touching this test.
    EXPECT_GE(models.entries.size(), 2u);
    EXPECT_TRUE(models.enabled);
    EXPECT_EQ(models.entries[std::size_t(models.selected)].value, "CW-C4000e");

    auto zebra = printer("Zebra", "GK420d", "ZPL");
    EXPECT_EQ(makeChoices(*zebra).selected, -1) << "a make the edition does not drive selects nothing";
    // The catalogue does know this model, as the peel-off case above relies on its hardware. It is
    // the edition's filter that leaves the picker without entries.
    EXPECT_TRUE(modelChoices(*zebra).entries.empty());
    EXPECT_FALSE(modelChoices(*zebra).enabled);
}

TEST(PrinterSettingsChoices, ResolutionEntriesAndTheirSelection) {
    auto p = printer("Epson", "TM-C3500", "ESC/P Colour"); // 360 x 360, 720 x 360
    p->setResolution({720, 360});
    PickerChoices r = resolutionChoices(*p, false);
    // Equal resolutions on both axes are shown as one number, unequal ones as both, while the
    // stored value spells out width and height either way.
    EXPECT_EQ(titles(r), (std::vector<QString>{"360 dpi", "720 × 360 dpi", "Custom…"}));
    EXPECT_EQ(values(r), (std::vector<QString>{"w360h360", "w720h360", "custom"}));
    EXPECT_EQ(r.selected, 1);
    // The flag wins over a match: the printer still has 720 × 360, which would select entry 1.
    EXPECT_EQ(resolutionChoices(*p, true).selected, 2) << "Custom… chosen";
    p->setResolution({300, 600});
    EXPECT_EQ(resolutionChoices(*p, false).selected, 2) << "not a listed resolution";
    // An unset resolution also falls to the custom entry, unlike the pickers below that select -1
    // when nothing matches.
    p->setResolution({});
    EXPECT_EQ(resolutionChoices(*p, false).selected, 2);
}

TEST(PrinterSettingsChoices, HandlingAndOptionEntries) {
    auto cutter = printer("Zebra", "GX430t", "ZPL"); // cutter, peeler
    EXPECT_EQ(values(operationModeChoices(*cutter)), (std::vector<QString>{"Tear", "PeelOff", "Cutter"}));
    EXPECT_EQ(titles(operationModeChoices(*cutter)), (std::vector<QString>{"Tear off", "Peel off", "Cutter"}));
    // An unknown model is offered Tear alone, the same mode that applying a preset falls back to.
    EXPECT_EQ(values(operationModeChoices(*printer("Nobody", "Nothing", "ZPL"))), std::vector<QString>{"Tear"});

    auto p = printer("Zebra", "GK420d", "ZPL");
    EXPECT_EQ(values(mediaSensingChoices(*p)), (std::vector<QString>{"Gap", "BlackMark", "Continuous"}));
    EXPECT_EQ(titles(mediaSensingChoices(*p)), (std::vector<QString>{"Die-cut (gap)", "Black mark", "Continuous"}));
    p->setEdgeSensing("Notch"); // from another version: no entry, and it stays
    EXPECT_EQ(mediaSensingChoices(*p).selected, -1);
    // Building the entries must not write to the printer, or looking at the picker would lose a
    // value it can't show.
    EXPECT_EQ(p->edgeSensing(), "Notch");
    EXPECT_EQ(values(cutterModeChoices(*p)), (std::vector<QString>{"AfterJob", "EveryNLabels"}));
    EXPECT_EQ(values(backfeedChoices(*p)), (std::vector<QString>{"Default", "Always", "Never"}));
    EXPECT_EQ(backfeedChoices(*p).selected, 0);
    EXPECT_EQ(titles(orientationChoices(*p)), (std::vector<QString>{"Normal", "Flipped (180°)"}));
    p->setHead(std::nullopt);
    EXPECT_EQ(printHeadChoices(*p).selected, -1) << "None has no entry";
    p->setHead(PrinterSettings::PrintHead::Right);
    EXPECT_EQ(printHeadChoices(*p).selected, 1);

    // The fraction is cut off toward zero. 14.7 gives 14 where rounding would give 15, and -2.7
    // gives -2 where rounding down would give -3.
    const std::pair<double, qint64> slider[] = {{14.7, 14}, {14.0, 14}, {29.999, 29}, {-0.5, 0}, {-2.7, -2}};
    for (auto [position, stored] : slider) EXPECT_EQ(sliderStoredValue(position), stored) << position;
    EXPECT_EQ(speedDisplayText(6), "6 in/sec");
}
