/*
 * Checks the two forms that quality settings take: the ^S commands of an ESC/Label job and the
 * JSON text they are kept in. Command tests start from the defaults, change a few fields and
 * compare the whole command text, so an extra or misplaced command fails as surely as a lost one.
 * Media type, model and the switch that turns correction off decide which fields are sent. The
 * JSON tests then show that writing is exact while reading is tolerant.
 */
#include <gtest/gtest.h>

#include <functional>

#include "BrevantoPrinting/colour/ColourQuality.h"
#include "platform/json/Json.h"

using namespace brevanto;
using printing::ColourQuality;
// Text fields are set from std::string values (the "s" literals): g++ 12 at
// -O3 warns falsely (-Wrestrict) when short C literals are assigned to them.
using namespace std::string_literals;

// Shows several rules at once. Brightness 40 is limited to 25, saturation -3 passes as it is, and
// contrast 0 is still sent because a correction is chosen. Quality S is dropped, as G1 takes only
// N, Q and M, and speed 150 is sent as 6.
TEST(ColourQuality, WorkedExample) {
    ColourQuality q;
    q.mediaType = "G1"s;
    q.correction = "E"s;
    q.brightness = 40;
    q.saturation = -3;
    q.contrast = 0;
    q.printQuality = "S"s; // not taken on glossy paper
    q.direction = "U"s;
    q.speed = "150"s;
    // The first argument says whether correction is turned off. The model matters as well: the
    // direction command is sent only because this name belongs to the C6000 class.
    EXPECT_EQ(q.escLabelCommands(false, "CW-C6000Ae"),
              "^S(CLM,T,G1\n^S(CPC,C,E\n^S(CPC,R,25\n^S(CPC,A,-3\n^S(CPC,O,0\n^S(CMP,D,U\n^S(CMP,S,6\n");
}

TEST(ColourQuality, CommandRules) {
    // One change to the default settings, the two arguments of escLabelCommands(), and the
    // complete text expected from them.
    struct Case {
        const char* what;
        std::function<void(ColourQuality&)> set;
        bool correctionOff;
        const char* model;
        const char* commands;
    };
    // Turning correction off replaces the chosen one with D, and D carries no adjustments. With N
    // the three adjustments follow, each limited to -25 to 25, so -100 becomes -25 and 26 becomes
    // 25. An unknown media type is left out without blocking print quality M, while matte M1 does
    // block it. The model name is searched for its class, so "Epson CW-C6500Pe" counts although it
    // starts with another word. The edge, preference and speed commands do not depend on the
    // model.
    const Case cases[] = {
        {"all defaults", [](ColourQuality&) {}, false, "CW-C6000", ""},
        {"unknown media", [](ColourQuality& q) { q.mediaType = "X1"s; q.printQuality = "M"s; }, false, "CW-C6000",
         "^S(CPC,Q,M\n"},
        {"correction off wins over the printer's", [](ColourQuality& q) { q.correction = "V"s; q.brightness = 5; },
         true, "CW-C4000", "^S(CPC,C,D\n"},
        {"correction off with none chosen", [](ColourQuality&) {}, true, "CW-C4000", "^S(CPC,C,D\n"},
        {"no correction sends no adjustments", [](ColourQuality& q) { q.correction = "D"s; q.contrast = 9; }, false,
         "CW-C4000", "^S(CPC,C,D\n"},
        {"adjustments clamped",
         [](ColourQuality& q) { q.correction = "N"s; q.brightness = -100; q.saturation = 26; q.contrast = -25; },
         false, "", "^S(CPC,C,N\n^S(CPC,R,-25\n^S(CPC,A,25\n^S(CPC,O,-25\n"},
        {"unknown correction", [](ColourQuality& q) { q.correction = "e"s; q.brightness = 3; }, false, "", ""},
        {"quality commands need a C6000-class model",
         [](ColourQuality& q) { q.printQuality = "N"s; q.direction = "B"s; }, false, "CW-C4000", ""},
        {"model names compare case-sensitively",
         [](ColourQuality& q) { q.printQuality = "N"s; q.direction = "B"s; }, false, "cw-c6000", ""},
        {"C6500 takes them", [](ColourQuality& q) { q.printQuality = "N"s; q.direction = "B"s; }, false,
         "Epson CW-C6500Pe", "^S(CPC,Q,N\n^S(CMP,D,B\n"},
        {"max quality not on matte", [](ColourQuality& q) { q.mediaType = "M1"s; q.printQuality = "M"s; }, false,
         "CW-C6010", "^S(CLM,T,M1\n"},
        {"max quality on high gloss", [](ColourQuality& q) { q.mediaType = "PG1"s; q.printQuality = "M"s; }, false,
         "CW-C6010", "^S(CLM,T,PG1\n^S(CPC,Q,M\n"},
        {"unknown direction", [](ColourQuality& q) { q.direction = "u"s; }, false, "CW-C6000", ""},
        {"flags", [](ColourQuality& q) { q.edgeCorrection = true; q.preferQuality = true; q.speed = "300"s; }, false,
         "", "^S(CPC,E,E\n^S(CMP,F,1\n^S(CMP,S,12\n"},
        {"other speeds", [](ColourQuality& q) { q.speed = "200"s; }, false, "", ""},
        {"fields without a command",
         [](ColourQuality& q) {
             // These five fields are set together with a C6000 model, so that their silence cannot
             // be blamed on the model.
             q.blackInk = "MK"s;
             q.spotColourList = "/tmp/a.ucl"s;
             q.sharpEdges = q.borderless = q.lessBanding = true;
         },
         false, "CW-C6000", ""},
    };
    for (const Case& c : cases) {
        // Each row gets fresh settings, so nothing set by an earlier row can reach a later one.
        ColourQuality q;
        c.set(q);
        EXPECT_EQ(q.escLabelCommands(c.correctionOff, c.model), c.commands) << c.what;
    }
}

