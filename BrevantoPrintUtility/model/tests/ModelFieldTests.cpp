// The field tables: their order and shape, the initial values of new
// objects, the stored raw texts of the enumerations, and the JSON form every
// field offers to the record conversion.
#include <gtest/gtest.h>

#include <QMetaProperty>

#include "BrevantoPrintUtility/model/PrinterSettings.h"
#include "BrevantoPrintUtility/model/tests/ModelTestValues.h"

using namespace brevanto::utility;
using P = PrinterSettings;

namespace {

// Copies the names out of an object's field table in table order. The tests compare the result
// with a literal list, so a moved field fails just as a missing one does.
template <class Object>
std::vector<std::string> names() {
    std::vector<std::string> out;
    for (const auto& f : Object::fields()) out.emplace_back(f.name);
    return out;
}

} // namespace

TEST(ModelFields, PrinterSettingsTableHasTheSixtyPropertiesInSchemaOrder) {
    const auto fields = P::fields();
    // Fatal on a mismatch, because the fixed positions read below would run past the end of a
    // shorter table.
    ASSERT_EQ(fields.size(), 60u);
    EXPECT_EQ(fields.front().name, "id");
    EXPECT_TRUE(fields.front().isUnique());
    EXPECT_FALSE(fields.front().hasDefault());
    EXPECT_EQ(fields.back().name, "extractionGroupsJSON");
    // Positions count from zero; the three relationships sit side by side at 37 to 39.
    EXPECT_EQ(fields[37].name, "sizes");
    EXPECT_EQ(fields[38].name, "extractions");
    EXPECT_EQ(fields[39].name, "actions");
    int unique = 0, relationships = 0, optional = 0;
    for (const auto& f : fields) {
        // Each flag adds 0 or 1, so the sums count the fields that have it.
        unique += f.isUnique();
        relationships += f.isRelationship();
        optional += f.isOptional();
        if (f.isRelationship()) {
            EXPECT_EQ(f.kind, FieldKind::toMany);
            // A relationship has no JSON getter to call, so code that walks the table must test
            // isRelationship() first, as the round trip test below does.
            EXPECT_EQ(f.getJSON, nullptr);
        }
    }
    EXPECT_EQ(unique, 1);
    EXPECT_EQ(relationships, 3);
    EXPECT_EQ(optional, 2); // head and iconImage
    EXPECT_EQ(P::field("head")->kind, FieldKind::optionalEnumeration);
    EXPECT_EQ(P::field("iconImage")->kind, FieldKind::optionalBytes);
    EXPECT_FALSE(P::field("iconImage")->hasDefault());
    EXPECT_EQ(P::field("ditherParam")->kind, FieldKind::uint8);
    EXPECT_EQ(P::field("ditherParam")->defaultValue(), QVariant(128));
    // An unknown name gives a null pointer rather than an error. The lookups above dereference
    // directly because their names are known to be in the table.
    EXPECT_EQ(P::field("nonsense"), nullptr);

    // Every field is also a Qt property with a change signal, so forms can
    // bind to it by name.
    P p;
    for (const auto& f : fields) {
        // The lookup needs null-terminated text, which the temporary std::string supplies until
        // the call is over. A name that is no property gives -1, and the fatal check below keeps
        // that from being used as an index.
        const int idx = p.metaObject()->indexOfProperty(std::string(f.name).c_str());
        ASSERT_GE(idx, 0) << f.name;
        EXPECT_TRUE(p.metaObject()->property(idx).hasNotifySignal()) << f.name;
    }
}

TEST(ModelFields, ChildTablesFollowTheirSchemas) {
    EXPECT_EQ(names<LabelSize>(), (std::vector<std::string>{"name", "width", "height"}));
    EXPECT_EQ(names<LabelExtraction>(),
              (std::vector<std::string>{"name", "paperWidth", "paperHeight", "labelSize", "scale", "xOffset", "yOffset",
                                        "rotation", "multiLabelHGap", "multiLabelVGap"}));
    // Position 3 is labelSize in the list just checked. The relationship names its target entity
    // as text.
    EXPECT_EQ(LabelExtraction::fields()[3].kind, FieldKind::toOne);
    EXPECT_EQ(LabelExtraction::fields()[3].relatedEntity, "LabelSize");
    EXPECT_EQ(names<PrintAction>(), (std::vector<std::string>{"name", "type", "parameters", "timing", "order"}));
    EXPECT_EQ(PrintAction::fields()[2].kind, FieldKind::stringMap);
}

