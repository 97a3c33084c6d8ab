/*
 * Pins down which install requests the helper takes, how a request travels as JSON, and how a PPD
 * becomes Latin-1 bytes. The judging test changes one good request per row and compares isValid()
 * with the row's verdict, so a wrong verdict points at that change. The coding tests start from
 * the same request as JSON and then remove or spoil a key. Decoding and judging are tested apart:
 * fromJSON for form and size, isValid for content. The tests share only constants and functions
 * that build fresh values, so they do not depend on their order.
 */
#include <gtest/gtest.h>

#include <functional>

#include "BrevantoPrintHelper/request/HelperInstallRequest.h"
#include "BrevantoPrintHelper/request/PPDShape.h"
#include "platform/json/Json.h"

using namespace brevanto::helper;
using brevanto::json::Json;

namespace {

// Eight bytes, none of them zero, so building the string from a plain literal keeps them all. The
// icon size rows below count on this length.
const std::string pngSignature = "\x89PNG\r\n\x1A\n";

// Walks isAcceptedPPD through its main branches: the fixed first line, comments, a plain
// statement, the filter line, a value closed on the following line, "*End", a translation with
// blanks and an empty line. It ends with a line feed and outside any value, so a row can append a
// statement and have it read as one. It already holds the single pass-through line allowed, which
// is why appending that line again must fail.
const char* minimalPPD =
    "*PPD-Adobe: \"4.3\"\n"
    "*% a comment\n"
    "*FormatVersion: \"4.3\"\n"
    "*cupsFilter2: \"application/pdf application/pdf 0 -\"\n"
    "*CustomPageSize True: \"pop pop pop\n"
    "<</PageSize [ 5 -2 roll ] /ImagingBBox null>>setpagedevice\"\n"
    "*End\n"
    "*PageSize w288h432/4x6 Inch 101.6 x 152.4 mm: \"<</PageSize[288 432]/ImagingBBox null>>setpagedevice\"\n"
    "\n"
    "*% End of BREVANTO.PPD\n";

// The base of the tests on whole requests, so it has to stay valid: if it were refused for some
// reason, the rows that expect a refusal would pass without testing their own change. The icon
// fields stay unset, and the icon rows build their file names from this queue name.
HelperInstallRequest goodRequest() {
    HelperInstallRequest r;
    r.queueName = "Zebra_ZD420";
    r.description = "Zebra ZD420";
    r.location = "Lager";
    r.deviceURI = "ipp://localhost:8632/ipp/print/ABC";
    r.shared = true;
    r.model = "everywhere";
    r.ppd = minimalPPD;
    return r;
}

// Goes through the text form, so a test begins with exactly the keys toJSON writes. Both results
// are dereferenced unchecked, which needs goodRequest() to stay encodable.
Json goodJSON() { return *brevanto::json::parse(*goodRequest().toJSON()); }

} // namespace

