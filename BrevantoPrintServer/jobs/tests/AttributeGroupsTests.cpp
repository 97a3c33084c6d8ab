// Replies are read back with libcups, an independent IPP decoder.
#include "BrevantoPrintServer/jobs/AttributeGroups.h"

#include <gtest/gtest.h>

#include "BrevantoPrintServer/ipp/IPPMessage.h"
#include "BrevantoPrintServer/testsupport/CupsIPP.h"

namespace brevanto::server {
namespace {

using State = JobStore::Job::State;
using namespace std::chrono_literals;
using cupsreply::Reply;
using cupsreply::readWithCups;

// A USB printer with a single size, the base that the tests vary. Sizes are in hundredths of a
// millimetre: 10160 by 15240 is 101.60 by 152.40 mm, a 4 by 6 inch label.
model::PrinterConfig labelPrinter() {
    model::PrinterConfig p;
    p.id = "5A1B2C3D-0000-4000-8000-00000000ABCD";
    p.name = "Shipping Labels";
    p.location = "Warehouse";
    p.connectionType = "USB";
    p.sizes = {model::LabelSizeConfig{"s1", "4x6", 10160, 15240}};
    return p;
}

// Fixed host, port and times make the reply predictable. The result points at `printer` and
// `state`, so both must outlive it, and a later change to the state shows in the next reply built
// from it. No host header is set, so the URIs are built from the host name.
PrinterAttributesInput inputFor(const model::PrinterConfig& printer, PrinterState& state) {
    PrinterAttributesInput in;
    in.requestID = 41;
    in.hostName = "Front Desk's Mac_mini";
    in.port = 8632;
    in.printerState = &state;
    in.printer = &printer;
    in.startTime = 1000.25;
    // 1123.9 less 1000.25 is 123.65, which the reply carries as 123 whole seconds.
    in.uptimeNow = 1123.9;
    return in;
}

// Compares the whole printer group by position. An attribute that is added, dropped or moved in
// the reply needs the same change in the table below, and a new total both here and in the test
// for the empty id, which expects one fewer.
TEST(PrinterAttributes, theGroupHoldsThe59AttributesInOrderWithTheirSyntaxes) {
    PrinterState state;
    const auto printer = labelPrinter();
    const Reply r = readWithCups(printerAttributes(inputFor(printer, state)));
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.status, IPP_STATUS_OK);
    EXPECT_EQ(r.requestID, 41);
    // IPP has each response open with its charset and natural language; only their number is
    // checked here.
    ASSERT_EQ(r.in(IPP_TAG_OPERATION).size(), 2u);