TEST(ModelFields, NewObjectsHoldTheInitialValues) {
    P p;
    EXPECT_TRUE(p.id().isEmpty());
    EXPECT_EQ(p.name(), "Untitled Printer");
    EXPECT_FALSE(p.location().isEmpty());
    EXPECT_EQ(p.resolution(), (IntegerList{203, 203}));
    EXPECT_EQ(p.orientation(), P::PrintOrientation::Normal);
    // The optional has to hold a value before the next line dereferences it. An absent head is a
    // different state from the case None.
    ASSERT_TRUE(p.head().has_value()); // present, the case None
    EXPECT_EQ(*p.head(), P::PrintHead::None);
    EXPECT_FALSE(p.iconImage().has_value());
    EXPECT_TRUE(p.shared());
    EXPECT_TRUE(p.airPrint());
    EXPECT_EQ(p.serialBaud(), 9600);
    EXPECT_EQ(p.iconColor(), (ColorComponents{0, 0, 0}));
    EXPECT_EQ(p.networkType(), P::NetworkType::ZebraPrintServer);
    EXPECT_EQ(p.connectionType(), P::ConnectionType::USB);
    EXPECT_EQ(p.ditherType(), P::Dithering::FloydSteinberg);
    EXPECT_EQ(p.ditherParam(), 128);
    EXPECT_TRUE(p.barcodeAutoThreshold());
    EXPECT_EQ(p.gap(), 300);
    EXPECT_EQ(p.cutterInterval(), 1);
    EXPECT_EQ(p.extractionGroupsJSON(), "[]");
    EXPECT_TRUE(p.sizes().isEmpty());
    // The table's defaults are the values a new object holds.
    for (const auto& f : P::fields()) {
        // Fields without a default, such as id and iconImage, offer nothing to compare with.
        if (!f.hasDefault() || f.isRelationship()) continue;
        EXPECT_EQ(f.defaultValue(), f.get(p)) << f.name;
    }

    PrintAction a;
    EXPECT_EQ(a.name(), "");
    EXPECT_EQ(a.type(), "saveToFolder");
    EXPECT_TRUE(a.parameters().isEmpty());
    EXPECT_EQ(a.timing(), "after");
    EXPECT_EQ(a.order(), 0);

    // Lengths are in hundredths of a millimetre: 21000 is the 210 mm width of A4, and 10160 is 4
    // inches. The last three arguments are scale, xOffset and yOffset; rotation and both gaps are
    // not passed and start at 0.
    LabelExtraction e(QStringLiteral("e"), 21000, 29700, new LabelSize(QStringLiteral("l"), 10160, 15240), 100, 5, 6);
    EXPECT_EQ(e.scale(), 100);
    EXPECT_EQ(e.rotation(), 0);
    EXPECT_EQ(e.multiLabelHGap(), 0);
    EXPECT_EQ(e.multiLabelVGap(), 0);
    EXPECT_EQ(e.xOffset(), 5);
    EXPECT_EQ(e.labelSize()->width(), 10160);
}

TEST(ModelFields, EnumerationsReadOnlyTheirExactRawTexts) {
    EXPECT_EQ(fromRawValue<P::NetworkType>(QStringView(u"SMB")), P::NetworkType::SMB);
    EXPECT_EQ(fromRawValue<P::NetworkType>(QStringView(u"Line Printer Daemon - LPR/LPD")), P::NetworkType::LPD);
    // The first two are enumerator names, not stored texts: LPD is stored as "Line Printer Daemon
    // - LPR/LPD". The others differ from "SMB" by case or by a leading space, so neither is folded
    // or trimmed.
    for (const char16_t* bad : {u"Socket", u"LPD", u"smb", u" SMB"})
        EXPECT_FALSE(fromRawValue<P::NetworkType>(QStringView(bad)).has_value());
    EXPECT_EQ(fromRawValue<P::ConnectionType>(std::string_view("RawToFile")), P::ConnectionType::RawToFile);
    EXPECT_FALSE(fromRawValue<P::ConnectionType>(std::string_view("Raw To File")).has_value());
    // Empty text gives no value instead of falling back to a default case, so the caller has to
    // choose what to do then.
    EXPECT_FALSE(fromRawValue<P::PrintOrientation>(QStringView(u"")).has_value());
    EXPECT_EQ(rawValue(P::NetworkType::Socket), "HP JetDirect - Socket");
    EXPECT_EQ(rawValues<P::Dithering>(),
              (QStringList{"Threshold", "FloydSteinberg", "Atkinson", "JarvisJudiceNinke", "Bayer"}));
    EXPECT_EQ(rawValues<P::PrintHead>(), (QStringList{"None", "Left", "Right"}));
    EXPECT_EQ(allCases<P::ConnectionType>().size(), 6);
}

