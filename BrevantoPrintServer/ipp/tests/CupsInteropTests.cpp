// Replies are read back with libcups, an independent IPP decoder, so a fault
// shared by our writer and our decoder cannot hide.
#include "BrevantoPrintServer/ipp/IPPWriter.h"
#include "BrevantoPrintServer/testsupport/CupsIPP.h"

#include <gtest/gtest.h>

#include <string>

using namespace brevanto::ipp;
using brevanto::server::testsupport::parseWithCups;

// Pins the smallest reply byte for byte in length and field by field in content. Other tests
// compare whole bodies with minimalResponse, so they rest on what is proved here.
TEST(CupsInterop, MinimalReplyParses) {
    std::size_t consumed = 0;
    auto msg = parseWithCups(minimalResponse(7), &consumed);
    ASSERT_TRUE(msg);
    // 8 bytes of header, 1 group tag, 28 for the charset (1 + 2 + 18 + 2 + 5), 34 for the language
    // (1 + 2 + 27 + 2 + 2) and 1 end tag make 72. A consumed count of 72 shows that libcups read
    // up to the end tag.
    EXPECT_EQ(consumed, 72u);
    int minor = 0;
    // ippGetVersion returns the major number and hands the minor one back through the pointer.
    EXPECT_EQ(ippGetVersion(msg.get(), &minor), 2);
    EXPECT_EQ(minor, 0);
    EXPECT_EQ(ippGetStatusCode(msg.get()), IPP_STATUS_OK);
    EXPECT_EQ(ippGetRequestId(msg.get()), 7);
    ipp_attribute_t* cs = ippFindAttribute(msg.get(), "attributes-charset", IPP_TAG_CHARSET);
    // Stops here when the attribute is missing, because the lines below read from it.
    ASSERT_TRUE(cs);
    EXPECT_STREQ(ippGetString(cs, 0, nullptr), "utf-8");
    EXPECT_EQ(ippGetGroupTag(cs), IPP_TAG_OPERATION);
    ipp_attribute_t* nl = ippFindAttribute(msg.get(), "attributes-natural-language", IPP_TAG_LANGUAGE);
    ASSERT_TRUE(nl);
    EXPECT_STREQ(ippGetString(nl, 0, nullptr), "en");
}

// errorResponse takes no status code: the text is the caller's, the status is not-authorized. The
// request id must come back unchanged, as a client pairs replies with requests by it.
TEST(CupsInterop, ErrorResponseCarriesStatusAndMessage) {
    auto msg = parseWithCups(errorResponse(99, "Device not authorized to print on this printer."));
    ASSERT_TRUE(msg);
    EXPECT_EQ(ippGetStatusCode(msg.get()), IPP_STATUS_ERROR_NOT_AUTHORIZED);
    EXPECT_EQ(ippGetRequestId(msg.get()), 99);
    ipp_attribute_t* m = ippFindAttribute(msg.get(), "status-message", IPP_TAG_TEXT);
    ASSERT_TRUE(m);
    EXPECT_STREQ(ippGetString(m, 0, nullptr), "Device not authorized to print on this printer.");
}

