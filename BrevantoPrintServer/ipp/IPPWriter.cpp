/*
 * Serialises IPP replies by appending to a single string. The small appenders write tags,
 * big-endian numbers and length-prefixed strings, and the attribute methods combine them into tag,
 * name, value length and value. The writer does not check the order of calls: the caller opens
 * each group with its tag, appends the attributes and finishes with the end tag. The free
 * functions at the end share openMessage for the header and the first group; those that return a
 * string also close the message and take the data out.
 */
#include "BrevantoPrintServer/ipp/IPPWriter.h"

namespace brevanto::ipp {
namespace {

constexpr std::size_t kMaxFieldBytes = 0xFFFF;

// The longest prefix of at most kMaxFieldBytes that does not split a UTF-8
// sequence.
std::string_view fitField(std::string_view text) {
    if (text.size() <= kMaxFieldBytes) return text;
    // text[cut] is the first byte left out. While it is a continuation byte the cut would split a
    // character, so it moves back to the lead byte: for a 3-byte character starting at 65534, cut
    // goes from 65535 to 65534.
    std::size_t cut = kMaxFieldBytes;
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
    return text.substr(0, cut);
}

} // namespace

// Comparing nested Members compares their pairs and so comes back to this operator for the inner
// values.
bool IPPWriter::Member::operator==(const Member& other) const { return value == other.value; }

void IPPWriter::appendUInt16(std::uint16_t v) {
    data.push_back(static_cast<char>(v >> 8));
    data.push_back(static_cast<char>(v & 0xFF));
}

void IPPWriter::appendInt32(std::int32_t v) {
    // Going through unsigned keeps the two's complement bits, so -1 is written as FF FF FF FF.
    const auto u = static_cast<std::uint32_t>(v);
    data.push_back(static_cast<char>(u >> 24));
    data.push_back(static_cast<char>((u >> 16) & 0xFF));
    data.push_back(static_cast<char>((u >> 8) & 0xFF));
    data.push_back(static_cast<char>(u & 0xFF));
}

void IPPWriter::appendString(std::string_view text) {
    // The cut comes before the count is written, so the count matches the bytes that follow and
    // the cast to 16 bits loses nothing.
    text = fitField(text);
    appendUInt16(static_cast<std::uint16_t>(text.size()));
    data.append(text);
}

// `length` is a promise: the caller must append exactly that many value bytes next, or a reader
// will take the following attribute from the wrong offset.
void IPPWriter::appendValueHeader(Tag tag, std::string_view name, std::uint16_t length) {
    appendTag(tag);
    appendString(name);
    appendUInt16(length);
}

void IPPWriter::appendText(Tag tag, std::string_view name, std::string_view value) {
    appendTag(tag);
    appendString(name);
    appendString(value);
}

void IPPWriter::appendInteger(std::string_view name, std::int32_t value) {
    appendValueHeader(Tag::integer, name, 4);
    appendInt32(value);
}

// Same bytes as appendInteger apart from the tag, which is all that tells a client the two
// syntaxes apart.
void IPPWriter::appendEnum(std::string_view name, std::int32_t value) {
    appendValueHeader(Tag::enumeration, name, 4);
    appendInt32(value);
}

void IPPWriter::appendBoolean(std::string_view name, bool value) {
    appendValueHeader(Tag::boolean, name, 1);
    data.push_back(value ? '\x01' : '\x00');
}

void IPPWriter::appendRange(std::string_view name, std::int32_t lower, std::int32_t upper) {
    appendValueHeader(Tag::rangeOfInteger, name, 8);
    appendInt32(lower);
    appendInt32(upper);
}

void IPPWriter::appendResolution(std::string_view name, std::int32_t crossFeed, std::int32_t feed,
                                 std::uint8_t units) {
    // 9 bytes: two 4-byte numbers and one byte of units, which appendTag writes as a plain byte.
    appendValueHeader(Tag::resolution, name, 9);
    appendInt32(crossFeed);
    appendInt32(feed);
    appendTag(units);
}

void IPPWriter::appendStrings(Tag tag, std::string_view name, const std::vector<std::string>& values) {
    // An empty name marks an additional value of the attribute before it, so no other attribute
    // may come between the values.
    for (std::size_t i = 0; i < values.size(); ++i) appendText(tag, i == 0 ? name : std::string_view(), values[i]);
}

void IPPWriter::appendStrings(Tag tag, std::string_view name, std::initializer_list<std::string_view> values) {
    bool first = true;
    for (std::string_view v : values) {
        appendText(tag, first ? name : std::string_view(), v);
        first = false;
    }
}

void IPPWriter::appendEnums(std::string_view name, const std::vector<std::int32_t>& values) {
    for (std::size_t i = 0; i < values.size(); ++i) appendEnum(i == 0 ? name : std::string_view(), values[i]);
}

void IPPWriter::appendCollection(std::string_view name, const Members& members) {
    appendValueHeader(Tag::begCollection, name, 0);
    for (const auto& [memberName, member] : members) {
        appendTag(Tag::memberAttrName);
        // The member's name travels as the value of a memberAttrName entry, with the name field
        // left empty. {"x-dimension", 10160} becomes 4A 00 00 00 0B and the 11 letters, then 21 00
        // 00 00 04 00 00 27 B0.
        appendUInt16(0);
        appendString(memberName);
        if (const auto* i = std::get_if<std::int32_t>(&member.value)) {
            appendValueHeader(Tag::integer, {}, 4);
            appendInt32(*i);
        } else if (const auto* r = std::get_if<Range>(&member.value)) {
            appendValueHeader(Tag::rangeOfInteger, {}, 8);
            appendInt32(r->lower);
            appendInt32(r->upper);
        } else {
            // Members is the only alternative left. The nested call writes its own begin and end
            // tags, with an empty name because the name has just been written.
            appendCollection({}, std::get<Members>(member.value));
        }
    }
    appendValueHeader(Tag::endCollection, {}, 0);
}

void IPPWriter::appendCollections(std::string_view name, const std::vector<Members>& collections) {
    for (std::size_t i = 0; i < collections.size(); ++i)
        appendCollection(i == 0 ? name : std::string_view(), collections[i]);
}

namespace {

// Version 2.0, the status, the request id and the operation-attributes group
// with the charset and natural language every reply carries.
IPPWriter openMessage(std::uint16_t statusCode, std::int32_t requestID, std::string_view naturalLanguage = "en") {
    IPPWriter w;
    w.appendTag(0x02);
    w.appendTag(0x00);
    w.appendUInt16(statusCode);
    w.appendInt32(requestID);
    w.appendTag(Tag::operationAttributes);
    // IPP requires attributes-charset first and attributes-natural-language second in the
    // operation group, so nothing may be put before or between them.
    w.appendText(Tag::charset, "attributes-charset", "utf-8");
    w.appendText(Tag::naturalLanguage, "attributes-natural-language", naturalLanguage);
    return w;
}

} // namespace

IPPWriter beginResponse(std::int32_t requestID) { return openMessage(status::successfulOK, requestID); }

std::string minimalResponse(std::int32_t requestID) {
    IPPWriter w = beginResponse(requestID);
    w.appendTag(Tag::endOfAttributes);
    return w.take();
}

std::string errorResponse(std::int32_t requestID, std::string_view message) {
    // Only the text is given, so ReplyText keeps its default language "en".
    return statusResponse(requestID, status::clientErrorNotAuthorized, ReplyText{std::string(message)});
}

std::string errorResponse(std::int32_t requestID, const ReplyText& message) {
    return statusResponse(requestID, status::clientErrorNotAuthorized, message);
}

std::string statusResponse(std::int32_t requestID, std::uint16_t statusCode, const ReplyText& message) {
    // The header takes the language from the message itself, so the declared language and the
    // status-message cannot drift apart.
    IPPWriter w = openMessage(statusCode, requestID, message.naturalLanguage);
    w.appendText(Tag::textWithoutLanguage, "status-message", message.text);
    w.appendTag(Tag::endOfAttributes);
    return w.take();
}

} // namespace brevanto::ipp
