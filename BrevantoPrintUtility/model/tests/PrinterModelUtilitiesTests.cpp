/*
 * Checks the free functions that turn printer data into other forms: a name into a queue name, a
 * device URI into a serial, and the catalogue into what this edition supports. Queue names are
 * checked twice, first against exact results and then against the helper's own validity functions,
 * so the app and the helper cannot drift apart unnoticed. The serial and the language tests use
 * tables or lists of near misses, because matching there is exact. The model tests pin the
 * catalogue's content, so they change along with it.
 */
#include <gtest/gtest.h>

#include "BrevantoPrintHelper/request/HelperInstallRequest.h"
#include "BrevantoPrintUtility/model/EditionModels.h"
#include "BrevantoPrintUtility/model/PrinterModelUtilities.h"

using namespace brevanto;
using namespace brevanto::utility;

// The one rule of the queue installer, the restore and the USB backend queue.
TEST(SanitisedQueueName, ReplacesWhatIsNoLetterOrDigitAndWritesOtherScriptsInASCII) {
    // Each character that is no letter, digit, hyphen, underscore or dot becomes one underscore,
    // and runs are not merged: " (" gives two. The emoji joined by U+200D is three code points,
    // hence three underscores. An empty name gives the fixed fallback even though an id is at
    // hand.
    struct Case {
        std::string name, expected;
    } cases[] = {
        {"Zebra ZD420 (Lager)", "Zebra_ZD420__Lager_"},
        {"Label #1", "Label__1"},
        {"###", "___"},
        {"   ", "___"},
        {"", "BrevantoPrinter"},
        {"tab\there/slash", "tab_here_slash"},
        {"a-b_c.d", "a-b_c.d"},
        // The helper takes only ASCII names.
        {"Étiquette Büro", "Etiquette_Buro"},
        {"Étiquettes", "Etiquettes"},
        {"Stra\u00DFe 5", "Strasse_5"},
        {"東京 ラベル", "dong_jing_raberu"},
        {"Москва-1_a.b", "Moskva-1_a.b"},
        {"e\u0301", "e"},
        {"a\U0001F468\u200D\U0001F4BBb", "a___b"},
        {std::string("bad\xff"
                     "byte"),
         "bad_byte"},
        // Nothing of it in ASCII: the printer's id, or the fallback without one.
        {"\u2605\u2605", "P1"},
        {"\U0001F600", "P1"},
    };
    for (const auto& c : cases) EXPECT_EQ(sanitisedQueueName(c.name, "P1"), c.expected) << c.name;
    EXPECT_EQ(sanitisedQueueName("\u2605", ""), "BrevantoPrinter");
}

// Every name the app makes passes the helper's judgement, and so does the
// USB backend queue made of it and the icon named after it.
TEST(SanitisedQueueName, EveryNameItMakesIsOneTheHelperAccepts) {
    // 200 accented letters take 400 bytes in UTF-8 but 200 in ASCII, so the length limit is tried
    // on a name that shrinks on the way.
    std::string longAccented;
    for (int i = 0; i < 100; ++i) longAccented += "\u00E9\u00E8";
    const std::string names[] = {std::string(200, 'x'), std::string(128, 'q'), longAccented, "-hlocalhost", "-",
                                 ".", "..", "...", "--", " leading blank", std::string(300, '#'), "\u2605"};
    for (const std::string& name : names) {
        // The id can end up as the queue name, so it is varied as well, with a leading hyphen, a
        // blank and an accent.
        for (const char* id : {"P1", "-id", "", "1D-\u00E9 x"}) {
            const std::string q = sanitisedQueueName(name, id);
            EXPECT_TRUE(helper::isValidQueueName(q)) << name << " / " << id << " gave " << q;
            EXPECT_TRUE(helper::isValidQueueName(q + "-dev")) << name << " gave " << q;
            // Icon names are checked from two characters up; nothing is promised here for a queue
            // name of one character.
            if (q.size() >= 2) {
                EXPECT_TRUE(helper::isValidIconFileName(q + ".icns")) << name << " gave " << q;
            }
        }
    }
    // The cut at 123 leaves room for the 4 characters of "-dev", which makes 127 in all.
    EXPECT_EQ(sanitisedQueueName(std::string(200, 'x'), "P1"), std::string(123, 'x'));
    // A hyphen is replaced at the start, while the one inside "a-b_c.d" above stays. Likewise the
    // outer dots of "..." are replaced and its middle one is kept.
    EXPECT_EQ(sanitisedQueueName("-hlocalhost", "P1"), "_hlocalhost");
    EXPECT_EQ(sanitisedQueueName("..", "P1"), "__");
    EXPECT_EQ(sanitisedQueueName("...", "P1"), "_._");
    EXPECT_EQ(sanitisedQueueName("Label v1.2", "P1"), "Label_v1.2");
}

