/*
 * Compares generated ZPL with literal command text, so a change in the order or spelling of a
 * command shows up here. The helpers form a pipeline: page() and tearOff() supply the input, job()
 * runs the generator and turns its bytes into a string, and formats() cuts that string into one
 * list of lines per label for has() to search. Tests that need an error, a bare image field or the
 * page-by-page builder call those classes directly. The builder is held to the output of
 * generateRuns() for the same pages, both in one piece and drained in parts.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <span>
#include <sstream>

#include "BrevantoPrinting/generators/ZPLGenerator.h"

using namespace brevanto::printing;

namespace {

// The fill covers whole bytes, so unused bits at the end of a row are set too: a width of 17 with
// 0xFF gives three full FF bytes.
PrintImage page(std::int64_t width, std::int64_t height, std::uint8_t fill) {
    PrintImage p = PrintImage::blank(width, height);
    std::fill(p.bitmap.begin(), p.bitmap.end(), fill);
    return p;
}

// Baseline for the tests, which change single fields from here. Fields not set keep the defaults
// of PrinterOptions. A feed distance of 0 means that no ~TA line is written.
PrinterOptions tearOff() {
    PrinterOptions o;
    o.ribbon = false;
    o.edgeSensing = "Gap";
    o.operationMode = "Tear";
    o.speed = 4;
    o.feedDistance = 0;
    o.density = 15;
    return o;
}

std::string job(const std::vector<PrintImage>& pages, const PrinterOptions& o) {
    auto r = ZPLGenerator{}.generate(pages, o);
    // EXPECT is used because the ASSERT macros need a function that returns void. After a failure
    // the empty string lets the caller go on to its own checks.
    EXPECT_TRUE(r.has_value());
    return r ? std::string(r->begin(), r->end()) : std::string();
}

std::vector<std::string> lines(const std::string& s) {
    std::vector<std::string> out;
    std::istringstream in(s);
    // getline drops the line feed, and the one that ends the job does not yield an extra empty
    // line.
    for (std::string l; std::getline(in, l);) out.push_back(l);
    return out;
}

// The label formats of a job, each as its list of lines (without ^XA/^XZ).
std::vector<std::vector<std::string>> formats(const std::string& s) {
    std::vector<std::vector<std::string>> out;
    for (const auto& l : lines(s)) {
        // Lines before the first ^XA, such as ~SD, belong to no label and are dropped. ^XZ is
        // skipped but does not close the list, so a line after it would count towards the label
        // before.
        if (l == "^XA") out.emplace_back();
        else if (l != "^XZ" && !out.empty()) out.back().push_back(l);
    }
    return out;
}

// Matches whole lines, so a search for ^PQ1 is not satisfied by ^PQ15.
bool has(const std::vector<std::string>& v, const std::string& l) { return std::ranges::find(v, l) != v.end(); }

} // namespace

TEST(ZPLGenerator, ExampleJobByteForByte) {
    // 16 dots take 2 bytes per row, so 2 rows give the 4 bytes in ^GFA,4,4,2. The two equal pages
    // share one format with ^PQ2.
    const auto p = page(16, 2, 0xFF);
    EXPECT_EQ(job({p, p}, tearOff()),
              "~SD15\n^XA\n^LH0,0\n^LT0\n^PW16\n^LL2\n^MTD\n^MNY\n^MMT\n^PR4\n^PON\n^PMN\n^LRN\n^FO0,0\n"
              "^GFA,4,4,2,FFFFFFFF^FS\n^PQ2\n^XZ\n");
}

TEST(ZPLGenerator, NoPagesIsOnlyTheDarkness) {
    auto o = tearOff();
    // The density is clamped to 0 to 30: 45 becomes 30 and -3 becomes 0, while both limits pass
    // unchanged.
    for (auto [density, first] : {std::pair{15, "~SD15\n"}, {45, "~SD30\n"}, {-3, "~SD0\n"}, {0, "~SD0\n"}, {30, "~SD30\n"}}) {
        o.density = density;
        EXPECT_EQ(job({}, o), first);
        // The clamp applies to jobs with pages just the same.
        EXPECT_EQ(lines(job({page(8, 1, 0)}, o)).front(), std::string(first, std::strlen(first) - 1));
    }
}

TEST(ZPLGenerator, RunsBecomeQuantities) {
    const auto a = page(8, 1, 0xAA), b = page(8, 1, 0x55);
    const std::string s = job({a, a, a, b, a}, tearOff());
    auto f = formats(s);
    // Only neighbours are merged: a, a, a, b, a gives runs of 3, 1 and 1, and the last a does not
    // join the first three.
    ASSERT_EQ(f.size(), 3u);
    EXPECT_TRUE(has(f[0], "^PQ3"));
    EXPECT_TRUE(has(f[0], "^GFA,1,1,1,AA^FS"));
    EXPECT_TRUE(has(f[1], "^PQ1"));
    EXPECT_TRUE(has(f[1], "^GFA,1,1,1,55^FS"));
    EXPECT_TRUE(has(f[2], "^PQ1"));
    EXPECT_TRUE(s.ends_with("^XZ\n"));
}

TEST(ZPLGenerator, CutEveryNLabels) {
    auto o = tearOff();
    o.operationMode = "Cutter";
    o.cutterMode = "EveryNLabels";
    o.cutterInterval = 3;
    const auto a = page(8, 1, 0xFF), b = page(8, 1, 0x0F);
    // Five labels in two runs: the count runs over the whole job, so only the
    // third label of the job (the second of run b) may back-feed.
    auto f = formats(job({a, a, b, b, b}, o));
    ASSERT_EQ(f.size(), 5u);
    // With every-N cutting a run is split into single labels, because ^XB has to differ from label
    // to label. Index 2 is the third label, where the interval of 3 is complete.
    for (std::size_t i = 0; i < f.size(); ++i) {
        EXPECT_TRUE(has(f[i], "^PQ1")) << i;
        EXPECT_TRUE(has(f[i], "^MMC")) << i;
        EXPECT_EQ(has(f[i], "^XB"), i != 2) << "label " << i + 1;
    }
    // ^XB sits between ^LRN and ^FO0,0.
    auto xb = std::ranges::find(f[0], "^XB");
    ASSERT_NE(xb, f[0].end());
    EXPECT_EQ(*(xb - 1), "^LRN");
    EXPECT_EQ(*(xb + 1), "^FO0,0");

    // With an interval of 1 each label completes an interval, so none holds back the feed. Zero
    // and negative intervals give the same result.
    for (std::int64_t n : {0, 1, -4}) {
        o.cutterInterval = n;
        for (const auto& l : formats(job({a, a, a}, o))) EXPECT_FALSE(has(l, "^XB")) << n;
    }

    // Without every-N the run keeps its quantity and no ^XB appears.
    o.cutterMode = "AfterJob";
    o.cutterInterval = 3;
    f = formats(job({a, a, a, a, a}, o));
    ASSERT_EQ(f.size(), 1u);
    EXPECT_TRUE(has(f[0], "^PQ5"));
    EXPECT_FALSE(has(f[0], "^XB"));

    // Every-N needs the exact texts.
    o.operationMode = "cutter";
    o.cutterMode = "EveryNLabels";
    // A single format shows that the run was not split, and the unmatched operation mode falls
    // back to ^MMT.
    f = formats(job({a, a}, o));
    ASSERT_EQ(f.size(), 1u);
    EXPECT_TRUE(has(f[0], "^MMT"));
}

TEST(ZPLGenerator, NeverBackfeedWritesXBEverywhere) {
    auto o = tearOff();
    o.backfeedMode = "Never";
    for (const auto& f : formats(job({page(8, 1, 1), page(8, 1, 2)}, o))) EXPECT_TRUE(has(f, "^XB"));
    // An interval of 2 would leave ^XB off the second label, but the backfeed mode takes
    // precedence and keeps it on both.
    o.operationMode = "Cutter";
    o.cutterMode = "EveryNLabels";
    o.cutterInterval = 2;
    for (const auto& f : formats(job({page(8, 1, 1), page(8, 1, 1)}, o))) EXPECT_TRUE(has(f, "^XB"));
}

TEST(ZPLGenerator, SettingsLines) {
    auto o = tearOff();
    // Zero speed and zero feed distance leave out ^PR and ~TA altogether, so ^POI follows ^MMP
    // directly in the expected text.
    o.speed = 0;
    o.feedDistance = 0;
    o.orientation = "Flipped";
    o.mirror = true;
    o.invert = true;
    o.ribbon = true;
    // The two offsets go to different commands: X becomes the first value of ^LH, whose second
    // stays 0, and Y becomes ^LT.
    o.offsetX = -8;
    o.offsetY = 12;
    o.pauseBetweenLabels = true;
    o.edgeSensing = "BlackMark";
    o.operationMode = "PeelOff";
    PrintImage q = PrintImage::blank(10, 2);
    q.bitmap = {0xFF, 0xC0, 0x80, 0x00};
    const std::string s = job({q}, o);
    EXPECT_EQ(s, "~SD15\n^XA\n^LH-8,0\n^LT12\n^PW10\n^LL2\n^MTT\n^MNM\n^MMP\n^POI\n^PMY\n^LRY\n^FO0,0\n"
                 "^GFA,4,4,2,FFC08000^FS\n^PQ1\n^PP\n^XZ\n");
    EXPECT_EQ(s.find('\r'), std::string::npos);

    o.speed = 6;
    o.feedDistance = 20;
    // at() throws if there is no label, which the test framework reports as a failure.
    auto f = formats(job({q}, o)).at(0);
    auto pr = std::ranges::find(f, "^PR6");
    ASSERT_NE(pr, f.end());
    EXPECT_EQ(*(pr + 1), "~TA20");
    EXPECT_EQ(*(pr + 2), "^POI");
}

TEST(ZPLGenerator, LetterTables) {
    struct Case { const char* value; const char* line; };
    auto o = tearOff();
    // Matching is case-sensitive, and text that is not in the table, the empty one included, gives
    // the ^MNY line.
    for (auto c : {Case{"Continuous", "^MNN"}, {"BlackMark", "^MNM"}, {"Gap", "^MNY"}, {"continuous", "^MNY"}, {"", "^MNY"}}) {
        o.edgeSensing = c.value;
        EXPECT_TRUE(has(formats(job({page(8, 1, 0)}, o)).at(0), c.line)) << c.value;
    }
    o.edgeSensing = "Gap";
    for (auto c : {Case{"PeelOff", "^MMP"}, {"Rewind", "^MMR"}, {"Applicator", "^MMA"}, {"Cutter", "^MMC"},
                   {"Tear", "^MMT"}, {"peeloff", "^MMT"}, {"Other", "^MMT"}}) {
        o.operationMode = c.value;
        EXPECT_TRUE(has(formats(job({page(8, 1, 0)}, o)).at(0), c.line)) << c.value;
    }
    o.orientation = "flipped";
    EXPECT_TRUE(has(formats(job({page(8, 1, 0)}, o)).at(0), "^PON"));
}

// Flipping, mirroring and inverting are left to printer commands. Applying them to the bitmap as
// well would do them twice.
TEST(ZPLGenerator, PageBytesAreSentUnchanged) {
    auto o = tearOff();
    o.orientation = "Flipped";
    o.mirror = true;
    o.invert = true;
    PrintImage p = PrintImage::blank(12, 2);
    p.bitmap = {0x12, 0x30, 0xAB, 0xC0};
    EXPECT_TRUE(has(formats(job({p}, o)).at(0), "^GFA,4,4,2,1230ABC0^FS"));
}

TEST(ZPLImageEncoder, Field) {
    ZPLImageEncoder enc;
    PrintImage p = PrintImage::blank(10, 3);
    // 10 dots round up to 2 bytes per row, so 3 rows need 6 bytes. The encoder's field has no
    // closing ^FS, which appears only in the generator's output.
    p.bitmap = {0x00, 0x40, 0x0F, 0xC0, 0xA5, 0x00};
    EXPECT_EQ(enc.encode(p).value(), "^GFA,6,6,2,00400FC0A500");
    // A page without dots is a valid field with zero counts, not an error.
    EXPECT_EQ(enc.encode(PrintImage::blank(0, 0)).value(), "^GFA,0,0,0,");
    EXPECT_EQ(enc.encode(page(17, 1, 0xFF)).value(), "^GFA,3,3,3,FFFFFF");
}

TEST(ZPLImageEncoder, RefusesAPageOfTheWrongLength) {
    PrintImage p = PrintImage::blank(16, 2);
    p.bitmap.pop_back();
    auto r = ZPLImageEncoder{}.encode(p);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().code, GeneratorErrorCode::invalidPage);
    // 16 by 2 dots need exactly 4 bytes: 3 were too few above, and 6 are too many here.
    p.bitmap.resize(6);
    EXPECT_FALSE(ZPLImageEncoder{}.encode(p));
}

TEST(ZPLGenerator, FailsWithoutBytesForAMalformedPage) {
    // The valid page in front shows that one bad page fails the whole job and that pages are
    // numbered from 1.
    PrintImage bad = PrintImage::blank(16, 2);
    bad.bitmap.resize(3);
    auto r = ZPLGenerator{}.generate({page(8, 1, 0), bad}, tearOff());
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().code, GeneratorErrorCode::invalidPage);
    EXPECT_NE(r.error().message.find("Page 2"), std::string::npos) << r.error().message;
}

TEST(ZPLGenerator, AJobBuiltPageByPageIsTheJobOfItsRuns) {
    const PrintImage a = page(16, 2, 0xA5), b = page(16, 2, 0x0F), c = page(24, 3, 0xFF);
    struct Case {
        const char* name;
        PrinterOptions options;
        std::int64_t copies;
    };
    PrinterOptions everyTwo = tearOff();
    everyTwo.operationMode = "Cutter";
    everyTwo.cutterMode = "EveryNLabels";
    everyTwo.cutterInterval = 2;
    PrinterOptions paused = tearOff();
    paused.backfeedMode = "Never";
    paused.pauseBetweenLabels = true;
    for (const Case& t : {Case{"tear-off", tearOff(), 1}, Case{"three copies", tearOff(), 3},
                          Case{"cut every two labels", everyTwo, 2}, Case{"no backfeed, pauses", paused, 1}}) {
        SCOPED_TRACE(t.name);
        // Equal neighbours become one run; equal pages further apart do not.
        const std::vector<PrintImage> pages{a, a, b, a, c, c};
        auto runs = PrintRun::runs(pages);
        // The pages form runs of 2, 1, 1 and 2. With three copies they become 6, 3, 3 and 6, which
        // the builder must reach by adding up copies of equal neighbours.
        for (auto& r : runs) r.count *= t.copies;
        auto whole = ZPLGenerator{}.generateRuns(runs, t.options);
        ASSERT_TRUE(whole);

        auto builder = ZPLGenerator{}.buildJob(t.options, 0, 0);
        ASSERT_TRUE(builder);
        for (const auto& p : pages) builder->add(p, t.copies);
        auto built = builder->finish();
        ASSERT_TRUE(built);
        EXPECT_EQ(*built, *whole);

        // Drained after every page, the pieces and the rest are the same job;
        // a page still waiting for its neighbour stays in the builder.
        auto drained = ZPLGenerator{}.buildJob(t.options, 0, 0);
        Bytes pieces;
        std::size_t calls = 0;
        const auto sink = [&](std::span<const std::uint8_t> b) {
            ++calls;
            pieces.insert(pieces.end(), b.begin(), b.end());
        };
        for (const auto& p : pages) {
            drained->add(p, t.copies);
            // The second a and the second c only lengthen an open run, so draining there must not
            // call the sink, or the count checked below would exceed 4.
            drained->drain(sink);
            EXPECT_EQ(drained->size(), 0u);
        }
        // The job's head, then each run but the last, which finish() gives.
        EXPECT_EQ(calls, runs.size());
        auto rest = drained->finish();
        ASSERT_TRUE(rest);
        pieces.insert(pieces.end(), rest->begin(), rest->end());
        EXPECT_EQ(pieces, *whole);
    }

    // A malformed page fails the job with no bytes, named by its place in it.
    PrintImage bad = PrintImage::blank(16, 2);
    bad.bitmap.resize(3);
    auto builder = ZPLGenerator{}.buildJob(tearOff(), 0, 0);
    // Copies count as places: the two of a are pages 1 and 2, so the malformed one is page 3.
    // add() returns no error here; finish() reports it.
    builder->add(a, 2);
    builder->add(bad, 1);
    builder->add(b, 1);
    auto failed = builder->finish();
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().code, GeneratorErrorCode::invalidPage);
    EXPECT_NE(failed.error().message.find("Page 3"), std::string::npos) << failed.error().message;
}
