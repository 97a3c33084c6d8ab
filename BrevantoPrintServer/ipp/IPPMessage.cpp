/*
 * Turns the bytes of an IPP request into header fields, a flat attribute list and a document, and
 * answers questions about that list. Both decodeIPPRequest overloads check the header length first
 * and then share decodeInto, which reads the header without checks of its own and returns the
 * offset that splits attributes from document. The readers work on the finished list alone and
 * take the first match in message order. Values stay raw bytes until a reader interprets them, so
 * the length and UTF-8 checks on values sit in the readers.
 */
#include "BrevantoPrintServer/ipp/IPPMessage.h"

#include "BrevantoPrintServer/ipp/AirPrint.h"
#include "platform/text/Unicode.h"

#include <charconv>
#include <limits>

namespace brevanto::ipp {
namespace {

// The caller must make sure that `at + 1` is inside `b`. The casts to unsigned char keep a byte of
// 0x80 or more from being sign-extended where char is signed. Bytes 01 2C give 300.
std::uint16_t readUInt16(std::string_view b, std::size_t at) {
    return static_cast<std::uint16_t>((static_cast<unsigned char>(b[at]) << 8) |
                                      static_cast<unsigned char>(b[at + 1]));
}

std::uint32_t readUInt32(std::string_view b, std::size_t at) {
    return (std::uint32_t{static_cast<unsigned char>(b[at])} << 24) |
           (std::uint32_t{static_cast<unsigned char>(b[at + 1])} << 16) |
           (std::uint32_t{static_cast<unsigned char>(b[at + 2])} << 8) |
           std::uint32_t{static_cast<unsigned char>(b[at + 3])};
}

// 0x03 is left out because it ends the attributes instead of opening a group; decodeInto tests for
// it separately.
bool isGroupDelimiter(unsigned char t) { return t == 0x01 || t == 0x02 || t == 0x04; }

// Decodes the header and attributes; returns the offset where the document
// begins (may be past the end: no document).
std::size_t decodeInto(std::string_view body, IPPRequest& req) {
    req.versionMajor = static_cast<std::uint8_t>(body[0]);
    req.versionMinor = static_cast<std::uint8_t>(body[1]);
    req.operationID = readUInt16(body, 2);
    // The cast keeps the bit pattern, so an id of FF FF FF FF is held as -1 and
    // IPPWriter::appendInt32 writes the same four bytes back.
    req.requestID = static_cast<std::int32_t>(readUInt32(body, 4));

    const std::size_t end = body.size();
    std::string previousName;
    std::size_t p = 8;
    // Each pass that does not return moves p on by at least 5 bytes (a tag and two length fields),
    // so the loop ends on every input.
    while (true) {
        if (p >= end) return end;
        auto t = static_cast<unsigned char>(body[p]);
        // A run of delimiters is skipped in one go, so empty groups leave nothing in the list.
        if (isGroupDelimiter(t)) {
            while (p < end && isGroupDelimiter(static_cast<unsigned char>(body[p]))) ++p;
            if (p >= end) return end;
            if (static_cast<unsigned char>(body[p]) == 0x03) return p + 1;
            // A new group: a zero-length name must not reach back into the
            // previous group.
            previousName.clear();
            t = static_cast<unsigned char>(body[p]);
        }
        if (t == 0x03) return p + 1;

        // One attribute is tag, name length, name, value length, value. With "copies" = 2 at m =
        // 9: nameStart is 12, n is 6, lengthAt is 18, v is 4, valueStart is 20 and the next p is
        // 24.
        const std::size_t m = p;
        // 5 bytes are the tag and both length fields, the least an attribute can take. When fewer
        // remain, the tag byte is dropped and the rest becomes the document.
        if (end - m < 5) return m + 1;
        const std::size_t n = readUInt16(body, m + 1);
        const std::size_t nameStart = m + 3;
        // The bounds tests subtract from `end` instead of adding to an offset. Each earlier test
        // has shown that the offset is not past `end`, so the unsigned difference cannot wrap.
        if (end - nameStart < n) return nameStart;
        // A zero-length name marks an additional value and keeps previousName. A name that is not
        // UTF-8 is stored as empty, and so are the names of the additional values after it.
        if (n > 0) {
            std::string_view raw = body.substr(nameStart, n);
            previousName = isValidUTF8(raw) ? std::string(raw) : std::string();
        }
        const std::size_t lengthAt = nameStart + n;
        if (end - lengthAt < 2) return lengthAt;
        const std::size_t v = readUInt16(body, lengthAt);
        const std::size_t valueStart = lengthAt + 2;
        if (end - valueStart < v) return valueStart;
        req.attributes.push_back(IPPAttribute{previousName, std::string(body.substr(valueStart, v))});
        p = valueStart + v;
    }
}

// The pointer refers into `attrs` and holds only while that vector is unchanged; null means no
// such name.
const IPPAttribute* firstNamed(const IPPAttributes& attrs, std::string_view name) {
    for (const auto& a : attrs)
        if (a.name == name) return &a;
    return nullptr;
}

std::string_view trimWhitespaceAndNewlines(std::string_view s) {
    // Unicode white space is rare in these values; ASCII blanks, tabs, line
    // breaks and the other C0 separators cover what clients send.
    auto isSpace = [](char c) {
        return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
    };
    while (!s.empty() && isSpace(s.front())) s.remove_prefix(1);
    while (!s.empty() && isSpace(s.back())) s.remove_suffix(1);
    return s;
}

// Decimal 32-bit integer with an optional leading sign; the whole text.
std::optional<std::int32_t> parseInt32(std::string_view s) {
    // std::from_chars takes a leading '-' but not a '+', so the plus is removed here. The second
    // sign test is needed because "+-5" would otherwise be read as -5.
    if (!s.empty() && s.front() == '+') {
        s.remove_prefix(1);
        if (!s.empty() && (s.front() == '+' || s.front() == '-')) return std::nullopt;
    }
    if (s.empty()) return std::nullopt;
    std::int32_t v = 0;
    auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    // The pointer test refuses trailing text such as "12a"; the error code refuses values outside
    // 32 bits, such as 2147483648.
    if (ec != std::errc() || ptr != s.data() + s.size()) return std::nullopt;
    return v;
}

} // namespace

bool isValidUTF8(std::string_view s) {
    std::size_t i = 0;
    const std::size_t n = s.size();
    while (i < n) {
        auto c = static_cast<unsigned char>(s[i]);
        if (c < 0x80) { ++i; continue; }
        std::size_t len;
        std::uint32_t cp;
        // C0 and C1 could only start overlong forms and F5 and above would exceed U+10FFFF, so
        // these lead bytes are refused along with stray continuation bytes.
        if (c >= 0xC2 && c <= 0xDF) { len = 2; cp = c & 0x1F; }
        else if (c >= 0xE0 && c <= 0xEF) { len = 3; cp = c & 0x0F; }
        else if (c >= 0xF0 && c <= 0xF4) { len = 4; cp = c & 0x07; }
        else return false;
        if (n - i < len) return false;
        for (std::size_t k = 1; k < len; ++k) {
            auto cc = static_cast<unsigned char>(s[i + k]);
            if ((cc & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (cc & 0x3F);
        }
        // Refuses overlong forms, values above U+10FFFF and surrogates: ED A0 80 adds up to 0xD800
        // and fails. Two-byte forms need no overlong test, since a lead of C2 already gives at
        // least 0x80.
        if ((len == 3 && cp < 0x800) || (len == 4 && (cp < 0x10000 || cp > 0x10FFFF)) ||
            (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        i += len;
    }
    return true;
}

std::optional<IPPRequest> decodeIPPRequest(std::string_view body) {
    if (body.size() < 8) return std::nullopt;
    IPPRequest req;
    const std::size_t docStart = decodeInto(body, req);
    if (docStart < body.size()) req.document.assign(body.substr(docStart));
    return req;
}

std::optional<IPPRequest> decodeIPPRequest(std::string&& body) {
    if (body.size() < 8) return std::nullopt;
    IPPRequest req;
    const std::size_t docStart = decodeInto(body, req);
    if (docStart < body.size()) {
        // erase moves the document to the front of the same buffer, which is then handed over
        // without a second allocation. The attributes hold copies of their bytes, so this does not
        // disturb them.
        body.erase(0, docStart);
        req.document = std::move(body);
    }
    return req;
}

std::optional<std::int32_t> integerAttribute(const IPPAttributes& attrs, std::string_view name) {
    const IPPAttribute* a = firstNamed(attrs, name);
    if (!a || a->value.size() != 4) return std::nullopt;
    return static_cast<std::int32_t>(readUInt32(a->value, 0));
}

std::optional<bool> booleanAttribute(const IPPAttributes& attrs, std::string_view name) {
    const IPPAttribute* a = firstNamed(attrs, name);
    if (!a || a->value.empty()) return std::nullopt;
    return a->value[0] != 0;
}

std::optional<std::uint32_t> memberInteger(const IPPAttributes& attrs, std::string_view memberName) {
    for (std::size_t i = 0; i < attrs.size(); ++i) {
        // Member names arrive as values in the flat list, so the search compares values, not
        // names. An entry "x-dimension" followed by the bytes 00 00 52 08 gives 21000. The first
        // match decides: if the next entry is missing or not 4 bytes long, later matches are not
        // tried.
        if (attrs[i].value != memberName) continue;
        if (i + 1 < attrs.size() && attrs[i + 1].value.size() == 4) return readUInt32(attrs[i + 1].value, 0);
        return std::nullopt;
    }
    return std::nullopt;
}

std::optional<std::int32_t> requestedJobID(const IPPAttributes& attrs) {
    // A job-id whose value is not 4 bytes counts as absent here, so job-uri still gets its turn.
    if (auto id = integerAttribute(attrs, "job-id")) return id;
    const IPPAttribute* uri = firstNamed(attrs, "job-uri");
    if (!uri || !isValidUTF8(uri->value)) return std::nullopt;
    std::string_view s = uri->value;
    while (!s.empty() && s.back() == '/') s.remove_suffix(1);
    if (s.empty()) return std::nullopt;
    const auto slash = s.rfind('/');
    // A path ending in "/jobs/42/" has lost its last slash by now and yields "42"; text without a
    // slash is tried whole.
    std::string_view last = slash == std::string_view::npos ? s : s.substr(slash + 1);
    return parseInt32(last);
}

std::optional<std::string> requestedMedia(const IPPAttributes& attrs) {
    const IPPAttribute* media = firstNamed(attrs, "media");
    // A media value that is blank returns an empty string and stops here, while one that is not
    // UTF-8 falls through to the dimensions.
    if (media && isValidUTF8(media->value)) return std::string(trimWhitespaceAndNewlines(media->value));
    auto x = memberInteger(attrs, "x-dimension");
    auto y = memberInteger(attrs, "y-dimension");
    if (x && y) return AirPrint::pwgMediaName(*x, *y);
    return std::nullopt;
}

int requestedCopies(const IPPAttributes& attrs) {
    const IPPAttribute* a = firstNamed(attrs, "copies");
    if (!a || a->value.size() != 4) return 1;
    // Read as unsigned, so FF FF FF FF is a huge count and becomes 999, not a negative number that
    // would need its own case.
    const std::uint32_t v = readUInt32(a->value, 0);
    if (v > 999) return 999;
    if (v == 0) return 1;
    return static_cast<int>(v);
}

std::optional<std::string> plainJobName(std::string_view name) {
    // Valid UTF-8 from here on, so a C1 control is C2 80…9F and the line
    // and paragraph separators are E2 80 A8 and A9.
    const std::string valid = text::validUTF8(name);
    std::string oneLine;
    oneLine.reserve(valid.size());
    for (std::size_t i = 0; i < valid.size();) {
        const auto b = static_cast<unsigned char>(valid[i]);
        // Gives 0 past the end, so the lookahead cannot read outside the string.
        const auto next = [&](std::size_t k) { return i + k < valid.size() ? static_cast<unsigned char>(valid[i + k]) : 0; };
        std::size_t control = 0;
        // `control` is the byte length of the character to replace, so a whole sequence becomes
        // one blank: C2 85 is 2 bytes, E2 80 A8 is 3. CR LF counts as two characters and leaves
        // two blanks.
        if (b < 0x20 || b == 0x7F) control = 1;
        else if (b == 0xC2 && next(1) <= 0x9F) control = 2;
        else if (b == 0xE2 && next(1) == 0x80 && (next(2) == 0xA8 || next(2) == 0xA9)) control = 3;
        if (control > 0) {
            oneLine += ' ';
            i += control;
        } else {
            // Other multi-byte characters are copied byte by byte; their continuation bytes lie in
            // 80…BF and match none of the tests above.
            oneLine += valid[i++];
        }
    }
    std::string trimmed = text::trimmingWhiteSpace(oneLine);
    if (trimmed.size() > maxJobNameBytes) {
        // Whole characters only: an accent is never cut from its letter.
        std::size_t kept = 0;
        for (std::string_view cluster : text::graphemeClusters(trimmed)) {
            // With 254 bytes kept, a 2-byte letter would make 256, so the cut falls before it. A
            // first cluster over the limit leaves nothing, and the result is nullopt.
            if (kept + cluster.size() > maxJobNameBytes) break;
            kept += cluster.size();
        }
        trimmed.resize(kept);
        // The cut can fall just after a blank between words, hence the second trim.
        trimmed = text::trimmingWhiteSpace(trimmed);
    }
    if (trimmed.empty()) return std::nullopt;
    return trimmed;
}

std::optional<std::string> requestedJobName(const IPPAttributes& attrs) {
    // A job-name that is nothing but blanks or controls does not end the search; document-name is
    // tried next.
    for (const std::string_view name : {"job-name", "document-name"})
        if (const IPPAttribute* a = firstNamed(attrs, name))
            if (auto plain = plainJobName(a->value)) return plain;
    return std::nullopt;
}

} // namespace brevanto::ipp