    // The apostrophe is dropped, spaces and the underscore become hyphens, and ".local" and the
    // port follow.
    const std::string host = "Front-Desks-Mac-mini.local:8632";
    // The first pair of numbers is in points: 10160 / 2540 * 72 = 288 and 15240 / 2540 * 72 = 432.
    // The second pair is the same size in millimetres.
    const std::string media = "om_w288h432_101.60x152.40mm";
    const std::string mediaCol = "{media-size={x-dimension=10160 y-dimension=15240} media-top-margin=0 "
                                 "media-bottom-margin=0 media-left-margin=0 media-right-margin=0}";
    // One expected attribute as libcups decodes it: the syntax tag, the number of values, and the
    // values as text joined by commas.
    struct Row {
        const char* name;
        ipp_tag_t syntax;
        int count;
        std::string values;
    };
    const std::vector<Row> expected = {
        {"printer-uri-supported", IPP_TAG_URI, 1, "ipp://" + host + "/ipp/print/" + printer.id},
        {"uri-authentication-supported", IPP_TAG_KEYWORD, 1, "none"},
        {"uri-security-supported", IPP_TAG_KEYWORD, 1, "none"},
        {"printer-name", IPP_TAG_NAME, 1, "Shipping Labels"},
        {"printer-uuid", IPP_TAG_URI, 1, "urn:uuid:" + printer.id},
        {"printer-info", IPP_TAG_TEXT, 1, "Shipping Labels"},
        {"printer-location", IPP_TAG_TEXT, 1, "Front Desk's Mac_mini"},
        {"printer-make-and-model", IPP_TAG_TEXT, 1, "IPP Everywhere Printer"},
        {"printer-more-info", IPP_TAG_URI, 1, "http://" + host + "/"},
        {"printer-state", IPP_TAG_ENUM, 1, "idle"},
        {"printer-state-reasons", IPP_TAG_KEYWORD, 1, "none"},
        {"printer-is-accepting-jobs", IPP_TAG_BOOLEAN, 1, "true"},
        {"printer-up-time", IPP_TAG_INTEGER, 1, "123"},
        {"printer-state-change-time", IPP_TAG_INTEGER, 1, "123"},
        {"printer-config-change-time", IPP_TAG_INTEGER, 1, "123"},
        {"ipp-features-supported", IPP_TAG_KEYWORD, 1, "ipp-everywhere"},
        {"ipp-versions-supported", IPP_TAG_KEYWORD, 3, "2.0,2.1,2.2"},
        {"pdl-override-supported", IPP_TAG_KEYWORD, 1, "attempted"},
        {"identify-actions-supported", IPP_TAG_KEYWORD, 1, "flash"},
        {"identify-actions-default", IPP_TAG_KEYWORD, 1, "flash"},
        {"printer-icons", IPP_TAG_URI, 1, "http://" + host + "/icon/" + printer.id + ".png"},
        {"charset-configured", IPP_TAG_CHARSET, 1, "utf-8"},
        {"charset-supported", IPP_TAG_CHARSET, 1, "utf-8"},
        {"natural-language-configured", IPP_TAG_LANGUAGE, 1, "en"},
        {"generated-natural-language-supported", IPP_TAG_LANGUAGE, 1, "en"},
        {"compression-supported", IPP_TAG_KEYWORD, 1, "none"},
        {"operations-supported", IPP_TAG_ENUM, 10,
         "Print-Job,Validate-Job,Create-Job,Send-Document,Cancel-Job,Get-Job-Attributes,Get-Jobs,"
         "Get-Printer-Attributes,Close-Job,Identify-Printer"},
        {"document-format-supported", IPP_TAG_MIMETYPE, 2, "application/pdf,image/urf"},
        {"document-format-default", IPP_TAG_MIMETYPE, 1, "application/pdf"},
        {"media-supported", IPP_TAG_KEYWORD, 1, media},
        {"media-default", IPP_TAG_KEYWORD, 1, media},
        {"media-ready", IPP_TAG_KEYWORD, 1, media},
        {"media-col-default", IPP_TAG_BEGIN_COLLECTION, 1, mediaCol},
        {"media-col-ready", IPP_TAG_BEGIN_COLLECTION, 1, mediaCol},
        {"media-col-database", IPP_TAG_BEGIN_COLLECTION, 1, mediaCol},
        {"media-size-supported", IPP_TAG_BEGIN_COLLECTION, 1, "{x-dimension=10160 y-dimension=15240}"},
        {"media-col-supported", IPP_TAG_KEYWORD, 5,
         "media-size,media-top-margin,media-bottom-margin,media-left-margin,media-right-margin"},
        {"media-top-margin-supported", IPP_TAG_INTEGER, 1, "0"},
        {"media-bottom-margin-supported", IPP_TAG_INTEGER, 1, "0"},
        {"media-left-margin-supported", IPP_TAG_INTEGER, 1, "0"},
        {"media-right-margin-supported", IPP_TAG_INTEGER, 1, "0"},
        {"job-creation-attributes-supported", IPP_TAG_KEYWORD, 3, "copies,media,media-col"},
        {"urf-supported", IPP_TAG_KEYWORD, 9, "V1.4,W8,SRGB24,CP99,PQ4,RS300,MT1,IS1,DM1"},
        {"print-color-mode-supported", IPP_TAG_KEYWORD, 3, "auto,color,monochrome"},
        {"print-color-mode-default", IPP_TAG_KEYWORD, 1, "color"},
        {"printer-resolution-supported", IPP_TAG_RESOLUTION, 1, "300dpi"},
        {"printer-resolution-default", IPP_TAG_RESOLUTION, 1, "300dpi"},
        {"print-quality-supported", IPP_TAG_ENUM, 1, "normal"},
        {"print-quality-default", IPP_TAG_ENUM, 1, "normal"},
        {"sides-supported", IPP_TAG_KEYWORD, 1, "one-sided"},
        {"sides-default", IPP_TAG_KEYWORD, 1, "one-sided"},
        {"copies-default", IPP_TAG_INTEGER, 1, "1"},
        {"copies-supported", IPP_TAG_RANGE, 1, "1-999"},
        {"color-supported", IPP_TAG_BOOLEAN, 1, "true"},
        {"queued-job-count", IPP_TAG_INTEGER, 1, "0"},
        {"printer-type", IPP_TAG_INTEGER, 1, "0"},
        {"multiple-document-jobs-supported", IPP_TAG_BOOLEAN, 1, "false"},
        {"multiple-operation-time-out-supported", IPP_TAG_BOOLEAN, 1, "false"},
        {"job-k-octets-supported", IPP_TAG_RANGE, 1, "0-2147483647"},
    };
    ASSERT_EQ(expected.size(), 59u);
    const auto group = r.in(IPP_TAG_PRINTER);
    // The sizes must match before the loop, which uses one index for both lists.
    ASSERT_EQ(group.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        // Names the row in a failure message, counted from 1.
        SCOPED_TRACE(std::to_string(i + 1) + " " + expected[i].name);
        EXPECT_EQ(group[i].name, expected[i].name);
        EXPECT_EQ(group[i].syntax, expected[i].syntax) << ippTagString(group[i].syntax);
        EXPECT_EQ(group[i].count, expected[i].count);
        EXPECT_EQ(group[i].values, expected[i].values);
    }
}

// The header replaces both the host name and the port in the three URIs that contain them.
TEST(PrinterAttributes, aHostHeaderIsUsedAsItIsAndAnEmptyOneCountsAsNone) {
    PrinterState state;
    const auto printer = labelPrinter();
    auto in = inputFor(printer, state);
    // The value already has its port, so a reply that appended one again would fail the
    // comparisons.
    in.hostHeader = "printserver.example:8632";
    Reply r = readWithCups(printerAttributes(in));
    EXPECT_EQ(r.find("printer-uri-supported")->values, "ipp://printserver.example:8632/ipp/print/" + printer.id);
    EXPECT_EQ(r.find("printer-more-info")->values, "http://printserver.example:8632/");
    EXPECT_EQ(r.find("printer-icons")->values, "http://printserver.example:8632/icon/" + printer.id + ".png");

    // With an empty header the host comes from the label, ".local" and the port, just as when none
    // is set.
    in.hostHeader = "";
    r = readWithCups(printerAttributes(in));
    EXPECT_EQ(r.find("printer-more-info")->values, "http://Front-Desks-Mac-mini.local:8632/");
}

// Covers how a computer name becomes a host label. In the second case the outer spaces vanish, the
// curly apostrophe is dropped, and the double space and double underscore each shrink to one
// hyphen. Accented letters lose their accents and Cyrillic is transliterated, so the results are
// plain ASCII. An empty name stays empty.
TEST(PrinterAttributes, localHostLabelKeepsLettersDigitsAndSingleHyphens) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"Front Desk's Mac_mini", "Front-Desks-Mac-mini"},
        {" Front Desk’s  Mac__mini ", "Front-Desks-Mac-mini"},
        {"Zoë's Café", "Zoes-Cafe"},
        {"Мой Мак", "Moj-Mak"},
        {"--a--b--", "a-b"},
        {"Mac-mini-2", "Mac-mini-2"},
        {"localhost", "localhost"},
        {"", ""},
    };
    for (const auto& [name, label] : cases) EXPECT_EQ(localHostLabel(name), label) << name;
    // Without a host header the label is used, here with a port other than the fixture's to show
    // that it is passed through.
    EXPECT_EQ(serverURIHost(std::nullopt, "Zoë's Café", 9000), "Zoes-Cafe.local:9000");
}

