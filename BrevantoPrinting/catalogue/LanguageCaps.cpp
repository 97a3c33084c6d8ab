/*
 * Upper-cases the language name once and runs it down a chain of word tests; the first hit decides
 * which flags are switched on in a record that starts all false. Families with nearly every
 * setting start from everything() and clear the exceptions, the others name just what they have.
 * Nothing is kept between calls.
 */
#include "BrevantoPrinting/catalogue/LanguageCaps.h"

#include <initializer_list>
#include <string>

#include "platform/text/Unicode.h"

namespace brevanto::printing {
namespace {

// The search is case-sensitive, so the words must be written in upper case like the name. An empty
// word would match every name.
bool containsAny(const std::string& upper, std::initializer_list<std::string_view> words) {
    for (std::string_view w : words)
        if (upper.find(w) != std::string::npos) return true;
    return false;
}

// Filled by position, one value per field of LanguageCaps. A field added to the struct without a
// value here would stay false even for ZPL.
LanguageCaps everything() {
    return {true, true, true, true, true, true, true, true, true, true, true, true};
}

} // namespace

LanguageCaps LanguageCaps::forLanguage(std::string_view language) {
    const std::string upper = text::uppercased(language);
    LanguageCaps c;
    if (containsAny(upper, {"ESC/LABEL", "ESCLABEL", "ESC/P COLOUR"})) {
        c.orientation = c.printOffset = c.edgeSensing = c.operationMode = c.mirror = true;
    } else if (containsAny(upper, {"ESC/POS", "ESCPOS", "STAR"})) {
        c.invert = true;
        // Narrows the shared branch: "Star Line" gets invert and printOffset, "ESC/POS" gets
        // invert alone.
        c.printOffset = containsAny(upper, {"STAR"});
    } else if (containsAny(upper, {"BROTHER", "P-TOUCH", "PTOUCH"})) {
        c.orientation = c.operationMode = c.feed = c.mirror = c.invert = true;
    } else if (containsAny(upper, {"DYMO"})) {
        c.darkness = c.orientation = c.mirror = c.invert = true;
    } else if (containsAny(upper, {"MONARCH", "MPCL", "PAXAR"})) {
        c.orientation = c.printOffset = c.operationMode = c.mirror = c.invert = true;
    } else if (containsAny(upper, {"ZPL"})) {
        c = everything();
    } else if (containsAny(upper, {"TSPL", "TSC"})) {
        c = everything();
        c.backfeed = c.pause = false;
    } else if (containsAny(upper, {"EPL"})) {
        // "EPL2" ends here with six flags on; edgeSensing, operationMode, feed, backfeed, pause
        // and mirror keep their initial false.
        c.ribbon = c.darkness = c.speed = c.orientation = c.printOffset = c.invert = true;
    } else if (containsAny(upper, {"TPCL", "TEC"})) {
        c = everything();
        c.feed = c.backfeed = c.pause = false;
    } else if (containsAny(upper, {"BRADY"})) {
        c.orientation = c.edgeSensing = c.operationMode = c.mirror = c.invert = true;
    } else if (containsAny(upper, {"DIRECT PROTOCOL", "DIRECTPROTOCOL"})) {
        c.ribbon = c.darkness = c.speed = c.orientation = c.printOffset = c.edgeSensing = c.mirror = c.invert = true;
    } else if (containsAny(upper, {"IPL"})) {
        c.darkness = c.orientation = c.printOffset = c.mirror = c.invert = true;
    } else if (containsAny(upper, {"CAB", "JSCRIPT"})) {
        c.ribbon = c.darkness = c.speed = c.orientation = c.printOffset = c.edgeSensing = c.mirror = c.invert = true;
    } else {
        // An empty name lands here too, as does "SBPL", which contains none of the words above.
        c.ribbon = c.darkness = c.speed = c.orientation = c.printOffset = c.mirror = c.invert = true;
    }
    return c;
}

} // namespace brevanto::printing
