/*
 * Pins the IPP wire format from both ends: raw byte strings go into decodeIPPRequest, and the
 * bytes IPPWriter produces are compared with literals. The decoder flattens a message into an
 * ordered list of name and value pairs plus the document that follows, and the reader tests feed
 * such lists to functions that pick out a job ID, copies, job name or media. The order of the
 * pairs matters, because collections and repeated values are told apart only by position. Helpers
 * at the top build headers and whole requests, so a case needs to spell out only the bytes it is
 * about.
 */
#include "BrevantoPrintServer/ipp/IPPMessage.h"
#include "BrevantoPrintServer/ipp/IPPWriter.h"

#include <gtest/gtest.h>

#include <string>

using namespace brevanto::ipp;

namespace {

// Bytes are given as ints so that values above 0x7F can be listed without a cast at each use.
// Pushing them one by one keeps embedded zeros, which a string literal read as a C string would
// cut off.
std::string bytes(std::initializer_list<int> list) {
    std::string s;
    for (int b : list) s.push_back(static_cast<char>(b));
    return s;
}

// Makes the fixed eight bytes in front of the attributes: one each for major and minor version,
// two for the operation and four for the request ID. The defaults give 02 00 00 02 00 00 00 01.
std::string header(std::uint16_t op = 0x0002, std::int32_t requestID = 1, int major = 2, int minor = 0) {
    IPPWriter w;
    w.appendTag(static_cast<std::uint8_t>(major));
    w.appendTag(static_cast<std::uint8_t>(minor));
    w.appendUInt16(op);
    w.appendInt32(requestID);
    return w.take();
}

// A request built with the writer, so decoder and writer agree on the wire form.
std::string requestWith(void (*build)(IPPWriter&), std::string_view document = {}) {
    IPPWriter w;
    // Assigning replaces the writer's whole buffer, so this must come before the first append. The
    // group tag then lands at offset 8.
    w.data = header();
    w.appendTag(Tag::operationAttributes);
    build(w);
    w.appendTag(Tag::endOfAttributes);
    w.data.append(document);
    return w.take();
}

std::string be32(std::uint32_t v) {
    // Most significant byte first, as IPP integers travel. For example 10160 is 0x27B0 and becomes
    // 00 00 27 B0. The top byte needs no mask, since an unsigned shift by 24 leaves at most 0xFF.
    return bytes({int(v >> 24), int((v >> 16) & 0xFF), int((v >> 8) & 0xFF), int(v & 0xFF)});
}

} // namespace

TEST(IPPDecode, HeaderLengthDecidesWhetherItIsAMessage) {
    // Seven bytes are one short of the header, so there is no message at all. With the eighth byte
    // the next call succeeds, although neither a group nor an end tag follows.
    EXPECT_FALSE(decodeIPPRequest(std::string_view(bytes({2, 0, 0, 2, 0, 0, 0}))));
    auto r = decodeIPPRequest(std::string_view(bytes({2, 0, 0, 0x0B, 0x12, 0x34, 0x56, 0x78})));
    ASSERT_TRUE(r);
    EXPECT_EQ(r->versionMajor, 2);
    EXPECT_EQ(r->versionMinor, 0);
    EXPECT_EQ(r->operationID, 0x000B);
    EXPECT_EQ(r->requestID, 0x12345678);
    EXPECT_TRUE(r->attributes.empty());
    EXPECT_TRUE(r->document.empty());
}

// The version is reported and not judged, so even 9.9 decodes. The request ID is signed: -5
// travels as FF FF FF FB and must come back as -5, because a reply has to echo it.
TEST(IPPDecode, AnyVersionDecodesAndNegativeRequestIDsSurvive) {
    for (auto [maj, min] : {std::pair{1, 1}, std::pair{9, 9}}) {
        auto r = decodeIPPRequest(std::string_view(header(0x0004, -5, maj, min) + bytes({1, 3})));
        ASSERT_TRUE(r);
        EXPECT_EQ(r->versionMajor, maj);
        EXPECT_EQ(r->versionMinor, min);
        EXPECT_EQ(r->requestID, -5);
    }
}