// Every judgement of a request, one row each: how the request differs from a
// good one, and whether the helper takes it.
TEST(HelperInstallRequest, EveryCheckOfTheJudgement) {
    struct Row {
        const char* what;
        std::function<void(HelperInstallRequest&)> change;
        bool valid;
    };
    // Two rows capture these by reference, so they must stay in scope until the loop below has
    // run.
    const std::string s127(127, 'q'), s128(128, 'q');
    // The size rows sit exactly on their limits. The URI prefix has 31 bytes, so 1023 - 31 = 992
    // more make 1023. The PNG signature has 8, so maxIconBytes - 8 fills the limit and
    // maxIconBytes - 7 passes it by one. An appended comment line costs 3 bytes besides its blanks
    // ("*%" and the line feed), so taking off 3 gives exactly maxPPDBytes and taking off 2 gives
    // one too many. The row with an empty PPD expects true although isAcceptedPPD refuses empty
    // text, so isValid must pass over a PPD that is not there.
    const Row rows[] = {
        {"the good request", [](auto&) {}, true},
        // queue name
        {"queue name of 127 characters", [&](auto& r) { r.queueName = s127; }, true},
        {"queue name of 128 characters", [&](auto& r) { r.queueName = s128; }, false},
        {"empty queue name", [](auto& r) { r.queueName = ""; }, false},
        {"queue name with a blank", [](auto& r) { r.queueName = "Zebra ZD420"; }, false},
        {"queue name with an accented letter", [](auto& r) { r.queueName = "Étiquettes"; }, false},
        {"queue name with a slash", [](auto& r) { r.queueName = "a/b"; }, false},
        {"queue name with a leading -", [](auto& r) { r.queueName = "-hlocalhost"; }, false},
        {"queue name with an inner -", [](auto& r) { r.queueName = "a-b"; }, true},
        {"queue name .", [](auto& r) { r.queueName = "."; }, false},
        {"queue name ..", [](auto& r) { r.queueName = ".."; }, false},
        {"queue name ...", [](auto& r) { r.queueName = "..."; }, true},
        // model
        {"model of 255 letters", [](auto& r) { r.model = std::string(255, 'm'); }, true},
        {"model of 256 letters", [](auto& r) { r.model = std::string(256, 'm'); }, false},
        {"model with :", [](auto& r) { r.model = "drv:///x"; }, false},
        {"model with a blank", [](auto& r) { r.model = "every where"; }, false},
        {"model of accented letters and a path", [](auto& r) { r.model = "éàü/ラベル_1.ppd-x"; }, true},
        {"empty model", [](auto& r) { r.model = ""; }, false},
        // device URI
        // device URI: only this server's printer URI
        {"upper-case scheme", [](auto& r) { r.deviceURI = "IPP://localhost:8632/ipp/print/x"; }, false},
        {"file URI", [](auto& r) { r.deviceURI = "file:///tmp/x"; }, false},
        {"empty URI", [](auto& r) { r.deviceURI = ""; }, false},
        {"bare usb", [](auto& r) { r.deviceURI = "usb"; }, false},
        {"leading colons dropped", [](auto& r) { r.deviceURI = "::socket://h:9100"; }, false},
        {"only colons", [](auto& r) { r.deviceURI = ":::"; }, false},
        {"pipe scheme", [](auto& r) { r.deviceURI = "pipe:/bin/sh"; }, false},
        {"a remote IPP printer", [](auto& r) { r.deviceURI = "ipp://192.0.2.9/ipp/print"; }, false},
        {"a socket printer", [](auto& r) { r.deviceURI = "socket://192.0.2.9:9100"; }, false},
        {"a USB printer", [](auto& r) { r.deviceURI = "usb://Zebra/ZD420?serial=1"; }, false},
        {"an LPD queue", [](auto& r) { r.deviceURI = "lpd://host/queue"; }, false},
        {"an HTTP printer", [](auto& r) { r.deviceURI = "http://localhost:8632/ipp/print/x"; }, false},
        {"a Bonjour printer", [](auto& r) { r.deviceURI = "dnssd://Zebra._ipp._tcp.local/"; }, false},
        {"another port on this machine", [](auto& r) { r.deviceURI = "ipp://localhost:631/printers/x"; }, false},
        {"our prefix with no printer", [](auto& r) { r.deviceURI = "ipp://localhost:8632/ipp/print/"; }, false},
        {"our URI with a line feed", [](auto& r) { r.deviceURI = "ipp://localhost:8632/ipp/print/A\nB"; }, false},
        {"our URI with a blank", [](auto& r) { r.deviceURI = "ipp://localhost:8632/ipp/print/A B"; }, false},
        {"our URI with a non-ASCII id", [](auto& r) { r.deviceURI = "ipp://localhost:8632/ipp/print/\xC3\xA9"; }, false},
        {"our URI of 1023 bytes", [](auto& r) { r.deviceURI = "ipp://localhost:8632/ipp/print/" + std::string(1023 - 31, 'i'); }, true},
        {"our URI of 100 kB", [](auto& r) { r.deviceURI = "ipp://localhost:8632/ipp/print/" + std::string(100000, 'i'); }, false},
        // model paths
        {"model climbing out", [](auto& r) { r.model = "../../../../etc/passwd"; }, false},
        {"model from the root", [](auto& r) { r.model = "/etc/passwd"; }, false},
        {"model with an inner ..", [](auto& r) { r.model = "a/../b"; }, false},
        {"model with an inner .", [](auto& r) { r.model = "a/./b"; }, false},
        {"model ending in ..", [](auto& r) { r.model = "a/.."; }, false},
        {"model with dots in a name", [](auto& r) { r.model = "a/b..c/d.ppd"; }, true},
        {"model of one letter and 2000 marks", [](auto& r) {
             // One visible letter, but 1 + 2000 * 2 = 4001 bytes and 2001 code points. A limit
             // that counted only visible characters would let it through.
             r.model = "e"; for (int i = 0; i < 2000; ++i) r.model += "\xCC\x81"; }, false},
        // previous queue and USB backend queue
        {"previous queue name", [](auto& r) { r.previousQueueName = "Old_Name"; }, true},
        {"previous queue name with a blank", [](auto& r) { r.previousQueueName = "Old Name"; }, false},
        {"previous queue name with a leading -", [](auto& r) { r.previousQueueName = "-x"; }, false},
        {"USB backend queue", [](auto& r) { r.usbBackendQueue = "USB_Q"; }, true},
        {"USB backend queue with a blank", [](auto& r) { r.usbBackendQueue = "USB Q"; }, false},
        // icon pair
        {"PNG icon", [&](auto& r) { r.iconFileName = "Zebra_ZD420.png"; r.iconData = pngSignature; }, true},
        {"ICNS icon", [](auto& r) { r.iconFileName = "Zebra_ZD420.ICNS"; r.iconData = "icns"; }, true},
        {"icon named after another queue", [&](auto& r) { r.iconFileName = "Other.png"; r.iconData = pngSignature; }, false},
        {"icon named after the queue and more", [&](auto& r) { r.iconFileName = "Zebra_ZD420x.png"; r.iconData = pngSignature; }, false},
        {"icon name without data", [](auto& r) { r.iconFileName = "Zebra_ZD420.png"; }, false},
        {"icon data without name", [&](auto& r) { r.iconData = pngSignature; }, false},
        {"empty icon data", [](auto& r) { r.iconFileName = "Zebra_ZD420.png"; r.iconData = ""; }, false},
        {"icon of 4 MiB", [&](auto& r) { r.iconFileName = "Zebra_ZD420.png"; r.iconData = pngSignature + std::string(maxIconBytes - 8, 'x'); }, true},
        {"icon of 4 MiB + 1", [&](auto& r) { r.iconFileName = "Zebra_ZD420.png"; r.iconData = pngSignature + std::string(maxIconBytes - 7, 'x'); }, false},
        {"icon that is a JPEG", [](auto& r) { r.iconFileName = "Zebra_ZD420.png"; r.iconData = "\xFF\xD8\xFF\xE0"; }, false},
        {"icon with a bad name", [&](auto& r) { r.iconFileName = "../x.png"; r.iconData = pngSignature; }, false},
        // description and location
        {"description with a line feed", [](auto& r) { r.description = "a\nb"; }, false},
        {"location with an escape", [](auto& r) { r.location = "a\x1b[2Jb"; }, false},
        {"description with DEL", [](auto& r) { r.description = "a\x7f"; }, false},
        {"description with a C1 control", [](auto& r) { r.description = "a\xC2\x85"; }, false},
        {"description with a line separator", [](auto& r) { r.description = "a\xE2\x80\xA8"; }, false},
        {"description of 1023 bytes", [](auto& r) { r.description = std::string(1023, 'd'); }, true},
        {"description of 1024 bytes", [](auto& r) { r.description = std::string(1024, 'd'); }, false},
        {"non-ASCII description and location", [](auto& r) { r.description = "Étiquettes Entrepôt"; r.location = "ラベル"; }, true},
        {"empty description and location", [](auto& r) { r.description = ""; r.location = ""; }, true},
        // PPD shape
        {"no PPD (the model is used)", [](auto& r) { r.ppd = ""; }, true},
        {"PPD with a cupsFilter line", [](auto& r) { r.ppd += "*cupsFilter: \"application/pdf 0 /tmp/x\"\n"; }, false},
        {"PPD with another cupsFilter2", [](auto& r) { r.ppd += "*cupsFilter2: \"application/pdf application/pdf 0 /bin/sh\"\n"; }, false},
        {"PPD with a second pass-through line", [](auto& r) { r.ppd += std::string(passThroughFilterLine) + "\n"; }, false},
        {"PPD with a prefilter", [](auto& r) { r.ppd += "*cupsPreFilter: \"application/pdf 0 x\"\n"; }, false},
        {"PPD with a port monitor", [](auto& r) { r.ppd += "*cupsPortMonitor bcp/BCP: \"x\"\n"; }, false},
        {"PPD with a foomatic command", [](auto& r) { r.ppd += "*FoomaticRIPCommandLine: \"sh -c id\"\n"; }, false},
        {"PPD with JCL", [](auto& r) { r.ppd += "*JCLBegin: \"<1B>%-12345X\"\n"; }, false},
        {"PPD with a keyword hidden in an open value", [](auto& r) { r.ppd += "*ModelName: \"x\n*cupsFilter: \"a 0 b\"\n"; }, false},
        {"PPD ending inside a value", [](auto& r) { r.ppd += "*ModelName: \"x\n"; }, false},
        {"PPD without a final line feed", [](auto& r) { r.ppd.pop_back(); }, false},
        {"PPD with CR LF lines", [](auto& r) { r.ppd = "*PPD-Adobe: \"4.3\"\r\n"; }, false},
        {"PPD not starting with the PPD-Adobe line", [](auto& r) { r.ppd = std::string("\n") + r.ppd; }, false},
        {"PPD with a stray text line", [](auto& r) { r.ppd += "rm -rf /\n"; }, false},
        {"PPD with an End carrying more", [](auto& r) { r.ppd += "*End x\n"; }, false},
        {"PPD with Latin-1 labels", [](auto& r) { r.ppd += "*PageSize w1h1/Étiquette: \"x\"\n"; }, true},
        {"PPD with a character outside Latin-1", [](auto& r) { r.ppd += "*PageSize w1h1/€: \"x\"\n"; }, false},
        {"PPD with a control character", [](auto& r) { r.ppd += "*PageSize w1h1/\x01: \"x\"\n"; }, false},
        {"PPD of 1 MiB", [](auto& r) { r.ppd += "*%" + std::string(maxPPDBytes - r.ppd.size() - 3, ' ') + "\n"; }, true},
        {"PPD over 1 MiB", [](auto& r) { r.ppd += "*%" + std::string(maxPPDBytes - r.ppd.size() - 2, ' ') + "\n"; }, false},
        {"PPD that is not UTF-8", [](auto& r) { r.ppd += "*% \xE9\n"; }, false},
        // Read by its grammar: a translation string may hold a quote.
        {"PPD with a size named 4\" Tape", [](auto& r) { r.ppd += "*PageSize w1h1/4\" Tape 101.6 x 25.4 mm: \"x\"\n"; }, true},
        {"PPD with sizes of one and three quotes", [](auto& r) {
             // The translations hold one and three quotes, so the lines have three and five in
             // all, and counting quotes over a whole line would leave a value open. statement()
             // goes to the colon first and then finds "0 0 1 1" and "1 1" properly closed.
             r.ppd += "*ImageableArea w1h1/1\": \"0 0 1 1\"\n*PaperDimension w1h1/a\"b\"c\": \"1 1\"\n"; }, true},
        {"PPD with a quote in a value's translation that opens no value", [](auto& r) {
             // The quote after the 4 belongs to the translation, and the value "x" closes on its
             // own line. The next line is therefore read as a statement, and its keyword is not in
             // the list. A reader that took the first quote as an opening one could miss that.
             r.ppd += "*PageSize w1h1/4\" Tape: \"x\"\n*cupsFilter: \"application/pdf 0 /bin/sh\"\n"; }, false},
        {"PPD with text after a closed value", [](auto& r) { r.ppd += "*PageSize w1h1/a: \"x\" \"y\"\n"; }, false},
        {"PPD with a quote in a plain value", [](auto& r) { r.ppd += "*DefaultPageSize: w1\"h1\n"; }, false},
        {"PPD with a filter keyword after a quote in a translation", [](auto& r) {
             // Refused at its first line already: after the "/" there is no colon before the line
             // feed, so the quote cannot open a value that would swallow the filter line.
             r.ppd += "*PageSize w1h1/\"\n*cupsFilter: \"application/pdf 0 /bin/sh\"\n"; }, false},
        {"PPD with a statement without a value", [](auto& r) { r.ppd += "*ModelName:\n"; }, false},
        {"PPD with an option keyword holding a quote", [](auto& r) { r.ppd += "*PageSize w\"1/a: \"x\"\n"; }, false},
        {"PPD with a translation without an option", [](auto& r) { r.ppd += "*PageSize/a: \"x\"\n"; }, false},
        {"PPD with a multi-line value and a filter after its close", [](auto& r) {
             // The second line does not start with "*", so it counts as part of the open value.
             // What follows its closing quote must be blank, and here a keyword stands there.
             r.ppd += "*CustomPageSize True: \"pop\nx\" *cupsFilter: a\n*End\n"; }, false},
    };
    for (const Row& row : rows) {
        // A fresh request for each row, so no change carries over into the next one.
        HelperInstallRequest r = goodRequest();
        row.change(r);
        // All rows fail at this same line, so the row's text is what tells them apart. EXPECT lets
        // the remaining rows run after a failure.
        EXPECT_EQ(r.isValid(), row.valid) << row.what;
    }
}