// A missing item, an item without a value and a text that is no URL all give an empty string, so
// callers cannot tell them apart. The plus in "A+B" is kept, since it is not read as a blank.
TEST(DeviceURISerial, TakesTheFirstExactlyNamedSerialItemPercentDecoded) {
    struct Case {
        std::string uri, expected;
    } cases[] = {
        {"usb://Label%20Printer?serial=S1&location=5", "S1"},
        {"usb://Label%20Printer?location=5&serial=S1", "S1"},
        {"usb://P?serial=FIRST&serial=SECOND", "FIRST"},
        {"usb://P?Serial=S1&location=5", ""},
        {"usb://P?serial&location=5", ""},
        {"usb://P?serial=&location=5", ""},
        {"usb://P?serial=AB%20CD", "AB CD"},
        {"usb://P?serial=A+B", "A+B"},
        {"usb://P", ""},
        {"bonjour://Printer._ipp._tcp.local.?uuid=1234-5678", ""},
        {"usb://P?serial=%zz", ""},      // no URL: a broken escape
        {"usb://P P?serial=S1", ""},     // no URL: a blank
        {"", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(deviceURISerial(c.uri), c.expected) << c.uri;
        // The QString overload must agree with the std::string one on every case.
        EXPECT_EQ(deviceURISerial(QString::fromStdString(c.uri)).toStdString(), c.expected) << c.uri;
    }
}

TEST(EditionFilter, OnlyTheExactLanguageNamesCount) {
    using model::Edition::supportsLanguages;
    EXPECT_TRUE(supportsLanguages({"ESC/Label"}));
    // One supported language in the list is enough. "ESC/POS" below fails although it begins with
    // "ESC/P", as whole names are compared.
    EXPECT_TRUE(supportsLanguages({"ZPL", "ESC/P Colour"}));
    EXPECT_FALSE(supportsLanguages({"ESC/LABEL"}));
    EXPECT_FALSE(supportsLanguages({"esc/label", "ESC/P colour", "ESC/P Colour "}));
    EXPECT_FALSE(supportsLanguages({"ESC/POS", "ZPL"}));
    EXPECT_FALSE(supportsLanguages({}));
}

TEST(EditionFilter, NarrowsTheCatalogueToEpsonColourLabelPrinters) {
    using namespace model::Edition;
    EXPECT_EQ(supportedModelsByVendor(), std::vector<std::string>{"Epson"});
    const std::vector<std::string> epson = {
        "CW-C4000e",  "CW-C6000Ae", "CW-C6000Pe", "CW-C6010A",  "CW-C6010P",  "CW-C6500Ae",
        "CW-C6500Pe", "CW-C8000e",  "CW-D3800e",  "CW-D6000Ae", "CW-D6000Pe", "CW-D6500Ae",
        "CW-D6500Pe", "TM-C3500",   "TM-C7500",   "TM-C7500G"};
    // Vectors compare in order, so the sequence is pinned as well as the names.
    EXPECT_EQ(supportedModelsForVendor("Epson"), epson);
    EXPECT_TRUE(supportedModelsForVendor("Zebra").empty());
    EXPECT_TRUE(supportedModelsForVendor("No Such Maker").empty());
    EXPECT_TRUE(supportedModelsForVendor("").empty());
    EXPECT_TRUE(supportedModelsForVendor("epson").empty());

    EXPECT_TRUE(supportsModel("Epson", "TM-C3500"));
    EXPECT_TRUE(supportsModel("Epson", "CW-C4000e"));
    // The make alone does not decide: a model the catalogue knows is judged by its own languages.
    EXPECT_FALSE(supportsModel("Epson", "TM-T88VI"));
    // A model the catalogue lacks is judged by the make's first row, TM-C3500.
    EXPECT_TRUE(supportsModel("Epson", "No Such Model"));
    // A make the catalogue lacks speaks ZPL.
    EXPECT_FALSE(supportsModel("No Such Maker", "CW-C4000e"));
    EXPECT_FALSE(supportsModel("Zebra", "GK420d"));
}