// The lenient edges: where decoding stops, what becomes the document and
// which names attributes take.
TEST(IPPDecode, EdgeTable) {
    struct Case {
        const char* what;
        std::string afterHeader;
        IPPAttributes attributes;
        std::string document;
    };
    // Where a record breaks off, decoding still succeeds and the bytes not yet consumed become the
    // document. With a value length of 5 and only "xy" left, the length is already consumed and
    // "xy" remains. With three bytes after the value tag nothing but the tag is consumed, so the
    // two that could be a name length stay in the document too.
    const Case cases[] = {
        {"value tag followed by only three bytes", bytes({1, 0x44, 0xAA, 0xBB, 0xCC}), {}, bytes({0xAA, 0xBB, 0xCC})},
        {"name length pointing past the end", bytes({1, 0x44, 0x00, 0x10, 'a', 'b'}), {}, "ab"},
        {"value length missing after the name", bytes({1, 0x44, 0x00, 0x02, 'a', 'b', 0x00}), {}, bytes({0})},
        {"value shorter than its length", bytes({1, 0x44, 0x00, 0x01, 'a', 0x00, 0x05, 'x', 'y'}), {}, "xy"},
        {"two delimiters then a zero-length name", bytes({1, 2, 0x44, 0, 0, 0, 1, 'k', 3}), {{"", "k"}}, ""},
        {"zero-length name after a named one takes its name",
         bytes({1, 0x44, 0, 1, 'n', 0, 1, 'a', 0x44, 0, 0, 0, 1, 'b', 3}), {{"n", "a"}, {"n", "b"}}, ""},
        {"a new group forgets the previous name",
         bytes({1, 0x44, 0, 1, 'n', 0, 1, 'a', 2, 0x44, 0, 0, 0, 1, 'b', 3}), {{"n", "a"}, {"", "b"}}, ""},
        {"invalid UTF-8 name becomes empty", bytes({1, 0x44, 0, 2, 0xC3, 0x28, 0, 1, 'v', 3}), {{"", "v"}}, ""},
        {"document after the end tag, itself starting with 0x03", bytes({1, 3, 3, 'P', 'D', 0}), {}, bytes({3, 'P', 'D', 0})},
        {"delimiters up to the end", bytes({1, 2, 4}), {}, ""},
        {"delimiter then end tag", bytes({4, 3, 'x'}), {}, "x"},
        {"no end tag at all", bytes({1, 0x21, 0, 1, 'n', 0, 4, 0, 0, 0, 7}), {{"n", bytes({0, 0, 0, 7})}}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The view points into a temporary string that is gone after this statement, while the
        // result is compared below. The decoded attributes and document therefore have to own
        // their bytes.
        auto r = decodeIPPRequest(std::string_view(header() + c.afterHeader));
        ASSERT_TRUE(r);
        EXPECT_EQ(r->attributes, c.attributes);
        EXPECT_EQ(r->document, c.document);
        // The moving overload must give the same result.
        auto moved = decodeIPPRequest(header() + c.afterHeader);
        ASSERT_TRUE(moved);
        EXPECT_EQ(moved->attributes, c.attributes);
        EXPECT_EQ(moved->document, c.document);
    }
}

TEST(IPPDecode, CollectionArrivesAsRunUnderTheOuterName) {
    // requestWith takes a plain function pointer, to which a lambda converts only while it
    // captures nothing.
    auto body = requestWith([](IPPWriter& w) {
        w.appendCollection("media-col",
                           {{"media-size", IPPWriter::Members{{"x-dimension", 10160}, {"y-dimension", 15240}}}});
    });
    auto r = decodeIPPRequest(std::string_view(body));
    ASSERT_TRUE(r);
    // Nine pairs in wire order: the outer begin with an empty value, the member name "media-size",
    // the inner begin, two member names each followed by its four-byte value, then the inner and
    // outer ends. All but the first are written without a name, so the decoder's rule for empty
    // names files them under "media-col".
    const IPPAttributes expected{
        {"media-col", ""},           {"media-col", "media-size"}, {"media-col", ""},
        {"media-col", "x-dimension"}, {"media-col", be32(10160)},  {"media-col", "y-dimension"},
        {"media-col", be32(15240)},  {"media-col", ""},           {"media-col", ""},
    };
    EXPECT_EQ(r->attributes, expected);
}

// A four-byte job-id wins. Otherwise the last non-empty path segment of job-uri is parsed as a
// 32-bit number with at most one sign, so "/jobs/42/" gives 42 and "+-7" gives nothing. 2147483648
// is one past the largest value and is refused, not wrapped.
TEST(IPPReaders, JobID) {
    EXPECT_EQ(requestedJobID({{"job-id", bytes({0, 0, 0, 0x2A})}}), 42);
    EXPECT_EQ(requestedJobID({{"job-id", bytes({0, 0x2A})}, {"job-uri", "ipp://h/jobs/42/"}}), 42);
    EXPECT_EQ(requestedJobID({{"job-uri", "ipp://h/jobs/abc"}}), std::nullopt);
    EXPECT_EQ(requestedJobID({{"job-uri", "ipp://h/jobs/+7"}}), 7);
    EXPECT_EQ(requestedJobID({{"job-uri", "ipp://h/jobs/-7"}}), -7);
    EXPECT_EQ(requestedJobID({{"job-uri", "ipp://h/jobs/+-7"}}), std::nullopt);
    EXPECT_EQ(requestedJobID({{"job-uri", "ipp://h/jobs/2147483648"}}), std::nullopt);
    EXPECT_EQ(requestedJobID({{"job-uri", "///"}}), std::nullopt);
    EXPECT_EQ(requestedJobID({{"job-uri", bytes({'1', 0xFF})}}), std::nullopt);
    EXPECT_EQ(requestedJobID({}), std::nullopt);
    // Only the first job-id is tried.
    EXPECT_EQ(requestedJobID({{"job-id", "xx"}, {"job-id", bytes({0, 0, 0, 1})}}), std::nullopt);
}

// The result stays within 1 to 999, and a missing or wrongly sized value counts as 1. 0xFFFFFFFF
// gives 999 and not 1, so the value has to be taken as a large unsigned number before it is
// limited, not as -1.
TEST(IPPReaders, Copies) {
    EXPECT_EQ(requestedCopies({{"copies", be32(0)}}), 1);
    EXPECT_EQ(requestedCopies({{"copies", be32(3)}}), 3);
    EXPECT_EQ(requestedCopies({{"copies", be32(999)}}), 999);
    EXPECT_EQ(requestedCopies({{"copies", be32(1000)}}), 999);
    EXPECT_EQ(requestedCopies({{"copies", be32(0xFFFFFFFF)}}), 999);
    EXPECT_EQ(requestedCopies({{"copies", bytes({0, 5})}}), 1);
    EXPECT_EQ(requestedCopies({}), 1);
}

// The client's name for its job: shown in the history, a notification and
// logs, so it arrives as one plain line of bounded length.
TEST(IPPReaders, JobName) {
    // Tests the 255-byte limit. After 252 x's the three bytes end exactly at 255 and stay. After
    // 253 they would end at 256, and the "e" goes as well although it would fit alone, so the cut
    // respects whole visible characters and not just UTF-8 sequences.
    const std::string e = "e\xCC\x81"; // "e" and a combining acute: one character of three bytes
    const struct {
        IPPAttributes attributes;
        std::optional<std::string> name;
    } cases[] = {
        {{{"job-name", "Order 55850 \xE2\x80\x93 parcel 2/2"}}, "Order 55850 \xE2\x80\x93 parcel 2/2"},
        {{{"document-name", "invoice.pdf"}, {"job-name", "Invoice 7"}}, "Invoice 7"},
        {{{"document-name", "invoice.pdf"}}, "invoice.pdf"},
        {{{"job-name", "  \t "}, {"document-name", "label.pdf"}}, "label.pdf"},
        {{{"job-name", ""}}, std::nullopt},
        {{}, std::nullopt},
        // Lines, tabs, escapes, C1 controls and line separators become blanks.
        {{{"job-name", "Box 1\r\n[Print] job 9: OK\x1B[2J\tend"}}, "Box 1  [Print] job 9: OK [2J end"},
        {{{"job-name", "a\xC2\x85" "b\xE2\x80\xA8" "c\x7F"}}, "a b c"},
        // Bytes that are no UTF-8 show as the replacement character.
        {{{"job-name", "caf\xE9"}}, "caf\xEF\xBF\xBD"},
        {{{"job-name", "<b>bold</b> & \"quoted\""}}, "<b>bold</b> & \"quoted\""},
        {{{"job-name", std::string(300, 'x')}}, std::string(255, 'x')},
        // Cut before a character that would not fit whole.
        {{{"job-name", std::string(253, 'x') + e}}, std::string(253, 'x')},
        {{{"job-name", std::string(252, 'x') + e}}, std::string(252, 'x') + e},
    };
    // A job-name is preferred to a document-name wherever it stands in the list, and one of
    // nothing but blanks counts as absent. Each control character turns into its own blank, so the
    // CR LF pair in "Box 1" leaves two.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.attributes.empty() ? std::string("(none)") : c.attributes.front().value);
        EXPECT_EQ(requestedJobName(c.attributes), c.name);
    }
}