// Of the two states tried here, stopped refuses jobs while processing still accepts them, so a
// busy printer can go on queueing.
TEST(PrinterAttributes, aStoppedPrinterIsNotAcceptingJobs) {
    PrinterState state;
    state.setState(PrinterState::State::stopped, "offline-report");
    const auto printer = labelPrinter();
    const Reply r = readWithCups(printerAttributes(inputFor(printer, state)));
    EXPECT_EQ(r.find("printer-state")->values, "stopped");
    EXPECT_EQ(r.find("printer-state-reasons")->values, "offline-report");
    EXPECT_EQ(r.find("printer-is-accepting-jobs")->values, "false");

    // The state changes after the first reply was encoded, so the second needs its own call to
    // show it.
    state.setState(PrinterState::State::processing, "printing");
    const Reply p = readWithCups(printerAttributes(inputFor(printer, state)));
    EXPECT_EQ(p.find("printer-state")->values, "processing");
    EXPECT_EQ(p.find("printer-is-accepting-jobs")->values, "true");
}

// The lists follow the order of the printer's sizes, so putting another size first changes the
// default that clients see.
TEST(PrinterAttributes, everySizeIsListedInOrderAndTheFirstIsTheDefault) {
    PrinterState state;
    auto printer = labelPrinter();
    printer.sizes = {model::LabelSizeConfig{"a", "62x29", 6200, 2900}, model::LabelSizeConfig{"b", "4x6", 10160, 15240}};
    const Reply r = readWithCups(printerAttributes(inputFor(printer, state)));
    // Points are rounded to the nearest whole number: 6200 / 2540 * 72 is about 175.7, giving 176,
    // and 2900 gives about 82.2, so 82. Whole millimetres are written without decimals, as in
    // 62x29mm.
    EXPECT_EQ(r.find("media-supported")->values, "om_w176h82_62x29mm,om_w288h432_101.60x152.40mm");
    EXPECT_EQ(r.find("media-ready")->values, "om_w176h82_62x29mm,om_w288h432_101.60x152.40mm");
    EXPECT_EQ(r.find("media-default")->values, "om_w176h82_62x29mm");
    // These collections carry one value per size, unlike media-col-default, which describes the
    // first size alone.
    for (const char* name : {"media-col-ready", "media-col-database", "media-size-supported"})
        EXPECT_EQ(r.find(name)->count, 2) << name;
    EXPECT_EQ(r.find("media-size-supported")->values,
              "{x-dimension=6200 y-dimension=2900},{x-dimension=10160 y-dimension=15240}");
    // Searches for the size only, since the margins in the collection are compared in the full
    // table test.
    EXPECT_NE(r.find("media-col-default")->values.find("x-dimension=6200 y-dimension=2900"), std::string::npos);
}