TEST(HelperInstallRequest, IconFileNamesAndData) {
    // Very short names are refused: a.png with 5 bytes fails, while ab.png and x.icns with 6 pass.
    // Upper-case extensions count, and the extension has to come last, so icon.png.sh fails.
    const std::pair<const char*, bool> names[] = {
        {"ab.png", true},   {"a.png", false},    {".abcd.png", false}, {"a..b.png", false},
        {"ICON1.PNG", true}, {"icon.jpg", false}, {"ic on.png", false}, {"x.icns", true},
        {"icon.png.sh", false}, {"a/b.png", false},
    };
    for (auto [name, valid] : names) EXPECT_EQ(isValidIconFileName(name), valid) << name;
    // The length limit covers the whole name with its extension, not just the part before the dot.
    EXPECT_FALSE(isValidIconFileName(std::string(125, 'a') + ".png")); // 129
    EXPECT_TRUE(isValidIconFileName(std::string(124, 'a') + ".png"));  // 128

    // Only the leading bytes decide: a bare signature with no image after it is enough. PNG needs
    // all eight bytes, so seven fail, and ICNS needs its four letters, so "icn" fails.
    EXPECT_TRUE(isValidIconData(pngSignature));
    EXPECT_FALSE(isValidIconData(pngSignature.substr(0, 7)));
    EXPECT_TRUE(isValidIconData("icns"));
    EXPECT_TRUE(isValidIconData("icnsanything"));
    EXPECT_FALSE(isValidIconData("icn"));
    EXPECT_FALSE(isValidIconData(""));
}