// An integer must be exactly four bytes and is read as signed, so FF FF FF FE is -2. A boolean
// needs a byte to look at: zero is false, the 2 here is true, and an empty value is neither, which
// is why the readers return an optional.
TEST(IPPReaders, IntegerAndBoolean) {
    EXPECT_EQ(integerAttribute({{"n", be32(0xFFFFFFFE)}}, "n"), -2);
    EXPECT_EQ(integerAttribute({{"n", bytes({1, 2, 3, 4, 5})}}, "n"), std::nullopt);
    EXPECT_EQ(integerAttribute({}, "n"), std::nullopt);
    EXPECT_EQ(booleanAttribute({{"last-document", ""}}, "last-document"), std::nullopt);
    EXPECT_EQ(booleanAttribute({{"last-document", bytes({0})}}, "last-document"), false);
    EXPECT_EQ(booleanAttribute({{"last-document", bytes({2})}}, "last-document"), true);
    EXPECT_EQ(booleanAttribute({}, "last-document"), std::nullopt);
}

// A member's name sits in the value of one pair and its number in the value of the next. The
// search therefore compares values, and a pair whose own name is "x-dimension" does not match. The
// number is unsigned here, unlike integerAttribute's, and a next value that is missing or not four
// bytes gives nothing.
TEST(IPPReaders, MemberIntegerSearchesValues) {
    const IPPAttributes attrs{{"media-col", "x-dimension"}, {"media-col", be32(0xFFFFFFFF)}};
    EXPECT_EQ(memberInteger(attrs, "x-dimension"), 0xFFFFFFFFu);
    EXPECT_EQ(memberInteger({{"media-col", "x-dimension"}, {"media-col", "ab"}}, "x-dimension"), std::nullopt);
    EXPECT_EQ(memberInteger({{"media-col", "x-dimension"}}, "x-dimension"), std::nullopt);
    EXPECT_EQ(memberInteger({{"x-dimension", be32(5)}}, "x-dimension"), std::nullopt);
}