// A printer with no sizes still has to offer some media, and the choice depends on its connection
// type: one 4 by 6 inch label for the USB printer, A4 and Letter for a PDF one.
TEST(PrinterAttributes, aPrinterWithoutSizesGetsTheFallbackMedia) {
    PrinterState state;
    auto printer = labelPrinter();
    printer.sizes.clear();
    Reply r = readWithCups(printerAttributes(inputFor(printer, state)));
    EXPECT_EQ(r.find("media-default")->values, "om_w288h432_101.60x152.40mm");
    EXPECT_EQ(r.find("media-col-database")->count, 1);

    // The sizes are still empty, so only the connection type differs from the first reply. A4
    // comes first and is therefore the default: 210 by 297 mm gives 595 by 842 points.
    printer.connectionType = "PDF";
    r = readWithCups(printerAttributes(inputFor(printer, state)));
    EXPECT_EQ(r.find("media-supported")->values, "om_w595h842_210x297mm,om_w612h792_215.90x279.40mm");
    EXPECT_EQ(r.find("media-default")->values, "om_w595h842_210x297mm");
    EXPECT_EQ(r.find("media-col-ready")->count, 2);
}

// printer-uuid is still sent when there is no id, but the icon address, which is built from the
// id, is left out.
TEST(PrinterAttributes, anEmptyIdGivesTheZeroUUIDAndNoIcon) {
    PrinterState state;
    auto printer = labelPrinter();
    printer.id = "";
    const Reply r = readWithCups(printerAttributes(inputFor(printer, state)));
    EXPECT_EQ(r.find("printer-uuid")->values, "urn:uuid:00000000-0000-0000-0000-000000000000");
    // find returns null for an absent attribute, so the tests that dereference its result rely on
    // the attribute being there.
    EXPECT_EQ(r.find("printer-icons"), nullptr);
    // One fewer than the full 59, so nothing besides the icon was dropped.
    EXPECT_EQ(r.in(IPP_TAG_PRINTER).size(), 58u);
}

