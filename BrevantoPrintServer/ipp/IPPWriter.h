#pragma once
// Building IPP replies one attribute at a time. Every operation appends to
// `data`; numbers are big-endian.
//
//   IPPWriter w = beginResponse(request.requestID);
//   w.appendTag(Tag::printerAttributes);
//   w.appendText(Tag::uri, "printer-uri-supported", uri);
//   w.appendInteger("queued-job-count", 0);
//   w.appendStrings(Tag::keyword, "ipp-versions-supported", {"2.0", "2.1", "2.2"});
//   w.appendCollection("media-col-default",
//       {{"media-size", IPPWriter::Members{{"x-dimension", 10160}, {"y-dimension", 15240}}},
//        {"media-top-margin", 0}});
//   w.appendTag(Tag::endOfAttributes);
//   std::string reply = w.take();
//
// Texts longer than 65,535 UTF-8 bytes do not fit the length field; they are
// cut at the last whole character that fits, so the message stays well-formed.
#include "BrevantoPrintServer/ipp/IPPMessage.h"
#include "BrevantoPrintServer/ipp/ReplyLanguage.h"

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace brevanto::ipp {

class IPPWriter {
public:
    struct Range {
        std::int32_t lower = 0;
        std::int32_t upper = 0;
        bool operator==(const Range&) const = default;
    };

    struct Member;
    // A collection: member names with their values, in order.
    using Members = std::vector<std::pair<std::string, Member>>;

    // The value of one collection member: an integer, a range or a nested
    // collection.
    struct Member {
        std::variant<std::int32_t, Range, Members> value;

        Member(std::int32_t v) : value(v) {}            // NOLINT: implicit on purpose
        Member(Range r) : value(r) {}                   // NOLINT
        Member(Members members) : value(std::move(members)) {} // NOLINT

        static Member integer(std::int32_t v) { return Member(v); }
        static Member range(std::int32_t lower, std::int32_t upper) { return Member(Range{lower, upper}); }
        static Member collection(Members members) { return Member(std::move(members)); }
        bool operator==(const Member&) const;
    };

    std::string data;

    // Raw pieces.
    void appendTag(std::uint8_t tag) { data.push_back(static_cast<char>(tag)); }
    void appendTag(Tag tag) { appendTag(static_cast<std::uint8_t>(tag)); }
    void appendUInt16(std::uint16_t v);
    void appendInt32(std::int32_t v);
    // UTF-8 byte count as 2 bytes, then the bytes (cut to 65,535 bytes).
    void appendString(std::string_view text);

    // One attribute with one value.
    // Text syntaxes: textWithoutLanguage, nameWithoutLanguage, keyword, uri,
    // charset, naturalLanguage, mimeMediaType.
    void appendText(Tag tag, std::string_view name, std::string_view value);
    void appendInteger(std::string_view name, std::int32_t value);
    void appendEnum(std::string_view name, std::int32_t value);
    void appendBoolean(std::string_view name, bool value);
    void appendRange(std::string_view name, std::int32_t lower, std::int32_t upper);
    // Units 3 = dots per inch.
    void appendResolution(std::string_view name, std::int32_t crossFeed, std::int32_t feed,
                          std::uint8_t units = 3);

    // Several values of one attribute: the first with the name, the others as
    // additional values (empty name). An empty list writes nothing at all.
    void appendStrings(Tag tag, std::string_view name, const std::vector<std::string>& values);
    void appendStrings(Tag tag, std::string_view name, std::initializer_list<std::string_view> values);
    void appendEnums(std::string_view name, const std::vector<std::int32_t>& values);

    // begCollection, each member (memberAttrName + value; nested collections
    // recurse), endCollection.
    void appendCollection(std::string_view name, const Members& members);
    // Each collection as an additional value of the first. Empty: nothing.
    void appendCollections(std::string_view name, const std::vector<Members>& collections);

    std::string take() { return std::move(data); }

private:
    void appendValueHeader(Tag tag, std::string_view name, std::uint16_t length);
};

// The standard reply opening: version 2.0, successful-ok, the request id,
// the operation-attributes group with attributes-charset "utf-8" and
// attributes-natural-language "en". The caller adds its groups and the end tag.
IPPWriter beginResponse(std::int32_t requestID);

// beginResponse followed by the end tag: the whole reply of operations that
// have nothing to report.
std::string minimalResponse(std::int32_t requestID);

// A complete refusal: status client-error-not-authorized with the
// status-message `message` (in English, or in the language it names).
std::string errorResponse(std::int32_t requestID, std::string_view message);
std::string errorResponse(std::int32_t requestID, const ReplyText& message);

// A complete reply of a status and its status-message, whose
// attributes-natural-language is the message's.
std::string statusResponse(std::int32_t requestID, std::uint16_t statusCode, const ReplyText& message);

} // namespace brevanto::ipp