TEST(IPPReaders, Media) {
    EXPECT_EQ(requestedMedia({{"media", "  na_letter_8.5x11in\n"}}), "na_letter_8.5x11in");
    // A blank "media" still counts as given: the result is an empty string, not nullopt, so
    // callers can tell it from a request that names no media.
    EXPECT_EQ(requestedMedia({{"media", "   "}}), "");
    EXPECT_EQ(requestedMedia({}), std::nullopt);

    auto body = requestWith([](IPPWriter& w) {
        w.appendCollection("media-col",
                           {{"media-size", IPPWriter::Members{{"x-dimension", 10160}, {"y-dimension", 15240}}}});
    });
    auto r = decodeIPPRequest(std::string_view(body));
    ASSERT_TRUE(r);
    // Dimensions are in hundredths of a millimetre. 10160 is 101.60 mm or 4 inches, which is 288
    // points at 72 to the inch, and 15240 is 6 inches or 432 points.
    EXPECT_EQ(requestedMedia(r->attributes), "om_w288h432_101.60x152.40mm");
    // An undecodable "media" falls through to media-col.
    auto withBadMedia = r->attributes;
    // The bad entry goes in front so that the search meets it before the collection. 0xFF can
    // never occur in UTF-8.
    withBadMedia.insert(withBadMedia.begin(), IPPAttribute{"media", bytes({0xFF})});
    EXPECT_EQ(requestedMedia(withBadMedia), "om_w288h432_101.60x152.40mm");
    // Only one of the two dimensions: nothing.
    EXPECT_EQ(requestedMedia({{"media-col", "x-dimension"}, {"media-col", be32(100)}}), std::nullopt);
}

