/*
 * Builds the byte commands that query a printer's settings, store them or run a maintenance
 * action, and reads the replies to the query. A language name is upper-cased and matched by the
 * fragments it contains to a family, and a switch on that family picks the bytes or the parser.
 * The request and its reply must be handled with the same language name, because the parser is
 * chosen by that name and not by the reply's content. Nothing here sends data or keeps state
 * between calls. A language without a family gives no request and no maintenance command, an empty
 * settings command, and a readback holding just the raw text.
 */
#include "BrevantoPrinting/core/PrinterConfigCodec.h"

#include <algorithm>
#include <charconv>
#include <initializer_list>
#include <vector>

#include "platform/text/Numbers.h"
#include "platform/text/Unicode.h"

namespace brevanto::printing {
namespace {

enum class SettingsFamily { zpl, epl, tpcl, tspl, other };
// Wider than SettingsFamily: a name such as "CPCL" has maintenance commands here but falls under
// other for settings.
enum class MaintenanceFamily { zpl, epl, cpcl, tpcl, escpos, star, tspl, directProtocol, dpl, other };

bool containsAny(const std::string& upper, std::initializer_list<std::string_view> fragments) {
    return std::any_of(fragments.begin(), fragments.end(),
                       [&](std::string_view f) { return upper.find(f) != std::string::npos; });
}

// Containment in this order: "ZPL-CPCL" is ZPL, and anything naming TEC is
// TPCL before TSPL is tried.
SettingsFamily settingsFamily(std::string_view language) {
    const std::string upper = text::uppercased(language);
    if (containsAny(upper, {"ZPL"})) return SettingsFamily::zpl;
    if (containsAny(upper, {"EPL"})) return SettingsFamily::epl;
    if (containsAny(upper, {"TPCL", "TEC", "TOSHIBA"})) return SettingsFamily::tpcl;
    if (containsAny(upper, {"TSPL", "TSC"})) return SettingsFamily::tspl;
    return SettingsFamily::other;
}

MaintenanceFamily maintenanceFamily(std::string_view language) {
    const std::string upper = text::uppercased(language);
    if (containsAny(upper, {"ZPL"})) return MaintenanceFamily::zpl;
    if (containsAny(upper, {"EPL"})) return MaintenanceFamily::epl;
    // COMTEC has to be tried before TEC, which it contains; in the other order it would be taken
    // for TPCL.
    if (containsAny(upper, {"CPCL", "COMTEC"})) return MaintenanceFamily::cpcl;
    if (containsAny(upper, {"TPCL", "TEC", "TOSHIBA"})) return MaintenanceFamily::tpcl;
    if (containsAny(upper, {"ESC/POS", "ESCPOS"})) return MaintenanceFamily::escpos;
    if (containsAny(upper, {"STAR"})) return MaintenanceFamily::star;
    if (containsAny(upper, {"TSPL", "TSC"})) return MaintenanceFamily::tspl;
    if (containsAny(upper, {"DIRECT PROTOCOL", "DIRECTPROTOCOL"})) return MaintenanceFamily::directProtocol;
    if (containsAny(upper, {"DPL", "DATAMAX"})) return MaintenanceFamily::dpl;
    return MaintenanceFamily::other;
}

Bytes bytes(std::string_view s) { return Bytes(s.begin(), s.end()); }

// ESC, the command letters, LF, NUL.
Bytes tpcl(std::string_view letters) {
    std::string s = "\x1B";
    s += letters;
    s += '\n';
    // Appended as a char because a NUL inside a string literal would end the text there and be
    // lost. "IR" gives the five bytes 1B 49 52 0A 00.
    s += '\0';
    return bytes(s);
}

// The whole text must be one number: empty text, a lone minus, trailing characters and values
// beyond 64 bits all give no value.
std::optional<std::int64_t> decimal(std::string_view digits) {
    std::int64_t v = 0;
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), v);
    if (ec != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
    return v;
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// The number of a ZPL report line such as "+10.0 DARKNESS": from the first
// digit or minus sign, the digits that follow (a minus only in front).
std::optional<std::int64_t> lineNumber(std::string_view line) {
    const auto start = line.find_first_of("0123456789-");
    if (start == std::string_view::npos) return std::nullopt;
    std::size_t end = start + 1;
    while (end < line.size() && isDigit(line[end])) ++end;
    // "+10.0" gives 10, since the plus is skipped and the point ends the digits. A minus without a
    // digit right after it gives no value.
    return decimal(line.substr(start, end - start));
}

// Splits at each CR or LF and drops empty pieces, so CR LF counts as one break. The pieces are
// views into the text, which must outlive them and stay unchanged.
std::vector<std::string_view> lines(std::string_view text) {
    std::vector<std::string_view> out;
    std::size_t start = 0;
    // start may equal the size after a final line break; substr then gives an empty piece, which
    // is dropped.
    while (start <= text.size()) {
        const auto end = text.find_first_of("\r\n", start);
        const auto piece = text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
        if (!piece.empty()) out.push_back(piece);
        if (end == std::string_view::npos) break;
        start = end + 1;
    }
    return out;
}

// A line that has the label but no readable number is passed over, and the search goes on with the
// next one.
std::optional<std::int64_t> firstLineValue(const std::vector<std::string_view>& report, std::string_view label) {
    for (std::string_view line : report)
        if (line.find(label) != std::string_view::npos)
            if (auto v = lineNumber(line)) return v;
    return std::nullopt;
}

// EPL's "UQ" reply: the digits after the first `letter` that a digit follows.
std::optional<std::int64_t> letterValue(std::string_view text, char letter) {
    // Written as i + 1 < size so that empty text does not wrap below zero. In "S4 D08" the letter
    // D gives 8.
    for (std::size_t i = 0; i + 1 < text.size(); ++i) {
        if (text[i] != letter || !isDigit(text[i + 1])) continue;
        std::size_t end = i + 1;
        while (end < text.size() && isDigit(text[end])) ++end;
        if (auto v = decimal(text.substr(i + 1, end - i - 1))) return v;  // too long a run reads on
    }
    return std::nullopt;
}

// The caller must make sure that from + count lies within the reply, as nothing is checked here. A
// field of nothing but white space counts as absent, so it does not make a reply understood.
std::optional<std::string> trimmedField(std::span<const std::uint8_t> reply, std::size_t from, std::size_t count) {
    const std::string_view raw(reinterpret_cast<const char*>(reply.data()) + from, count);
    std::string field = text::trimmingWhiteSpace(text::validUTF8(raw));
    if (field.empty()) return std::nullopt;
    return field;
}

std::string clamped(std::int64_t v, std::int64_t lo, std::int64_t hi) {
    return numbers::toString(std::clamp(v, lo, hi));
}

} // namespace

namespace PrinterConfigCodec {

std::optional<Bytes> readbackRequest(std::string_view language) {
    switch (settingsFamily(language)) {
    case SettingsFamily::zpl: return bytes("^XA^HH^XZ\r\n");
    case SettingsFamily::epl: return bytes("\r\nUQ\r\n");
    case SettingsFamily::tspl: return bytes("~!@\r\n");
    case SettingsFamily::tpcl: return tpcl("IR");
    case SettingsFamily::other: break;
    }
    return std::nullopt;
}

PrinterReadback parseReadback(std::string_view language, std::span<const std::uint8_t> reply) {
    PrinterReadback r;
    // Set before the family is looked at, so the text is available even when no field can be read.
    // The ZPL lines below are views into it.
    r.raw = text::validUTF8(std::string_view(reinterpret_cast<const char*>(reply.data()), reply.size()));
    switch (settingsFamily(language)) {
    case SettingsFamily::zpl: {
        const auto report = lines(r.raw);
        r.density = firstLineValue(report, "DARKNESS");
        r.speed = firstLineValue(report, "PRINT SPEED");
        // Tests whether a value was found, not what it is: a darkness of 0 still counts as
        // understood.
        r.understood = r.density || r.speed;
        break;
    }
    case SettingsFamily::epl:
        if (r.raw.size() >= 2) {
            r.speed = letterValue(r.raw, 'S');
            r.density = letterValue(r.raw, 'D');
        }
        r.understood = r.density || r.speed;
        break;
    case SettingsFamily::tpcl:
        // A fixed layout: the model in bytes 0-19, the serial number in 20-30.
        if (reply.size() >= 31) {
            // The offsets count bytes as received, so the fields come from reply and not from
            // r.raw, whose length could differ after the UTF-8 conversion. The length test keeps
            // the last field, 20 + 11 = 31 bytes, inside the reply.
            r.model = trimmedField(reply, 0, 20);
            r.serial = trimmedField(reply, 20, 11);
        }
        r.understood = r.model || r.serial;
        break;
    case SettingsFamily::tspl:
    case SettingsFamily::other: break;
    }
    return r;
}

// Density is clamped to the family's range, and "Flipped" and "Continuous" must match exactly;
// other words select the normal orientation and gap sensing. Ribbon affects the ZPL command alone,
// and EPL takes no account of edgeSensing either.
Bytes storeSettingsCommand(std::string_view language, std::int64_t density, std::int64_t speed,
                           std::string_view edgeSensing, bool ribbon, std::string_view orientation) {
    const bool flipped = orientation == "Flipped";
    const bool continuous = edgeSensing == "Continuous";
    std::string s;
    // Appended piece by piece: g++ 12 at -O3 misreads "literal" + string as
    // an overlapping copy (-Wrestrict).
    switch (settingsFamily(language)) {
    case SettingsFamily::zpl:
        s += "~SD";
        s += clamped(density, 0, 30);
        s += "\r\n^XA^PR";
        // ZPL always gets a speed, at least 1. Density 35 and speed 0 with no ribbon and default
        // words give ~SD30, then ^XA^PR1^MTD^MNY^PON^JUS^XZ.
        s += numbers::toString(speed < 2 ? std::int64_t{1} : speed);
        s += ribbon ? "^MTT" : "^MTD";
        s += continuous ? "^MNN" : "^MNY";
        s += flipped ? "^POI" : "^PON";
        // ^JUS saves the current settings, so it has to follow the commands that change them.
        s += "^JUS^XZ\r\n";
        break;
    case SettingsFamily::epl:
        s += "\r\nD";
        s += clamped(density, 0, 15);
        s += "\r\n";
        // A speed of 0 or less sends no speed command, which leaves the printer's own setting
        // alone; TSPL below does the same.
        if (speed > 0) {
            s += "S";
            s += numbers::toString(speed);
            s += "\r\n";
        }
        s += flipped ? "ZB\r\n" : "ZT\r\n";
        break;
    case SettingsFamily::tspl:
        if (speed > 0) {
            s += "SPEED ";
            s += numbers::toString(speed);
            s += "\r\n";
        }
        s += "DENSITY ";
        s += clamped(density, 0, 15);
        s += "\r\n";
        s += flipped ? "DIRECTION 1\r\n" : "DIRECTION 0\r\n";
        s += continuous ? "GAP 0 mm, 0 mm\r\n" : "GAP 3 mm, 0 mm\r\n";
        break;
    case SettingsFamily::tpcl:
    // The string is still empty here, so the caller gets an empty command and not a missing one.
    case SettingsFamily::other: break;
    }
    return bytes(s);
}

// No value has two causes: an action other than the three names, which are compared with case, or
// a family that has no command for that action.
std::optional<Bytes> maintenanceCommand(std::string_view action, std::string_view language) {
    enum { calibrate, reset, printConfig } which;
    if (action == "calibrate") which = calibrate;
    else if (action == "reset") which = reset;
    else if (action == "printConfig") which = printConfig;
    else return std::nullopt;

    // Arguments are in the order calibrate, reset, printConfig; std::nullopt marks an action the
    // family lacks. All three are built before one is chosen, so they must stay free of side
    // effects.
    const auto pick = [which](std::optional<Bytes> c, std::optional<Bytes> r, std::optional<Bytes> p) {
        return which == calibrate ? c : which == reset ? r : p;
    };
    switch (maintenanceFamily(language)) {
    case MaintenanceFamily::zpl: return pick(bytes("~JC\r\n"), bytes("^XA^JUF^XZ\r\n"), bytes("~WC\r\n"));
    case MaintenanceFamily::epl: return pick(bytes("\r\nxa\r\n"), bytes("\r\n^default\r\n"), bytes("\r\nU\r\n"));
    case MaintenanceFamily::tspl:
        return pick(bytes("AUTODETECT\r\n"), bytes("INITIALPRINTER\r\n"), bytes("SELFTEST\r\n"));
    case MaintenanceFamily::cpcl:
        return pick(std::nullopt, std::nullopt, bytes("! U1 getvar \"device.product_name\"\r\n"));
    case MaintenanceFamily::tpcl: return pick(std::nullopt, tpcl("WR"), std::nullopt);
    case MaintenanceFamily::escpos:
    // These two bytes are ESC @, the initialise command, which both families share.
    case MaintenanceFamily::star: return pick(std::nullopt, Bytes{0x1B, 0x40}, std::nullopt);
    case MaintenanceFamily::directProtocol: return pick(bytes("TESTFEED\r\n"), bytes("REBOOT\r\n"), std::nullopt);
    case MaintenanceFamily::dpl:
        // Each command starts with the STX control byte, so these are written as byte lists and
        // not as text.
        return pick(Bytes{0x02, 'F'}, Bytes{0x02, 'K', 'F', 0x0D}, Bytes{0x02, 'Z'});
    case MaintenanceFamily::other: break;
    }
    return std::nullopt;
}

} // namespace PrinterConfigCodec

} // namespace brevanto::printing