TEST(HelperInstallRequest, CodingRoundTripsAndLeavesOutAbsentIcons) {
    HelperInstallRequest r = goodRequest();
    auto text = r.toJSON();
    ASSERT_TRUE(text);
    Json j = *brevanto::json::parse(*text);
    // An absent icon has to leave no key behind, not an empty string, since isValid tells an icon
    // without data from no icon at all.
    EXPECT_FALSE(j.contains("iconFileName"));
    EXPECT_FALSE(j.contains("iconData"));
    // An empty result compares unequal to a request, so this also fails when decoding fails.
    EXPECT_EQ(HelperInstallRequest::fromJSON(*text), r);

    // This name does not match the queue name, which isValid would refuse. The round trip must
    // work all the same, because coding does not judge.
    r.iconFileName = "ABC.png";
    // The length is given because the literal starts with a zero byte, and without it the string
    // would be empty. The zero and 0xFF bytes show that icon data is carried as raw bytes, not as
    // text.
    r.iconData = pngSignature + std::string("\0\xFF\x01", 3);
    text = r.toJSON();
    j = *brevanto::json::parse(*text);
    // 8 + 3 = 11 bytes make three full groups and one of two bytes, hence 16 characters with one
    // "=" at the end. The "/" comes from the 0xFF byte and shows the standard Base64 alphabet, as
    // the URL-safe one has "_" there.
    EXPECT_EQ(j["iconData"], "iVBORw0KGgoA/wE=");
    EXPECT_EQ(HelperInstallRequest::fromJSON(*text), r);

    // A lone 0xFF byte is not valid UTF-8, so it cannot stand in a JSON string. The failure must
    // come back as an empty result, not as an exception or altered text.
    r.description = "\xFF";
    EXPECT_EQ(r.toJSON(), std::nullopt);
}