// Checks both ends of the range, because the attribute is a signed 32-bit integer and the times
// are doubles.
TEST(PrinterAttributes, upTimeIsWholeSecondsSinceStartAndNeverNegative) {
    PrinterState state;
    const auto printer = labelPrinter();
    auto in = inputFor(printer, state);
    // 49 less 50 is -1, which is raised to 0.
    in.startTime = 50;
    in.uptimeNow = 49;
    EXPECT_EQ(readWithCups(printerAttributes(in)).find("printer-up-time")->values, "0");
    // The difference of 3000000000 is above 2147483647, so it is held at that limit instead of
    // wrapping.
    in.uptimeNow = 50.0 + 3e9; // beyond 32 bits
    EXPECT_EQ(readWithCups(printerAttributes(in)).find("printer-up-time")->values, "2147483647");
    in.uptimeNow = std::nullopt; // the real uptime
    in.startTime = 0;
    // The real value varies between machines, so the test only rules out zero.
    EXPECT_NE(readWithCups(printerAttributes(in)).find("printer-up-time")->values, "0");
}

// Each state goes out under its own raw value, with one fixed reason keyword. Code 8 is what IPP
// calls aborted, which is why the stopped state pairs with an aborted reason. Code 6 has no row
// because the job states have no such value.
TEST(JobAttributes, theStateTableGivesJobStateAndItsReason) {
    const std::vector<std::tuple<State, int, std::string>> table = {
        {State::pending, 3, "none"},
        {State::held, 4, "job-hold-until-specified"},
        {State::processing, 5, "job-printing"},
        {State::canceled, 7, "job-canceled-by-user"},
        {State::stopped, 8, "aborted-by-system"},
        {State::completed, 9, "job-completed-successfully"},
    };
    for (const auto& [state, code, reason] : table) {
        EXPECT_EQ(ippJobState(state), code);
        EXPECT_EQ(jobStateReason(state), reason);
        // jobAttributes writes only the attributes themselves. The caller supplies the response
        // header, the group tag before them and the end tag after them, in that order, or libcups
        // could not decode the message.
        ipp::IPPWriter w = ipp::beginResponse(1);
        w.appendTag(ipp::Tag::jobAttributes);
        jobAttributes(w, 77, state);
        w.appendTag(ipp::Tag::endOfAttributes);
        const Reply r = readWithCups(w.take());
        ASSERT_TRUE(r.ok);
        const auto group = r.in(IPP_TAG_JOB);
        // Four attributes are common to the job replies; the job's name and times are added by the
        // fuller responses tested below.
        ASSERT_EQ(group.size(), 4u);
        EXPECT_EQ(group[0].name, "job-id");
        EXPECT_EQ(group[0].syntax, IPP_TAG_INTEGER);
        EXPECT_EQ(group[0].values, "77");
        EXPECT_EQ(group[1].name, "job-uri");
        EXPECT_EQ(group[1].syntax, IPP_TAG_URI);
        EXPECT_EQ(group[1].values, "ipp://localhost/jobs/77");
        EXPECT_EQ(group[2].name, "job-state");
        EXPECT_EQ(group[2].syntax, IPP_TAG_ENUM);
        // libcups gives enums back as words, so the code goes through its own table first: 4
        // becomes "pending-held".
        EXPECT_EQ(group[2].values, ippEnumString("job-state", code));
        EXPECT_EQ(group[3].name, "job-state-reasons");
        EXPECT_EQ(group[3].syntax, IPP_TAG_KEYWORD);
        EXPECT_EQ(group[3].values, reason);
    }
}