// The sum is 8 header bytes, 1 group tag, 28 for the charset (1 + 2 + 18 + 2 + 5), 34 for the
// language (1 + 2 + 27 + 2 + 2) and 1 end tag. 0x12 and 0x1B are the name lengths 18 and 27.
TEST(IPPWriterTests, MinimalReplyIsExactly72Bytes) {
    const std::string reply = minimalResponse(7);
    std::string expected = bytes({2, 0, 0, 0, 0, 0, 0, 7, 1, 0x47, 0x00, 0x12});
    expected += "attributes-charset";
    expected += bytes({0, 5}) + "utf-8";
    expected += bytes({0x48, 0x00, 0x1B}) + "attributes-natural-language";
    expected += bytes({0, 2}) + "en";
    expected += bytes({3});
    EXPECT_EQ(reply.size(), 72u);
    EXPECT_EQ(reply, expected);
    // beginResponse leaves the message open after these two attributes, so more groups can follow.
    // Whoever uses it has to append the end tag.
    IPPWriter w = beginResponse(7);
    w.appendTag(Tag::endOfAttributes);
    EXPECT_EQ(w.data, expected);
}

TEST(IPPWriterTests, ErrorResponseRefusesWithMessage) {
    const std::string msg = "Device not authorized to print on this printer.";
    const std::string reply = errorResponse(-1, msg);
    std::string expected = minimalResponse(-1);
    expected.pop_back();                       // the end tag
    expected[2] = 0x04; expected[3] = 0x03;    // status 0x0403
    // 14 is the length of "status-message". The message length is written here as a zero and one
    // low byte, so this expectation holds only for messages shorter than 256 bytes.
    expected += bytes({0x41, 0, 14}) + "status-message" + bytes({0, int(msg.size())}) + msg + bytes({3});
    EXPECT_EQ(reply, expected);
    EXPECT_EQ(reply.substr(4, 4), bytes({0xFF, 0xFF, 0xFF, 0xFF}));
}

// Each record is a syntax tag, a two-byte name length, the name, a two-byte value length and the
// value. A range is two integers in 8 bytes, with 999 as 00 00 03 E7. A resolution takes 9, and
// its last byte is 3 when the caller passes no unit.
TEST(IPPWriterTests, SingleValueSyntaxes) {
    IPPWriter w;
    w.appendInteger("i", -1);
    w.appendEnum("e", 5);
    w.appendBoolean("b", true);
    w.appendBoolean("f", false);
    w.appendRange("r", 1, 999);
    w.appendResolution("res", 300, 600);
    w.appendText(Tag::keyword, "k", "none");
    std::string expected = bytes({0x21, 0, 1, 'i', 0, 4, 0xFF, 0xFF, 0xFF, 0xFF});
    expected += bytes({0x23, 0, 1, 'e', 0, 4, 0, 0, 0, 5});
    expected += bytes({0x22, 0, 1, 'b', 0, 1, 1});
    expected += bytes({0x22, 0, 1, 'f', 0, 1, 0});
    expected += bytes({0x33, 0, 1, 'r', 0, 8, 0, 0, 0, 1, 0, 0, 0x03, 0xE7});
    expected += bytes({0x32, 0, 3, 'r', 'e', 's', 0, 9, 0, 0, 0x01, 0x2C, 0, 0, 0x02, 0x58, 3});
    expected += bytes({0x44, 0, 1, 'k', 0, 4, 'n', 'o', 'n', 'e'});
    EXPECT_EQ(w.data, expected);
}

TEST(IPPWriterTests, MultipleValuesUseEmptyNames) {
    IPPWriter w;
    // An empty list writes nothing, not even the tag and name, so the attribute is absent from the
    // message instead of present without a value.
    w.appendStrings(Tag::keyword, "v", std::vector<std::string>{});
    w.appendEnums("ops", {});
    w.appendCollections("c", {});
    EXPECT_TRUE(w.data.empty());

    w.appendStrings(Tag::keyword, "v", {"2.0", "2.1"});
    w.appendEnums("ops", {2, 4});
    // Only the first value carries the name. Each later one repeats the tag with a name length of
    // zero, which the decoder reads as one more value of the attribute before it.
    std::string expected = bytes({0x44, 0, 1, 'v', 0, 3, '2', '.', '0', 0x44, 0, 0, 0, 3, '2', '.', '1'});
    expected += bytes({0x23, 0, 3, 'o', 'p', 's', 0, 4, 0, 0, 0, 2, 0x23, 0, 0, 0, 4, 0, 0, 0, 4});
    EXPECT_EQ(w.data, expected);

    IPPWriter v;
    v.appendStrings(Tag::uri, "u", std::vector<std::string>{"a", "b", "c"});
    EXPECT_EQ(v.data, bytes({0x45, 0, 1, 'u', 0, 1, 'a', 0x45, 0, 0, 0, 1, 'b', 0x45, 0, 0, 0, 1, 'c'}));
}

