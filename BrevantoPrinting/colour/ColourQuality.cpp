/*
 * Reads and writes a set of colour print settings as JSON and turns them into ESC/Label commands,
 * one to a line. fromJSON does not itself check codes or ranges. That is left to escLabelCommands,
 * where an unknown code leaves its command out and an adjustment is clamped. Some commands also
 * depend on the media type or the printer model.
 */
#include "BrevantoPrinting/colour/ColourQuality.h"

#include <algorithm>
#include <array>

#include "platform/json/Json.h"
#include "platform/text/Numbers.h"

namespace brevanto::printing {

namespace {

constexpr std::array<std::string_view, 4> correctionCodes = {"N", "E", "V", "D"};
constexpr std::array<std::string_view, 2> directionCodes = {"B", "U"};

template <class List>
bool contains(const List& list, std::string_view v) {
    return std::find(list.begin(), list.end(), v) != list.end();
}

void command(std::string& out, std::string_view text) {
    out += text;
    out += '\n';
}

void command(std::string& out, std::string_view text, std::string_view value) {
    out += text;
    out += value;
    out += '\n';
}

} // namespace

ColourQuality ColourQuality::fromJSON(std::string_view text) {
    ColourQuality q;
    std::optional<json::Json> doc = json::parse(text);
    // Text that does not parse or is not an object gives the default settings, not an error.
    if (!doc || !doc->is_object()) return q;
    const json::Json& o = *doc;
    q.mediaType = json::readString(o, "mediaType");
    q.correction = json::readString(o, "correction");
    q.brightness = json::readInt(o, "brightness");
    q.saturation = json::readInt(o, "saturation");
    q.contrast = json::readInt(o, "contrast");
    q.edgeCorrection = json::readBool(o, "edgeCorrection");
    q.preferQuality = json::readBool(o, "preferQuality");
    q.sharpEdges = json::readBool(o, "sharpEdges");
    q.speed = json::readString(o, "speed");
    q.blackInk = json::readString(o, "blackInk");
    q.spotColourList = json::readString(o, "spotColourList");
    q.printQuality = json::readString(o, "printQuality");
    q.direction = json::readString(o, "direction");
    q.borderless = json::readBool(o, "borderless");
    q.lessBanding = json::readBool(o, "lessBanding");
    return q;
}

std::string ColourQuality::jsonText() const {
    // Default settings are stored as an empty text. The keys below are spelled again in fromJSON,
    // so a new or renamed field has to change in both.
    if (*this == ColourQuality{}) return {};
    json::Json o = json::Json::object();
    o["mediaType"] = mediaType;
    o["correction"] = correction;
    o["brightness"] = brightness;
    o["saturation"] = saturation;
    o["contrast"] = contrast;
    o["edgeCorrection"] = edgeCorrection;
    o["preferQuality"] = preferQuality;
    o["sharpEdges"] = sharpEdges;
    o["speed"] = speed;
    o["blackInk"] = blackInk;
    o["spotColourList"] = spotColourList;
    o["printQuality"] = printQuality;
    o["direction"] = direction;
    o["borderless"] = borderless;
    o["lessBanding"] = lessBanding;
    return json::writeCompact(o);
}

std::string ColourQuality::escLabelCommands(bool correctionOff, std::string_view model) const {
    std::string out;
    if (contains(mediaTypeCodes(), mediaType)) command(out, "^S(CLM,T,", mediaType);
    // Switching correction off wins over the stored code: D is sent without the three adjustments,
    // just as when the stored code is D. An unknown code sends neither a correction nor
    // adjustments.
    if (correctionOff) {
        command(out, "^S(CPC,C,D");
    } else if (contains(correctionCodes, correction)) {
        command(out, "^S(CPC,C,", correction);
        if (correction != "D") {
            auto adjustment = [](std::int64_t v) {
                // Clamping happens only on output; the stored number stays as it was.
                return numbers::toString(std::clamp(v, adjustmentMin, adjustmentMax));
            };
            command(out, "^S(CPC,R,", adjustment(brightness));
            command(out, "^S(CPC,A,", adjustment(saturation));
            command(out, "^S(CPC,O,", adjustment(contrast));
        }
    }
    if (takesQualityCommands(model)) {
        // The quality has to suit the medium: M is sent for G1 but dropped for M1, while D is sent
        // for M1 and dropped for G1.
        if (contains(printQualityCodes(mediaType), printQuality)) command(out, "^S(CPC,Q,", printQuality);
        if (contains(directionCodes, direction)) command(out, "^S(CMP,D,", direction);
    }
    if (edgeCorrection) command(out, "^S(CPC,E,E");
    if (preferQuality) command(out, "^S(CMP,F,1");
    // Only these two texts give a command; any other speed sends nothing.
    if (speed == "300") command(out, "^S(CMP,S,12");
    else if (speed == "150") command(out, "^S(CMP,S,6");
    return out;
}

bool ColourQuality::takesQualityCommands(std::string_view model) {
    // Matches anywhere in the name and by exact case, so a longer name that contains the family
    // counts too.
    for (std::string_view family : {"CW-C6000", "CW-C6010", "CW-C6500"})
        if (model.find(family) != std::string_view::npos) return true;
    return false;
}

std::vector<std::string> ColourQuality::printQualityCodes(std::string_view mediaType) {
    if (mediaType == "M1" || mediaType == "S1") return {"D", "S", "N", "Q"};
    if (mediaType == "G1" || mediaType == "GS1" || mediaType == "PG1") return {"N", "Q", "M"};
    // P1, T1 and a media type outside mediaTypeCodes take the full list.
    return {"D", "S", "N", "Q", "M"};
}

const std::vector<std::string>& ColourQuality::mediaTypeCodes() {
    static const std::vector<std::string> codes = {"P1", "M1", "S1", "T1", "G1", "GS1", "PG1"};
    return codes;
}

} // namespace brevanto::printing