// These lists are the rule behind the dropped print qualities in the command tests: matte media
// lack M, and glossy media lack D and S. Any other code, including an unknown one or "g1" in lower
// case, gets all five.
TEST(ColourQuality, PrintQualityCodesByMedia) {
    using V = std::vector<std::string>;
    const V five = {"D", "S", "N", "Q", "M"};
    EXPECT_EQ(ColourQuality::printQualityCodes("M1"), (V{"D", "S", "N", "Q"}));
    EXPECT_EQ(ColourQuality::printQualityCodes("S1"), (V{"D", "S", "N", "Q"}));
    for (const char* glossy : {"G1", "GS1", "PG1"}) EXPECT_EQ(ColourQuality::printQualityCodes(glossy), (V{"N", "Q", "M"}));
    for (const char* other : {"P1", "T1", "", "g1"}) EXPECT_EQ(ColourQuality::printQualityCodes(other), five);
    EXPECT_EQ(ColourQuality::mediaTypeCodes(), (V{"P1", "M1", "S1", "T1", "G1", "GS1", "PG1"}));
    // The class is recognised inside a longer model name, so the trailing letter does no harm.
    EXPECT_TRUE(ColourQuality::takesQualityCommands("CW-C6010A"));
    EXPECT_FALSE(ColourQuality::takesQualityCommands("CW-C4000e"));
}

TEST(ColourQuality, JSONTextRoundTrip) {
    EXPECT_EQ(ColourQuality{}.jsonText(), "");
    EXPECT_EQ(ColourQuality::fromJSON(""), ColourQuality{});

    // Any single field away from its default writes all fifteen keys, sorted.
    const std::vector<std::function<void(ColourQuality&)>> changes = {
        [](ColourQuality& q) { q.mediaType = "G1"s; },      [](ColourQuality& q) { q.correction = "N"s; },
        [](ColourQuality& q) { q.brightness = -7; },       [](ColourQuality& q) { q.saturation = 3; },
        [](ColourQuality& q) { q.contrast = 1; },          [](ColourQuality& q) { q.edgeCorrection = true; },
        [](ColourQuality& q) { q.preferQuality = true; },  [](ColourQuality& q) { q.speed = "300"s; },
        [](ColourQuality& q) { q.blackInk = "MK"s; },       [](ColourQuality& q) { q.spotColourList = "/a/b.ucl"s; },
        [](ColourQuality& q) { q.sharpEdges = true; },     [](ColourQuality& q) { q.printQuality = "Q"s; },
        [](ColourQuality& q) { q.direction = "U"s; },       [](ColourQuality& q) { q.borderless = true; },
        [](ColourQuality& q) { q.lessBanding = true; },
    };
    // Each change is applied alone to fresh settings, and there is one for each of the fifteen
    // fields. A field lost in writing or in reading therefore shows up under its own index.
    for (std::size_t i = 0; i < changes.size(); ++i) {
        ColourQuality q;
        changes[i](q);
        const std::string text = q.jsonText();
        ASSERT_FALSE(text.empty()) << i;
        auto doc = json::parse(text);
        // Must hold before the keys are counted, since the text might not parse or might not be an
        // object.
        ASSERT_TRUE(doc && doc->is_object()) << text;
        EXPECT_EQ(doc->size(), 15u) << text;
        EXPECT_EQ(ColourQuality::fromJSON(text), q) << text;
    }

    ColourQuality q;
    q.brightness = 4;
    q.mediaType = "M1"s;
    // Fixes the exact text: keys in alphabetical order whatever order the fields were set in, no
    // spaces, and unchanged fields written with their defaults. A change of key name or order
    // breaks this comparison even if reading still works.
    EXPECT_EQ(q.jsonText(),
              "{\"blackInk\":\"\",\"borderless\":false,\"brightness\":4,\"contrast\":0,\"correction\":\"\","
              "\"direction\":\"\",\"edgeCorrection\":false,\"lessBanding\":false,\"mediaType\":\"M1\","
              "\"preferQuality\":false,\"printQuality\":\"\",\"saturation\":0,\"sharpEdges\":false,\"speed\":\"\","
              "\"spotColourList\":\"\"}");
}

// Each field is read on its own. A value of the wrong type leaves that field at its default and
// does not disturb its neighbours: speed as a number, brightness as text, contrast as null and
// borderless as 1 are all passed over, while direction, saturation and lessBanding are taken.
// Unknown keys are ignored.
TEST(ColourQuality, TolerantDecoding) {
    ColourQuality q = ColourQuality::fromJSON(R"({"speed":300,"direction":"U","brightness":"4","contrast":null,
                                                   "saturation":-2,"borderless":1,"lessBanding":true,"extra":[1]})");
    EXPECT_EQ(q.direction, "U");
    EXPECT_EQ(q.speed, "");
    EXPECT_EQ(q.brightness, 0);
    EXPECT_EQ(q.contrast, 0);
    EXPECT_EQ(q.saturation, -2);
    EXPECT_FALSE(q.borderless);
    EXPECT_TRUE(q.lessBanding);
    // Covers both valid JSON that is not an object and text that does not parse at all. Either way
    // the result is the default settings and not an error.
    for (const char* notAnObject : {"[1,2]", "not json", "\"text\"", "42", "{", "null"})
        EXPECT_EQ(ColourQuality::fromJSON(notAnObject), ColourQuality{}) << notAnObject;
}