// Job 12 is listed before job 5 to show that the response keeps the caller's order and does not
// sort by id.
TEST(JobAttributes, getJobsHasOneGroupPerJobInTheGivenOrder) {
    const JobStore::TimePoint t(1797876000s);
    const std::vector<JobStore::Job> jobs = {
        {12, "Invoice.pdf", t, State::held, std::nullopt},
        {5, "Label", t, State::completed, "job-5.pdf"},
    };
    const std::string bytes = jobsResponse(9, jobs);
    const Reply r = readWithCups(bytes);
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.requestID, 9);
    const auto group = r.in(IPP_TAG_JOB);
    // Two jobs of five attributes each, the common four and the name. The second job therefore
    // starts at index 5 and its name is at index 9.
    ASSERT_EQ(group.size(), 10u);
    EXPECT_EQ(group[0].values, "12");
    EXPECT_EQ(group[2].values, "pending-held");
    EXPECT_EQ(group[4].name, "job-name");
    EXPECT_EQ(group[4].syntax, IPP_TAG_NAME);
    EXPECT_EQ(group[4].values, "Invoice.pdf");
    EXPECT_EQ(group[5].values, "5");
    EXPECT_EQ(group[9].values, "Label");
    // Two separate job groups: a 0x02 tag before each.
    EXPECT_EQ(std::count(bytes.begin(), bytes.end(), '\x02') >= 2, true);

    // With no jobs the reply is byte for byte the minimal response to the same request id, without
    // an empty job group.
    const std::string empty = jobsResponse(9, {});
    EXPECT_EQ(empty, ipp::minimalResponse(9));
}

// Runs the same job through all six states, since the completion time is the only one of the four
// times that depends on the state.
TEST(JobAttributes, getJobAttributesCarriesClockTimes) {
    // The 700 ms show that the creation time is cut to whole seconds: rounding would give
    // 1797876001 where 1797876000 is expected.
    const JobStore::TimePoint created(1797876000s + 700ms);
    const JobStore::TimePoint now = created + 65s;
    for (State s : {State::pending, State::held, State::processing, State::canceled, State::stopped,
                    State::completed}) {
        const JobStore::Job job{31, "Parcel", created, s, std::nullopt};
        const Reply r = readWithCups(jobAttributesResponse(4, job, now));
        ASSERT_TRUE(r.ok);
        const auto group = r.in(IPP_TAG_JOB);
        // The common four, the name and four clock times, which sit at indexes 5 to 8.
        ASSERT_EQ(group.size(), 9u);
        const std::vector<std::string> names = {"job-id", "job-uri", "job-state", "job-state-reasons", "job-name",
                                                "time-at-creation", "time-at-processing", "time-at-completed",
                                                "job-printer-up-time"};
        for (std::size_t i = 0; i < names.size(); ++i) EXPECT_EQ(group[i].name, names[i]);
        for (std::size_t i = 5; i < 9; ++i) EXPECT_EQ(group[i].syntax, IPP_TAG_INTEGER);
        EXPECT_EQ(group[5].values, "1797876000");
        // The processing time reads one second above the creation time in every state, pending and
        // held included.
        EXPECT_EQ(group[6].values, "1797876001");
        // A finished job reports the `now` passed in, 65 seconds after creation, as its completion
        // time; an unfinished one reports 0.
        EXPECT_EQ(group[7].values, JobStore::isTerminal(s) ? "1797876065" : "0");
        EXPECT_EQ(group[8].values, "1797876065");
    }
}

// IPP integers are signed and 32 bits wide, so later times have to stop at 2147483647.
TEST(JobAttributes, jobTimesPast2038AreWrittenAsTheLargestInteger) {
    // 0x80000005 is 2147483653, six above the limit; narrowed without a check it would turn
    // negative.
    const JobStore::TimePoint late(std::chrono::seconds(0x80000005LL));
    const Reply r = readWithCups(jobAttributesResponse(1, {3, "x", late, State::completed, std::nullopt}, late));
    EXPECT_EQ(r.find("time-at-creation")->values, "2147483647");
    EXPECT_EQ(r.find("time-at-processing")->values, "2147483647");
    EXPECT_EQ(r.find("job-printer-up-time")->values, "2147483647");
}

} // namespace
} // namespace brevanto::server