TEST(IPPWriterTests, NestedCollectionEndsInnerFirst) {
    IPPWriter w;
    w.appendCollection("media-col", {{"media-size", IPPWriter::Members{{"x-dimension", 10160}}},
                                     {"media-top-margin", 0},
                                     {"range", IPPWriter::Member::range(1, 2)}});
    // Inside a collection no record has a name of its own. A 0x4A record carries the member's name
    // as its value, and the member's value follows under its own tag. A nested collection opens
    // with another 0x34 and closes with 0x37 before the next outer member starts.
    std::string expected = bytes({0x34, 0, 9}) + "media-col" + bytes({0, 0});
    expected += bytes({0x4A, 0, 0, 0, 10}) + "media-size";
    expected += bytes({0x34, 0, 0, 0, 0});
    expected += bytes({0x4A, 0, 0, 0, 11}) + "x-dimension";
    expected += bytes({0x21, 0, 0, 0, 4, 0, 0, 0x27, 0xB0});
    expected += bytes({0x37, 0, 0, 0, 0});
    expected += bytes({0x4A, 0, 0, 0, 16}) + "media-top-margin";
    expected += bytes({0x21, 0, 0, 0, 4, 0, 0, 0, 0});
    expected += bytes({0x4A, 0, 0, 0, 5}) + "range";
    expected += bytes({0x33, 0, 0, 0, 8, 0, 0, 0, 1, 0, 0, 0, 2});
    expected += bytes({0x37, 0, 0, 0, 0});
    EXPECT_EQ(w.data, expected);
    // Two collections nested: two endCollection sequences back to back.
    EXPECT_NE(w.data.find(bytes({0x37, 0, 0, 0, 0, 0x4A})), std::string::npos);

    IPPWriter two;
    two.appendCollections("c", {{{"a", 1}}, {{"a", 2}}});
    EXPECT_EQ(two.data.substr(0, 6), bytes({0x34, 0, 1, 'c', 0, 0}));
    // The second collection opens with an empty name, like any further value of "c".
    const auto second = two.data.find(bytes({0x34, 0, 0, 0, 0}));
    EXPECT_NE(second, std::string::npos);
}

TEST(IPPWriterTests, OverlongTextIsCutAtACharacterBoundary) {
    // The text comes to 65,536 bytes, one more than a two-byte length can state. Cutting at 65,535
    // would keep half of the last character, so both its bytes go and the length reads FF FE,
    // which is 65,534.
    std::string text(65534, 'a');
    text += "\xC3\xA9"; // é crosses the 65,535-byte limit
    IPPWriter w;
    w.appendString(text);
    ASSERT_EQ(w.data.size(), 2u + 65534u);
    EXPECT_EQ(w.data.substr(0, 2), bytes({0xFF, 0xFE}));
    EXPECT_TRUE(isValidUTF8(w.data.substr(2)));
}

TEST(IPPWriterTests, DecoderReadsWhatWriterWrote) {
    auto body = requestWith(
        [](IPPWriter& w) {
            w.appendText(Tag::nameWithoutLanguage, "requesting-user-name", "guest");
            w.appendInteger("copies", 3);
            w.appendInteger("job-id", 42);
            w.appendBoolean("last-document", true);
        },
        "%PDF-1.4");
    // Moving selects the overload that takes over the buffer, so body must not be read after this
    // line.
    auto r = decodeIPPRequest(std::move(body));
    ASSERT_TRUE(r);
    EXPECT_EQ(requestedCopies(r->attributes), 3);
    EXPECT_EQ(requestedJobID(r->attributes), 42);
    EXPECT_EQ(booleanAttribute(r->attributes, "last-document"), true);
    EXPECT_EQ(r->attributes[0].name, "requesting-user-name");
    EXPECT_EQ(r->attributes[0].value, "guest");
    EXPECT_EQ(r->document, "%PDF-1.4");
}