// Writes one reply using each kind of value, then looks the attributes up by name and type. A
// wrong length or a missing end marker in one value would shift what follows it, so the checks
// reach down to the last attribute written.
TEST(CupsInterop, GroupsValuesAndNestedCollections) {
    IPPWriter w = beginResponse(3);
    w.appendTag(Tag::printerAttributes);
    w.appendText(Tag::uri, "printer-uri-supported", "ipp://localhost:8632/ipp/print/p1");
    // The name has 14 characters but 15 bytes in UTF-8, so the length field must count bytes; one
    // too few would cut the name and misplace the next attribute.
    w.appendText(Tag::nameWithoutLanguage, "printer-name", "Küchen-Drucker");
    w.appendEnum("printer-state", 3);
    w.appendBoolean("printer-is-accepting-jobs", true);
    w.appendStrings(Tag::keyword, "ipp-versions-supported", {"2.0", "2.1", "2.2"});
    w.appendEnums("operations-supported", {0x02, 0x04, 0x0B});
    w.appendRange("copies-supported", 1, 999);
    w.appendResolution("printer-resolution-default", 300, 300);
    // Collections nest by using one Members list as the value of another: size sits inside col as
    // media-size.
    const IPPWriter::Members size{{"x-dimension", 10160}, {"y-dimension", 15240}};
    const IPPWriter::Members col{{"media-size", size}, {"media-top-margin", 0}, {"media-bottom-margin", 0}};
    // The same collection twice forms one attribute with two values, while the call below writes a
    // single value. The counts of 2 and 1 further down tell the two forms apart.
    w.appendCollections("media-col-database", {col, col});
    w.appendCollection("media-col-default", col);
    // A group tag applies to the attributes after it until the next one, so job-id must follow
    // this line to land in the job group.
    w.appendTag(Tag::jobAttributes);
    w.appendInteger("job-id", 12);
    // The end tag has to be the last thing written before take() hands over the bytes.
    w.appendTag(Tag::endOfAttributes);

    auto msg = parseWithCups(w.take());
    ASSERT_TRUE(msg);
    // A borrowed pointer: the attributes and collections found below belong to the message, so msg
    // must stay alive until the end of the test.
    ipp_t* m = msg.get();

    ipp_attribute_t* name = ippFindAttribute(m, "printer-name", IPP_TAG_NAME);
    ASSERT_TRUE(name);
    EXPECT_EQ(ippGetGroupTag(name), IPP_TAG_PRINTER);
    EXPECT_STREQ(ippGetString(name, 0, nullptr), "Küchen-Drucker");

    ipp_attribute_t* versions = ippFindAttribute(m, "ipp-versions-supported", IPP_TAG_KEYWORD);
    ASSERT_TRUE(versions);
    ASSERT_EQ(ippGetCount(versions), 3);
    EXPECT_STREQ(ippGetString(versions, 2, nullptr), "2.2");

    ipp_attribute_t* ops = ippFindAttribute(m, "operations-supported", IPP_TAG_ENUM);
    ASSERT_TRUE(ops);
    ASSERT_EQ(ippGetCount(ops), 3);
    EXPECT_EQ(ippGetInteger(ops, 2), 0x0B);

    // The lookup includes the type, so an attribute written with the wrong tag counts as not
    // found; libcups then returns 0 and the expectation fails.
    EXPECT_TRUE(ippGetBoolean(ippFindAttribute(m, "printer-is-accepting-jobs", IPP_TAG_BOOLEAN), 0));
    int upper = 0;
    EXPECT_EQ(ippGetRange(ippFindAttribute(m, "copies-supported", IPP_TAG_RANGE), 0, &upper), 1);
    EXPECT_EQ(upper, 999);
    int yres = 0;
    ipp_res_t units{};
    // appendResolution is given no unit, so this also proves that the writer marks the two numbers
    // as dots per inch.
    EXPECT_EQ(ippGetResolution(ippFindAttribute(m, "printer-resolution-default", IPP_TAG_RESOLUTION), 0, &yres,
                               &units),
              300);
    EXPECT_EQ(yres, 300);
    EXPECT_EQ(units, IPP_RES_PER_INCH);

    ipp_attribute_t* db = ippFindAttribute(m, "media-col-database", IPP_TAG_BEGIN_COLLECTION);
    ASSERT_TRUE(db);
    ASSERT_EQ(ippGetCount(db), 2);
    // Both values are opened, since a fault at the end of the first collection would show only in
    // the second.
    for (int i = 0; i < 2; ++i) {
        ipp_t* c = ippGetCollection(db, i);
        ipp_attribute_t* ms = ippFindAttribute(c, "media-size", IPP_TAG_BEGIN_COLLECTION);
        ASSERT_TRUE(ms);
        ipp_t* s = ippGetCollection(ms, 0);
        EXPECT_EQ(ippGetInteger(ippFindAttribute(s, "x-dimension", IPP_TAG_INTEGER), 0), 10160);
        EXPECT_EQ(ippGetInteger(ippFindAttribute(s, "y-dimension", IPP_TAG_INTEGER), 0), 15240);
        EXPECT_EQ(ippGetInteger(ippFindAttribute(c, "media-bottom-margin", IPP_TAG_INTEGER), 0), 0);
    }
    ipp_attribute_t* def = ippFindAttribute(m, "media-col-default", IPP_TAG_BEGIN_COLLECTION);
    ASSERT_TRUE(def);
    EXPECT_EQ(ippGetCount(def), 1);

    ipp_attribute_t* job = ippFindAttribute(m, "job-id", IPP_TAG_INTEGER);
    ASSERT_TRUE(job);
    EXPECT_EQ(ippGetGroupTag(job), IPP_TAG_JOB);
    EXPECT_EQ(ippGetInteger(job, 0), 12);
}