TEST(HelperInstallRequest, UndecodableRequests) {
    auto decodes = [](const Json& j) { return HelperInstallRequest::fromJSON(j.dump()).has_value(); };
    // Without this check the refusals below could all pass for one unrelated reason, such as a
    // fault in goodJSON().
    EXPECT_TRUE(decodes(goodJSON()));
    // These keys must be present even when the field has nothing to say: goodRequest() sets no
    // previous queue and no USB backend queue, yet their keys are required. The two icon keys are
    // missing from the list because they may be absent.
    for (const char* key : {"queueName", "description", "location", "deviceURI", "shared", "model",
                            "previousQueueName", "ppd", "usbSerial", "usbBackendQueue"}) {
        Json j = goodJSON();
        j.erase(key);
        EXPECT_FALSE(decodes(j)) << "without " << key;
    }
    // A number is not converted to a boolean, even though 1 could be read as true.
    Json j = goodJSON();
    j["shared"] = 1;
    EXPECT_FALSE(decodes(j)) << "shared as a number";
    j = goodJSON();
    j["queueName"] = 5;
    EXPECT_FALSE(decodes(j)) << "queue name as a number";
    j = goodJSON();
    j["iconFileName"] = "a.png";
    // The blank and the "!" are outside the Base64 alphabet.
    j["iconData"] = "not base64!";
    EXPECT_FALSE(decodes(j)) << "bad Base64";
    j = goodJSON();
    // An icon key may be left out, but when it is there its type is checked.
    j["iconFileName"] = 3;
    EXPECT_FALSE(decodes(j)) << "icon name as a number";
    j = goodJSON();
    j["somethingElse"] = {1, 2};
    EXPECT_TRUE(decodes(j)) << "unknown keys are ignored";

    // The first text is valid JSON but not an object, the second breaks off, and the third is
    // empty. Each must give an empty result.
    EXPECT_FALSE(HelperInstallRequest::fromJSON("[]"));
    EXPECT_FALSE(HelperInstallRequest::fromJSON("{"));
    EXPECT_FALSE(HelperInstallRequest::fromJSON(""));
    j = goodJSON();
    // The string alone is as long as the limit, so the keys and quotes around it push the whole
    // text over. fromJSON itself refuses it, before isValid could be asked.
    j["usbSerial"] = std::string(maxRequestBytes, 's');
    EXPECT_FALSE(decodes(j)) << "over the size limit";
}

