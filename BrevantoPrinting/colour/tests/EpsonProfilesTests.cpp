/*
 * Tests the search that picks an installed colour profile for a printer model, media type, ink and
 * speed. The table test hands made-up paths straight to choose, so it works on names alone. The
 * later tests build temporary folder trees and go through profileFiles and bestProfile, which walk
 * the disk and check the chosen file as well. In both cases the order of the input matters,
 * because the first of several fitting files wins.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "BrevantoPrinting/colour/EpsonProfiles.h"
#include "platform/colour/tests/ColourFixtures.h"
#include "platform/testing/TempHome.h"
#include "platform/text/Transliteration.h"

using namespace brevanto;
using namespace brevanto::printing;
namespace fs = std::filesystem;
using EpsonProfiles::Problem;
using EpsonProfiles::Wanted;

namespace {

// Empty ink or speed means that the user made no choice. The table shows the effect: no speed
// prefers a 300 file to a 150 one, and no ink gives chooseInk when both BK and MK files fit.
Wanted wanted(std::string model, std::string media, std::string ink = "", std::string speed = "") {
    return Wanted{std::move(model), std::move(media), std::move(ink), std::move(speed)};
}

// The result as a file name, or the problem's name.
std::string outcome(const std::expected<fs::path, Problem>& r) {
    // Only the file name is kept, so a test that puts the same name in several folders has to
    // compare the whole path instead.
    if (r) return r->filename().string();
    switch (r.error()) {
    case Problem::noMediaType: return "noMediaType";
    case Problem::noneInstalled: return "noneInstalled";
    case Problem::chooseInk: return "chooseInk";
    }
    // The switch has no default label, so a compiler that warns about unhandled enumerators can
    // point here when Problem grows. The "?" equals no expected result, so such a value fails the
    // test.
    return "?";
}

// The files need not exist, as selection at this stage goes by name. The order of names is kept,
// which decides between files that fit equally well.
std::string choose(const Wanted& w, const std::vector<std::string>& names) {
    std::vector<fs::path> urls;
    for (const auto& n : names) urls.push_back(fs::path("/profiles") / n);
    return outcome(EpsonProfiles::choose(w, urls));
}

// Files in temporary folder trees: renamed copies of one RGB profile, a CMYK
// profile, a file that is no profile.
struct Tree {
    test::TempDir dir;
    fs::path folder(const std::string& name) {
        fs::create_directories(dir.path() / name);
        return dir.path() / name;
    }
    // The content is the same for each copy; name and extension come from `at`, so a test can vary
    // them freely.
    fs::path rgb(const fs::path& at) { return copy(colourtest::colordSRGB, at); }
    fs::path cmyk(const fs::path& at) { return copy(colourtest::ghostscriptCMYK, at); }
    fs::path broken(const fs::path& at) {
        // An output stream does not create missing folders, so the parents come first. The
        // temporary stream is closed at the end of its statement, so the text is on disk before
        // the path is returned.
        fs::create_directories(at.parent_path());
        std::ofstream(at) << "not a profile";
        return at;
    }
    static fs::path copy(const fs::path& from, const fs::path& at) {
        fs::create_directories(at.parent_path());
        // This overload throws when the copy fails, so a missing source profile stops the test at
        // once instead of showing up later as "noneInstalled".
        fs::copy_file(from, at, fs::copy_options::overwrite_existing);
        return at;
    }
};

} // namespace

TEST(EpsonProfiles, CandidateTokensAndName) {
    // The extension is dropped, the rest is split at everything that is not a letter or digit and
    // then put in lower case. The name is the tokens joined without separators, so "Plain Paper"
    // and "PlainPaper" compare equal.
    const auto c = EpsonProfiles::Candidate::of("/x/Matte_Paper C4000 (300).icc");
    EXPECT_EQ(c.tokens, (std::vector<std::string>{"matte", "paper", "c4000", "300"}));
    EXPECT_EQ(c.name, "mattepaperc4000300");
    // The splitter itself keeps the case; lowering is a step of Candidate.
    EXPECT_EQ(text::alphanumericTokens("Matte_Paper C4000 (300)"),
              (std::vector<std::string>{"Matte", "Paper", "C4000", "300"}));
    EXPECT_EQ(EpsonProfiles::mediaSynonyms().size(), 7u);
}

TEST(EpsonProfiles, FilterChain) {
    struct Case { const char* what; Wanted w; std::vector<std::string> files; std::string result; };
    // Each row isolates one rule by listing a file that must lose, often first. For CW-C6500A a
    // C6500 file beats a C6000 file listed before it, a C6000 file is accepted when no C6500
    // exists, and a C4000 file is passed over. In the last row MKII is not the token MK, so the
    // file counts as naming no ink and still passes a request for BK.
    const Case cases[] = {
        {"empty media type", wanted("CW-C4000", ""), {"Matte_Paper_C4000.icc"}, "noMediaType"},
        {"unknown media type", wanted("CW-C4000", "m1"), {"Matte_Paper_C4000.icc"}, "noMediaType"},
        {"no files", wanted("CW-C4000", "M1"), {}, "noneInstalled"},
        {"media synonyms", wanted("CW-C4000", "T1"), {"Plain Paper C4000.icc", "Textured-Paper_C4000.icm"},
         "Textured-Paper_C4000.icm"},
        {"glossy skips high gloss", wanted("CW-C4000", "G1"), {"High Glossy Paper C4000.icc", "Glossy Paper C4000.icc"},
         "Glossy Paper C4000.icc"},
        {"glossy with only high gloss", wanted("CW-C4000", "G1"), {"High Glossy Paper C4000.icc"}, "noneInstalled"},
        {"high gloss", wanted("CW-C4000", "PG1"), {"Glossy Paper C4000.icc", "High Glossy Paper C4000.icc"},
         "High Glossy Paper C4000.icc"},
        {"model", wanted("CW-C4000e", "M1"), {"Matte Paper C6000.icc", "Matte Paper C4000.icc"}, "Matte Paper C4000.icc"},
        {"C6500 first", wanted("CW-C6500A", "M1"), {"Matte Paper C6000.icc", "Matte Paper C6500.icc"},
         "Matte Paper C6500.icc"},
        {"C6500 falls back to C6000", wanted("CW-C6500A", "M1"), {"Matte Paper C4000.icc", "Matte Paper C6000.icc"},
         "Matte Paper C6000.icc"},
        {"TM- prefix", wanted("TM-C3500", "P1"), {"PlainPaper_TM-C3500.icc"}, "PlainPaper_TM-C3500.icc"},
        {"no model key", wanted("--", "M1"), {"Matte Paper C4000.icc"}, "noneInstalled"},
        {"default speed 300", wanted("CW-C4000", "M1"), {"Matte Paper C4000 150.icc", "Matte Paper C4000 300.icc"},
         "Matte Paper C4000 300.icc"},
        {"no speed token passes", wanted("CW-C4000", "M1"), {"Matte Paper C4000 150.icc", "Matte Paper C4000.icc"},
         "Matte Paper C4000.icc"},
        {"speed 150", wanted("CW-C4000", "M1", "", "150"), {"Matte Paper C4000 300.icc", "Matte Paper C4000 150.icc"},
         "Matte Paper C4000 150.icc"},
        {"both inks", wanted("CW-C6000", "M1"), {"Matte Paper C6000 BK.icc", "Matte Paper C6000 MK.icc"}, "chooseInk"},
        {"MK chosen", wanted("CW-C6000", "M1", "MK"), {"Matte Paper C6000 BK.icc", "Matte Paper C6000 MK.icc"},
         "Matte Paper C6000 MK.icc"},
        {"only BK files", wanted("CW-C6000", "M1"), {"Matte Paper C6000 BK 300.icc", "Matte Paper C6000 BK.icc"},
         "Matte Paper C6000 BK 300.icc"},
        {"ink token must be whole", wanted("CW-C6000", "M1", "BK"), {"Matte Paper C6000 MKII.icc"},
         "Matte Paper C6000 MKII.icc"},
    };
    // EXPECT carries on after a failure, so one run reports all the failing rows, each by its
    // `what` text.
    for (const Case& c : cases) EXPECT_EQ(choose(c.w, c.files), c.result) << c.what;
}

TEST(EpsonProfiles, SearchesFolderTreesInOrder) {
    Tree t;
    const fs::path imported = t.folder("config/ColorProfiles"), system = t.folder("system");
    // Two levels below the folder that is searched, so it is found only by going down the tree.
    t.rgb(system / "Epson/CW-C4000/Matte_Paper C4000.icc");
    t.rgb(imported / "Matte Paper C4000 (imported).ICC");
    const Wanted w = wanted("CW-C4000", "M1");
    // Both files fit equally, so swapping the folders must swap the result.
    EXPECT_EQ(outcome(EpsonProfiles::bestProfile(w, {imported, system})), "Matte Paper C4000 (imported).ICC");
    EXPECT_EQ(outcome(EpsonProfiles::bestProfile(w, {system, imported})), "Matte_Paper C4000.icc");
    EXPECT_EQ(outcome(EpsonProfiles::bestProfile(w, {})), "noneInstalled");
    // The media type is judged before the files: a fitting file in the folder does not turn this
    // into a success.
    EXPECT_EQ(outcome(EpsonProfiles::bestProfile(wanted("CW-C4000", ""), {imported})), "noMediaType");

    // Extensions in any case count; others do not; hidden files are found.
    const fs::path other = t.folder("other");
    // Starts like a valid extension, so a comparison by prefix would wrongly accept it.
    t.rgb(other / "Matte Paper C4000.icc2");
    EXPECT_EQ(outcome(EpsonProfiles::bestProfile(w, {other})), "noneInstalled");
    t.rgb(other / ".hidden/.Matte Paper C4000.Icm");
    EXPECT_EQ(outcome(EpsonProfiles::bestProfile(w, {other})), ".Matte Paper C4000.Icm");

    // A symbolic link loop is not followed, and a missing folder is skipped.
    fs::create_directory_symlink(other, other / "loop");
    // One file is expected: the .icc2 file does not count, and following the loop would list the
    // hidden profile again.
    const auto files = EpsonProfiles::profileFiles({t.dir.path() / "missing", other});
    EXPECT_EQ(files.size(), 1u);

    // foldersToSearch puts the imported profiles first.
    const auto folders = EpsonProfiles::foldersToSearch("/cfg");
    ASSERT_EQ(folders.size(), 5u);
    EXPECT_EQ(folders[0], fs::path("/cfg/ColorProfiles"));
    EXPECT_EQ(folders[4], fs::path("/usr/share/color/icc"));
    EXPECT_EQ(EpsonProfiles::searchFolders().size(), 4u);
}

TEST(EpsonProfiles, TheChosenFileMustBeAnRGBProfile) {
    Tree t;
    const fs::path a = t.folder("a"), b = t.folder("b"), c = t.folder("c");
    // The three files share one name, so only folder order and content can make the results
    // differ.
    t.broken(a / "Matte Paper C4000.icc");
    t.rgb(b / "Matte Paper C4000.icc");
    t.cmyk(c / "Matte Paper C4000.icc");
    const Wanted w = wanted("CW-C4000", "M1");
    // The first fitting file decides, even when a later one would load.
    EXPECT_EQ(outcome(EpsonProfiles::bestProfile(w, {a, b})), "noneInstalled");
    // The CMYK file is a readable profile, but of the wrong kind, and ends the search just as the
    // broken one does.
    EXPECT_EQ(outcome(EpsonProfiles::bestProfile(w, {c, b})), "noneInstalled");
    const auto found = EpsonProfiles::bestProfile(w, {b, a});
    ASSERT_TRUE(found);
    EXPECT_EQ(*found, b / "Matte Paper C4000.icc");
}

TEST(EpsonProfiles, UnreadableFoldersAreSkippedAlone) {
    // Root passes permission checks regardless of the mode bits, so the search has to run as
    // another user, and only root can switch to one.
    if (!test::isRoot()) GTEST_SKIP() << "needs root to run a step as nobody";
    Tree t;
    // Nobody must be able to pass through the temporary root, or nothing below it could be reached
    // and the test would prove nothing.
    fs::permissions(t.dir.path(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                      fs::perms::others_read | fs::perms::others_exec);
    const fs::path top = t.folder("top");
    t.rgb(top / "closed/Matte Paper C4000 closed.icc");
    t.rgb(top / "open/Matte Paper C4000 open.icc");
    for (const fs::path& p : {top, top / "open", t.dir.path() / "top/closed"})
        fs::permissions(p, fs::perms::owner_all | fs::perms::others_read | fs::perms::others_exec);
    for (const fs::path& p : {top / "open/Matte Paper C4000 open.icc", top / "closed/Matte Paper C4000 closed.icc"})
        fs::permissions(p, fs::perms::owner_read | fs::perms::owner_write | fs::perms::others_read);
    // Must follow the loop above, which opened this folder to others. The file inside stays
    // readable, so the folder alone is what blocks the search.
    fs::permissions(top / "closed", fs::perms::owner_all);
    const fs::path after = t.folder("after");
    t.rgb(after / "Matte Paper C4000 after.icc");
    fs::permissions(after / "Matte Paper C4000 after.icc", fs::perms::owner_read | fs::perms::others_read);
    const int status = test::runAsNobody([&] {
        const auto files = EpsonProfiles::profileFiles({top, after});
        // The two files are the ones in open and after: the closed folder costs neither its
        // sibling nor the next search folder. The return value, 1 or 2, tells which check failed.
        if (files.size() != 2 || files[0].filename() != "Matte Paper C4000 open.icc") return 1;
        const auto r = EpsonProfiles::bestProfile(wanted("CW-C4000", "M1"), {top, after});
        return r && r->filename() == "Matte Paper C4000 open.icc" ? 0 : 2;
    });
    EXPECT_EQ(status, 0);
}