TEST(ModelFields, ColorComponentsNeedAllThreeNumbers) {
    auto c = ColorComponents::fromJSON(Json::parse(R"({"red": 1, "green": 0.5, "blue": 0})"));
    ASSERT_TRUE(c);
    EXPECT_EQ(*c, (ColorComponents{1.0f, 0.5f, 0.0f}));
    EXPECT_FALSE(ColorComponents::fromJSON(Json::parse(R"({"red": 1, "green": 0.5})")));
    EXPECT_FALSE(ColorComponents::fromJSON(Json::parse(R"({"red": 1, "green": "0.5", "blue": 0})")));
    EXPECT_FALSE(ColorComponents::fromJSON(Json::parse("[1, 0.5, 0]")));
    // Neither 0.1 nor a third is exact in binary, so rounding on the way would show. Widening a
    // float to double is exact, and narrowing it again gives the same float.
    const ColorComponents odd{0.1f, 0.7f, 1.0f / 3.0f};
    EXPECT_EQ(ColorComponents::fromJSON(odd.toJSON()), odd); // floats survive the double detour
}

// Every field's JSON form reads back into another object unchanged; a JSON
// value of the wrong type is refused and changes nothing.
TEST(ModelFields, EveryFieldRoundTripsThroughItsJSONForm) {
    P source, target;
    for (const auto& f : P::fields()) {
        if (f.isRelationship()) continue;
        // The new value is derived from the current one so as to differ from it. The target still
        // holds the initial value, so a setter that reported success without storing anything
        // would fail the comparison below.
        ASSERT_TRUE(f.set(source, test::otherValue(f, f.get(source), 3))) << f.name;
        const Json j = f.getJSON(source);
        ASSERT_TRUE(f.setJSON(target, j)) << f.name << " " << j.dump();
        EXPECT_EQ(f.get(target), f.get(source)) << f.name;
        const QVariant before = f.get(target);
        // Fields written as text, enumerations included, are offered a number and the others a
        // text: head gets 42, ditherParam gets "not this kind".
        const Json wrong = j.is_string() ? Json(42) : Json("not this kind");
        EXPECT_FALSE(f.setJSON(target, wrong)) << f.name;
        EXPECT_EQ(f.get(target), before) << f.name;
    }
    EXPECT_EQ(P::field("head")->getJSON(P()), Json("None"));
    P absent;
    // With no value the field writes null, while the case None above writes the text "None"; the
    // two must stay distinct in JSON.
    absent.setHead(std::nullopt);
    EXPECT_TRUE(P::field("head")->getJSON(absent).is_null());
    EXPECT_TRUE(P::field("iconImage")->getJSON(absent).is_null());
    EXPECT_EQ(P::field("networkType")->getJSON(absent), Json("Zebra Print Server"));
    EXPECT_EQ(P::field("resolution")->getJSON(absent), Json::parse("[203, 203]"));
    // One above the largest 8-bit value, 255: it must be refused, not wrapped round to 0.
    EXPECT_FALSE(P::field("ditherParam")->setJSON(absent, Json(256)));
    // A string is the right JSON type here, so this refusal depends on the content being
    // decodable.
    EXPECT_FALSE(P::field("iconImage")->setJSON(absent, Json("%%% not base64")));

    PrintAction a, b;
    // Covers non-ASCII text and a null string. Qt treats null and empty strings as equal, so the
    // comparison holds whichever of the two comes back.
    a.setParameters({{QStringLiteral("folder"), QStringLiteral("~/Ünï")}, {QStringLiteral("x"), QString()}});
    ASSERT_TRUE(PrintAction::fields()[2].setJSON(b, PrintAction::fields()[2].getJSON(a)));
    EXPECT_EQ(b.parameters(), a.parameters());
}