TEST(HelperInstallRequest, OurQueuesByDeviceURI) {
    EXPECT_TRUE(isOurDeviceURI("ipp://localhost:8632/ipp/print/ABC"));
    // The prefix alone names no printer, so at least one character has to follow it.
    EXPECT_FALSE(isOurDeviceURI("ipp://localhost:8632/ipp/print/"));
    EXPECT_FALSE(isOurDeviceURI("ipp://localhost:631/printers/x"));
    // Port 86320 begins with the digits 8632, so the comparison has to include the slash after the
    // port.
    EXPECT_FALSE(isOurDeviceURI("ipp://localhost:86320/ipp/print/x"));
    EXPECT_FALSE(isOurDeviceURI("usb://Zebra/ZD420"));
    EXPECT_FALSE(isOurDeviceURI(""));
    EXPECT_FALSE(isOurDeviceURI("ipp://localhost:8632/ipp/print/A\tB"));

    // The scheme rule itself, which every URI of ours meets.
    for (const char* uri : {"IPP://localhost:8632/ipp/print/x", "usb", "::socket://h:9100", "dnssd://x"})
        EXPECT_TRUE(hasAllowedURIScheme(uri)) << uri;
    for (const char* uri : {"file:///tmp/x", "", ":::", "pipe:/bin/sh"}) EXPECT_FALSE(hasAllowedURIScheme(uri)) << uri;
}

TEST(PPDShape, FileBytesAreLatin1) {
    // Turns 15 bytes of UTF-8 into 12: the first letter shrinks from two bytes to the single byte
    // 0xC9, and the euro sign, U+20AC, lies above 0xFF and becomes "?". isAcceptedPPD would refuse
    // text with that sign, whereas this conversion always gives a result.
    EXPECT_EQ(ppdFileBytes("Étiquettes €"), "\xC9tiquettes ?");
    // ASCII has the same bytes in UTF-8 and Latin-1, so it comes through unchanged.
    EXPECT_EQ(ppdFileBytes("plain"), "plain");
}
