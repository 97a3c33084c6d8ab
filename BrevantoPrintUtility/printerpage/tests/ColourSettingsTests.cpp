// The colour settings of the printer page without widgets: the profile
// library on temporary folders (headers, extensions, kinds, nesting, order,
// duplicates), the import into "ColorProfiles" with real profiles from
// Debian's packages and ones LittleCMS makes here, the profile rows' options
// and notes, and the colour-quality options with their JSON and the spot
// colour list copy.
#include <gtest/gtest.h>

#include <lcms2.h>
#include <sys/stat.h>

#include <cstring>
#include <functional>
#include <fstream>

#include "BrevantoPrinting/colour/ColourProfile.h"
#include "BrevantoPrintUtility/printerpage/colour/ColourProfileChoices.h"
#include "BrevantoPrintUtility/printerpage/colour/ColourProfileLibrary.h"
#include "BrevantoPrintUtility/printerpage/colour/ColourQualityChoices.h"
#include "platform/files/Files.h"
#include "platform/testing/HostileFiles.h"
#include "platform/testing/TempHome.h"

using namespace brevanto;
using namespace brevanto::utility;
namespace fs = std::filesystem;
namespace Library = ColourProfileLibrary;
using printing::EpsonProfiles::Problem;
using printing::EpsonProfiles::Wanted;

namespace {

// Installed profiles are read where their packages put them, so the cases that list or import the
// colord, Ghostscript CMYK and free sRGB ones need those packages on the machine.
const fs::path colordSRGB = "/usr/share/color/icc/colord/sRGB.icc";
const fs::path ghostscriptCMYK = "/usr/share/color/icc/ghostscript/default_cmyk.icc";
const fs::path ghostscriptGrey = "/usr/share/color/icc/ghostscript/default_gray.icc";
const fs::path freeSRGB = "/usr/share/color/icc/sRGB.icc"; // icc-profiles-free

// A header only: `size` bytes, the colour space at 16, "acsp" at 36.
std::string header(const char* space, std::size_t size = 132, const char* signature = "acsp") {
    // `size` must be at least 40, as the signature fills bytes 36 to 39 with no check here.
    // Everything else stays zero, the profile's own length field included, so a real colour engine
    // has nothing to work with.
    std::string bytes(size, '\0');
    // Exactly four bytes are copied and no terminator, which is why the shorter names carry a
    // trailing space: "RGB " and "Lab ".
    std::memcpy(bytes.data() + 16, space, 4);
    std::memcpy(bytes.data() + 36, signature, 4);
    return bytes;
}

// Takes over the handle and closes it, so a caller must not use or close it afterwards. The first
// save has no buffer and only reports the size, the second fills a string of that length.
std::string saved(cmsHPROFILE h) {
    cmsUInt32Number size = 0;
    cmsSaveProfileToMem(h, nullptr, &size);
    std::string bytes(size, '\0');
    cmsSaveProfileToMem(h, bytes.data(), &size);
    cmsCloseProfile(h);
    return bytes;
}

std::string madeSRGB() { return saved(cmsCreate_sRGBProfile()); }
// A null white point makes LittleCMS take D50. The result is a complete, well-formed profile of a
// kind no printer here accepts, so a refusal can only come from its colour space.
std::string madeLab() { return saved(cmsCreateLab4Profile(nullptr)); }

// Makes the parent folders first, so a case can name a nested path in one go. The stream is a
// temporary that closes at the end of its statement, so the bytes are on disk before the next line
// looks for them. An older file of that name is overwritten.
void put(const fs::path& file, const std::string& bytes) {
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << bytes;
}

// A file that can't be read comes back as an empty string, the same as an empty file, so cases
// assert that a copy exists before comparing contents.
std::string read(const fs::path& file) { return files::readFile(file).value_or(std::string()); }

// Keeps the list's order, so comparing the result checks the sorting as well as which files were
// found.
std::vector<std::string> names(const std::vector<Library::Entry>& entries) {
    std::vector<std::string> out;
    for (const auto& e : entries) out.push_back(fs::path(e.path).filename().string());
    return out;
}

// Whole paths, for cases where the folder matters because the file names are equal.
std::vector<std::string> paths(const std::vector<Library::Entry>& entries) {
    std::vector<std::string> out;
    for (const auto& e : entries) out.push_back(e.path);
    return out;
}

// A colour quality with the members a case sets.
printing::ColourQuality made(const std::function<void(printing::ColourQuality&)>& set) {
    // Starts from the defaults, so a case names only the members it cares about and the rest can't
    // influence its outcome.
    printing::ColourQuality q;
    set(q);
    return q;
}

} // namespace

TEST(ColourProfileLibrary, ListsOnlyProfileHeadersOfTheAllowedKindsAtAnyDepth) {
    test::TempDir dir;
    const fs::path f = dir.path();
    // The extension counts in either case, but it has to be the whole extension: "Proof.icc2" and
    // the bare "Proof" hold the same good header and are still left out.
    put(f / "Proof.ICM", header("RGB "));
    put(f / "Proof.icc2", header("RGB "));
    put(f / "Proof", header("RGB "));
    // The bound lies just past the 128-byte ICC header: a file of 128 bytes is left out and one of
    // 129 is listed.
    put(f / "Short.icc", header("RGB ", 128));
    put(f / "Long.icc", header("RGB ", 129));
    put(f / "Unsigned.icc", header("RGB ", 132, "xxxx"));
    put(f / "Press.icc", header("CMYK"));
    // Grey and Lab are missing from both lists below, so allowing CMYK widens the choice by that
    // one kind and no other.
    put(f / "Grey.icc", header("GRAY"));
    put(f / "Lab.icc", header("Lab "));
    // The search goes down through subfolders, hidden ones included.
    put(f / "a/b/c/d/Deep.icc", header("RGB "));
    put(f / ".hidden/Hidden.icc", header("RGB "));
    put(f / "Made.icc", madeSRGB());
    put(f / "MadeLab.icc", madeLab());

    // The flag says whether CMYK is allowed. The order goes by file name and not by folder, so
    // "Deep.icc" from four levels down comes first. With the flag set, "Press.icc" is the one
    // addition.
    EXPECT_EQ(names(Library::profiles(false, {f})),
              (std::vector<std::string>{"Deep.icc", "Hidden.icc", "Long.icc", "Made.icc", "Proof.ICM"}));
    EXPECT_EQ(names(Library::profiles(true, {f})),
              (std::vector<std::string>{"Deep.icc", "Hidden.icc", "Long.icc", "Made.icc", "Press.icc", "Proof.ICM"}));
}

// Each neighbouring pair pins a rule that plain byte order would break. "EPSON Matte" would
// precede "Epson Gloss", "Label" would precede "alpha", and "Label 10" would precede "Label 2".
// Here case is ignored and digits compare as numbers, once the Epson names have been moved to the
// front.
TEST(ColourProfileLibrary, EpsonNamesComeFirstThenTheFileBrowsersOrder) {
    test::TempDir dir;
    for (const char* name : {"zeta.icc", "EPSON Matte.icc", "Label 10.icc", "alpha.icc", "Epson Gloss.icc",
                             "Label 2.icc"})
        put(dir.path() / name, header("RGB "));
    EXPECT_EQ(names(Library::profiles(false, {dir.path()})),
              (std::vector<std::string>{"Epson Gloss.icc", "EPSON Matte.icc", "alpha.icc", "Label 2.icc",
                                        "Label 10.icc", "zeta.icc"}));
}

TEST(ColourProfileLibrary, KeepsTheSameNameFromEachFolderInFolderOrderAndSkipsMissingFolders) {
    // The temporary home comes before the configuration directory is asked for, so the folder lies
    // inside it and not in the real user's settings.
    test::TempHome home;
    const fs::path config = files::configurationDirectory();
    test::TempDir system;
    put(system.path() / "Paper.icc", header("RGB "));
    put(Library::profileFolder(config) / "Paper.icc", header("RGB "));
    // The user's own profile folder isn't in the list passed in: the search puts it ahead of the
    // given folders.
    const auto folders = Library::searchFolders(config, {home.path() / "missing", system.path()});
    // Equal names are not merged. Both copies of "Paper.icc" stay, the user's first, and the
    // missing folder adds nothing and causes no failure.
    EXPECT_EQ(paths(Library::profiles(false, folders)),
              (std::vector<std::string>{(Library::profileFolder(config) / "Paper.icc").string(),
                                        (system.path() / "Paper.icc").string()}));
}

TEST(ColourProfileLibrary, TheSystemsFoldersFollowXDGAndFindDebiansProfiles) {
    test::TempHome home;
    {
        // An empty optional unsets the variable, which brings in the XDG defaults /usr/local/share
        // and /usr/share. The block ends this setting before the next one is made.
        test::ScopedEnv dirs("XDG_DATA_DIRS", std::nullopt);
        const auto folders = Library::systemFolders();
        EXPECT_EQ(folders, (std::vector<fs::path>{home.dataHome() / "icc", home.path() / ".color/icc",
                                                  "/usr/local/share/color/icc", "/usr/share/color/icc",
                                                  "/var/lib/colord/icc"}));
        const auto entries = paths(Library::profiles(true, folders));
        // Two of these lie in subfolders of /usr/share/color/icc, so they are found only because
        // the listing descends.
        for (const fs::path& p : {colordSRGB, ghostscriptCMYK, freeSRGB})
            EXPECT_NE(std::find(entries.begin(), entries.end(), p.string()), entries.end()) << p;
        // Grey stays out even though CMYK is allowed here.
        EXPECT_EQ(std::find(entries.begin(), entries.end(), ghostscriptGrey.string()), entries.end());
    }
    test::ScopedEnv dirs("XDG_DATA_DIRS", "/opt/a:/opt/b");
    const auto folders = Library::systemFolders();
    // Positions 0 and 1 are the user's two folders, so the variable's entries start at 2. They
    // keep their order and each gets "color/icc" added: "/opt/a" becomes "/opt/a/color/icc".
    EXPECT_EQ(folders[2], fs::path("/opt/a/color/icc"));
    EXPECT_EQ(folders[3], fs::path("/opt/b/color/icc"));
}

TEST(ColourProfileLibrary, ImportCreatesTheFolderAndCopiesAUsableProfile) {
    test::TempHome home;
    const fs::path folder = Library::profileFolder(files::configurationDirectory());
    // Shows that the folder is made by the import and wasn't there beforehand.
    ASSERT_FALSE(fs::exists(folder));
    // The result is the path of the copy, under the source's own file name, and the bytes must
    // match the source exactly.
    const auto copied = Library::importProfile(colordSRGB, false, folder);
    ASSERT_TRUE(copied);
    EXPECT_EQ(*copied, (folder / "sRGB.icc").string());
    EXPECT_EQ(read(*copied), read(colordSRGB));

    test::TempDir elsewhere;
    put(elsewhere.path() / "Made Here.icm", madeSRGB());
    // A space and the ".icm" extension survive the copy, so the listing that follows finds it.
    EXPECT_EQ(Library::importProfile(elsewhere.path() / "Made Here.icm", false, folder),
              (folder / "Made Here.icm").string());
    EXPECT_EQ(names(Library::profiles(false, {folder})), (std::vector<std::string>{"Made Here.icm", "sRGB.icc"}));
}

TEST(ColourProfileLibrary, ImportRefusesWhatCannotServeThePrinterAndWritesNothing) {
    test::TempHome home;
    test::TempDir source;
    const fs::path folder = Library::profileFolder(files::configurationDirectory());
    // The listing takes such a file, as it looks at the header alone. The import is stricter, so a
    // file can be listed from a folder and still be refused here.
    put(source.path() / "HeaderOnly.icc", header("RGB "));
    put(source.path() / "Lab.icc", madeLab());
    // `taken` is checked twice for each case: as the returned value and as a file in the folder,
    // so a refusal that left a partial copy behind would fail.
    struct Case {
        fs::path file;
        bool allowsCMYK;
        bool taken;
    } cases[] = {
        {source.path() / "HeaderOnly.icc", true, false}, // a valid-looking header the engine refuses
        {source.path() / "Lab.icc", true, false},
        {ghostscriptGrey, true, false},
        {ghostscriptCMYK, false, false},
        {source.path() / "absent.icc", true, false},
        {ghostscriptCMYK, true, true},
    };
    // The order of the cases matters. The Ghostscript CMYK profile is first refused with CMYK not
    // allowed and last taken with it allowed. Both use the same target name, so the other way
    // round the refused case would find the earlier copy.
    for (const Case& c : cases) {
        const auto copied = Library::importProfile(c.file, c.allowsCMYK, folder);
        EXPECT_EQ(copied.has_value(), c.taken) << c.file;
        EXPECT_EQ(fs::exists(folder / c.file.filename()), c.taken) << c.file;
    }
    // Nor a FIFO (not waited on), a link to /dev/zero (not read) or a file
    // past a profile's bound (not read at all).
    for (const auto kind : test::hostileFiles()) {
        SCOPED_TRACE(test::hostileFileName(kind));
        // The kind's number keeps the names apart, so one kind's file can't stand in for
        // another's.
        const fs::path file = source.path() / ("hostile " + std::to_string(int(kind)) + ".icc");
        // One byte past the bound is the smallest size that must be refused.
        ASSERT_TRUE(test::makeHostileFile(kind, file, printing::ColourProfile::maxFileBytes + 1));
        EXPECT_FALSE(Library::importProfile(file, true, folder));
        EXPECT_FALSE(fs::exists(folder / file.filename()));
    }
}

TEST(ColourProfileLibrary, ImportOfTheCopyItselfWritesNothingAndASameNamedFileReplacesTheOlder) {
    test::TempHome home;
    const fs::path folder = Library::profileFolder(files::configurationDirectory());
    test::TempDir source;
    put(source.path() / "Paper.icc", read(colordSRGB));
    ASSERT_TRUE(Library::importProfile(source.path() / "Paper.icc", false, folder));
    struct stat before {};
    ASSERT_EQ(::stat((folder / "Paper.icc").c_str(), &before), 0);
    // Source and target are the same file here. That counts as success and returns the same path,
    // and the inode taken before and after shows the file was left in place.
    EXPECT_EQ(Library::importProfile(folder / "Paper.icc", false, folder), (folder / "Paper.icc").string());
    struct stat after {};
    ASSERT_EQ(::stat((folder / "Paper.icc").c_str(), &after), 0);
    EXPECT_EQ(before.st_ino, after.st_ino); // not replaced by a new file

    // Made once: a profile's header holds the second it was made in.
    const std::string newer = madeSRGB();
    put(source.path() / "other/Paper.icc", newer);
    // A different file of the same name takes over the old path. Settings that store this path
    // therefore keep working but get the newer profile, and the listing still shows one entry.
    EXPECT_EQ(Library::importProfile(source.path() / "other/Paper.icc", false, folder),
              (folder / "Paper.icc").string());
    EXPECT_EQ(read(folder / "Paper.icc"), newer);
    EXPECT_EQ(names(Library::profiles(false, {folder})), std::vector<std::string>{"Paper.icc"});
}

TEST(ColourProfileChoices, TheMenuOffersNoneAutomaticTheLibraryAndAMissingStoredProfile) {
    // An entry is just a path. Its title in the menu is the file name without folder or extension:
    // "/q/Matte.icm" shows as "Matte".
    const std::vector<Library::Entry> library{{"/p/Gloss.icc"}, {"/q/Matte.icm"}};
    struct Case {
        // The stored value must stay in the menu, or opening the page would lose it. So "auto" is
        // offered when stored even where automatic isn't allowed, and a path outside the library
        // is added at the end and marked missing. A stored path that the library holds is not
        // repeated.
        QString stored;
        bool allowsAutomatic;
        QStringList values;
        QString last;
    } cases[] = {
        {"", true, {"", "auto", "/p/Gloss.icc", "/q/Matte.icm"}, "Matte"},
        {"", false, {"", "/p/Gloss.icc", "/q/Matte.icm"}, "Matte"},
        {"auto", false, {"", "auto", "/p/Gloss.icc", "/q/Matte.icm"}, "Matte"},
        {"/q/Matte.icm", false, {"", "/p/Gloss.icc", "/q/Matte.icm"}, "Matte"},
        {"/gone/Brand.icc", false, {"", "/p/Gloss.icc", "/q/Matte.icm", "/gone/Brand.icc"}, "Brand — missing"},
    };
    for (const Case& c : cases) {
        const auto options = ColourProfileChoices::profileOptions(c.stored, c.allowsAutomatic, library);
        QStringList values;
        for (const auto& o : options) values << o.value;
        EXPECT_EQ(values, c.values) << c.stored.toStdString();
        EXPECT_EQ(options.back().title, c.last) << c.stored.toStdString();
        EXPECT_EQ(options.front().title, "None (the printer matches colours)");
    }
    // With nothing stored and an empty library the menu still has two entries, so index 1 is the
    // automatic one.
    EXPECT_EQ(ColourProfileChoices::profileOptions("", true, {})[1].title,
              "Automatic (Epson’s profile for the media)");
}

TEST(ColourProfileChoices, IntentsBlackInkAndTheRowsTheyShowIn) {
    QStringList intents;
    // Title and stored value are joined, so one comparison checks the wording shown, the value
    // kept and the order.
    for (const auto& o : ColourProfileChoices::intentOptions()) intents << o.title + "=" + o.value;
    EXPECT_EQ(intents, (QStringList{"Perceptual (photos)=Perceptual",
                                    "Relative Colorimetric (brand colours)=Relative Colorimetric",
                                    "Saturation (graphics)=Saturation",
                                    "Absolute Colorimetric (proofing)=Absolute Colorimetric"}));
    // Without a profile there is nothing for an intent to act on. Black ink is narrower still: it
    // shows for "auto", where it helps to choose the profile, and not for a profile picked by
    // hand.
    EXPECT_FALSE(ColourProfileChoices::showsIntent(""));
    EXPECT_TRUE(ColourProfileChoices::showsIntent("auto"));
    EXPECT_TRUE(ColourProfileChoices::showsIntent("/p/Gloss.icc"));
    EXPECT_TRUE(ColourProfileChoices::showsBlackInk("auto"));
    EXPECT_FALSE(ColourProfileChoices::showsBlackInk("/p/Gloss.icc"));

    // Black ink rides in the quality JSON, every other member untouched.
    const QString withMedia = ColourQualityChoices::json(made([&](auto& q) { q.mediaType = "G1"; q.speed = "150"; }));
    const QString gloss = ColourProfileChoices::withBlackInk(withMedia, "BK");
    EXPECT_EQ(ColourProfileChoices::blackInk(gloss), "BK");
    EXPECT_EQ(ColourQualityChoices::quality(gloss).mediaType, "G1");
    EXPECT_EQ(ColourQualityChoices::quality(gloss).speed, "150");
    // Setting no ink on empty settings must not produce JSON, and clearing the only member that
    // was set goes back to the empty string.
    EXPECT_EQ(ColourProfileChoices::withBlackInk("", ""), "");
    EXPECT_EQ(ColourProfileChoices::withBlackInk(ColourProfileChoices::withBlackInk("", "MK"), ""), "");
    EXPECT_EQ(ColourProfileChoices::blackInk("not json"), "");
    // Unreadable JSON counts as the defaults, so setting an ink replaces it with valid JSON.
    EXPECT_EQ(ColourProfileChoices::withBlackInk("not json", "MK"), ColourProfileChoices::withBlackInk("", "MK"));
}

TEST(ColourProfileChoices, TheAutomaticNoteTellsTheSearchesOutcome) {
    std::vector<Wanted> asked;
    std::vector<std::vector<fs::path>> searched;
    std::expected<fs::path, Problem> answer = fs::path("/x/Matte_Paper C4000 (300).icc");
    // Stands in for the search of installed profiles. It captures by reference, so it records each
    // request and gives whatever `answer` holds at the time of the call.
    const BestProfileSearch fake = [&](const Wanted& w, const std::vector<fs::path>& folders) {
        asked.push_back(w);
        searched.push_back(folders);
        return answer;
    };
    const QString quality = ColourQualityChoices::json(made([&](auto& q) { q.mediaType = "M1"; q.speed = "150"; q.blackInk = "MK"; }));
    const std::vector<fs::path> folders{"/a", "/b"};

    EXPECT_EQ(ColourProfileChoices::automaticNote("/p/Gloss.icc", "CW-C4000", quality, folders, fake), "");
    // A profile picked by hand gives no note and must not start a search at all.
    EXPECT_TRUE(asked.empty());

    EXPECT_EQ(ColourProfileChoices::automaticNote("auto", "CW-C4000", quality, folders, fake),
              "Using Matte_Paper C4000 (300)");
    // An assertion and not an expectation, because the lines below index the first request. The
    // media type, ink and speed come out of the quality JSON, the model from its own argument.
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].model, "CW-C4000");
    EXPECT_EQ(asked[0].mediaType, "M1");
    EXPECT_EQ(asked[0].blackInk, "MK");
    EXPECT_EQ(asked[0].speed, "150");
    EXPECT_EQ(searched[0], folders);

    const std::pair<Problem, QString> problems[] = {
        {Problem::noMediaType, "Choose the Media Type below. Jobs won’t print until a profile can be chosen."},
        {Problem::noneInstalled, "No Epson profile for this printer and media is installed. Add it with Add "
                                 "Profile…. Jobs won’t print until then."},
        {Problem::chooseInk, "Choose the Black Ink. Jobs won’t print until a profile can be chosen."},
    };
    for (const auto& [problem, note] : problems) {
        // The fake sees this change through its reference, so the same search now fails with each
        // problem in turn.
        answer = std::unexpected(problem);
        EXPECT_EQ(ColourProfileChoices::automaticNote("auto", "CW-C4000", quality, folders, fake), note);
    }
}

TEST(ColourProfileChoices, TheTextsFollowWhetherCMYKIsAllowed) {
    EXPECT_EQ(ColourProfileChoices::importProblem(true), "That file isn’t an RGB or CMYK ICC profile.");
    EXPECT_EQ(ColourProfileChoices::importProblem(false),
              "That file isn’t an RGB ICC profile, so it can’t be used with this printer.");
    EXPECT_TRUE(ColourProfileChoices::explanation(true).startsWith("Use an RGB or CMYK ICC profile"));
    EXPECT_TRUE(ColourProfileChoices::explanation(false).contains("CMYK profiles can’t be used"));
}

TEST(ColourQualityChoices, TheJSONIsEmptyAtTheDefaultsAndElseHoldsEveryKeySorted) {
    // Default settings are stored as an empty string. One changed member writes out all fifteen
    // keys, and changing it back gives the empty string again, so no trace of the edit remains.
    printing::ColourQuality q;
    EXPECT_EQ(ColourQualityChoices::json(q), "");
    q.edgeCorrection = true;
    EXPECT_EQ(ColourQualityChoices::json(q),
              R"({"blackInk":"","borderless":false,"brightness":0,"contrast":0,"correction":"","direction":"",)"
              R"("edgeCorrection":true,"lessBanding":false,"mediaType":"","preferQuality":false,"printQuality":"",)"
              R"("saturation":0,"sharpEdges":false,"speed":"","spotColourList":""})");
    EXPECT_EQ(ColourQualityChoices::quality(ColourQualityChoices::json(q)), q);
    q.edgeCorrection = false;
    EXPECT_EQ(ColourQualityChoices::json(q), "");
    // Text that can't be parsed reads as the defaults and is not an error.
    EXPECT_EQ(ColourQualityChoices::quality("{broken"), printing::ColourQuality{});
}

TEST(ColourQualityChoices, PrintQualityFollowsTheMediaType) {
    const auto titles = [](const std::vector<MenuOption>& options) {
        QStringList out;
        for (const auto& o : options) out << o.title;
        return out;
    };
    EXPECT_EQ(titles(ColourQualityChoices::printQualityOptions("G1")),
              (QStringList{"Printer’s setting", "Normal", "Quality", "Max quality"}));
    EXPECT_EQ(titles(ColourQualityChoices::printQualityOptions("M1")),
              (QStringList{"Printer’s setting", "Max speed", "Speed", "Normal", "Quality"}));
    // With no media type chosen nothing is filtered. The two lists above hold five different
    // qualities between them, which with the printer's setting make six.
    EXPECT_EQ(titles(ColourQualityChoices::printQualityOptions("")).size(), 6);
    // "D" isn't offered for "G1", so the choice falls back to the empty value, the printer's
    // setting. "M" is offered there and is kept.
    EXPECT_EQ(ColourQualityChoices::printQualityChoice(made([&](auto& q) { q.mediaType = "G1"; q.printQuality = "D"; })), "");
    EXPECT_EQ(ColourQualityChoices::printQualityChoice(made([&](auto& q) { q.mediaType = "G1"; q.printQuality = "M"; })), "M");
    EXPECT_EQ(titles(ColourQualityChoices::mediaTypeOptions()),
              (QStringList{"Printer’s setting", "Plain paper", "Matte paper", "Synthetic", "Textured paper",
                           "Glossy paper", "Glossy film", "High-gloss paper"}));
    // An unknown code gets the last name in the list, not an empty one.
    EXPECT_EQ(ColourQualityChoices::mediaTypeName("XX"), "High-gloss paper");
    EXPECT_EQ(ColourQualityChoices::printQualityName("XX"), "Max quality");
}

TEST(ColourQualityChoices, RowsFollowTheCommandSetModelProfileAndOptions) {
    using R = ColourQualityChoices::Rows;
    // The flags say whether the printer uses the ESC/Label command set and whether a profile is in
    // force. The last argument is how the label's edge is found, a gap unless a case says
    // otherwise.
    const auto rows = [](bool escLabel, bool profile, const char* model, printing::ColourQuality q,
                         const char* edge = "Gap") { return ColourQualityChoices::rows(escLabel, profile, model, q, edge); };
    R r = rows(true, false, "CW-C4000", {});
    EXPECT_TRUE(r.mediaType && r.correction && r.speed && r.spotColourList && r.preferQuality && r.edgeCorrection &&
                r.sharpEdges);
    EXPECT_FALSE(r.printQuality || r.adjustments || r.correctionOffNote || r.rasterQuality || r.borderless);
    EXPECT_TRUE(rows(true, false, "CW-C6500A", {}).printQuality);
    EXPECT_FALSE(rows(true, false, "cw-c6500", {}).printQuality);
    // The adjustments show for these three corrections and stay hidden for "D" and for the
    // default.
    for (const char* c : {"N", "E", "V"}) EXPECT_TRUE(rows(true, false, "", made([&](auto& q) { q.correction = c; })).adjustments) << c;
    EXPECT_FALSE(rows(true, false, "", made([&](auto& q) { q.correction = "D"; })).adjustments);
    // A profile takes over from the printer's own correction: both correction rows go, though "N"
    // would show the adjustments, and a note takes their place. The spot colour warning needs the
    // profile and the list together, as the last check of this group shows.
    r = rows(true, true, "", made([&](auto& q) { q.correction = "N"; q.spotColourList = "/s/a.ucl"; }));
    EXPECT_TRUE(r.correctionOffNote && r.spotWithProfileWarning);
    EXPECT_FALSE(r.correction || r.adjustments);
    EXPECT_FALSE(rows(true, false, "", made([&](auto& q) { q.spotColourList = "/s/a.ucl"; })).spotWithProfileWarning);

    // The other command set has raster quality and borderless in place of the media rows. The
    // correction note stays hidden even with a profile, as there is no correction row to explain.
    r = rows(false, true, "", {});
    EXPECT_TRUE(r.rasterQuality && r.borderless && r.sharpEdges);
    EXPECT_FALSE(r.mediaType || r.correction || r.correctionOffNote || r.speed || r.spotColourList ||
                 r.blackMarkAdvice);
    // The advice needs borderless printing and an edge that isn't already found by a black mark.
    EXPECT_TRUE(rows(false, false, "", made([&](auto& q) { q.borderless = true; }), "Gap").blackMarkAdvice);
    EXPECT_FALSE(rows(false, false, "", made([&](auto& q) { q.borderless = true; }), "BlackMark").blackMarkAdvice);
}

TEST(ColourQualityChoices, RasterQualityIsTheResolutionAndLessBanding) {
    using RQ = ColourQualityChoices::RasterQuality;
    EXPECT_EQ(ColourQualityChoices::rasterQualityChoice({203, 203}, {}), RQ::speed);
    // An empty resolution means speed, and less banding has no say there.
    EXPECT_EQ(ColourQualityChoices::rasterQualityChoice({}, made([&](auto& q) { q.lessBanding = true; })), RQ::speed);
    EXPECT_EQ(ColourQualityChoices::rasterQualityChoice({720, 360}, {}), RQ::quality);
    // The first number decides, so a lone 720 is enough. Less banding then tells the two quality
    // choices apart.
    EXPECT_EQ(ColourQualityChoices::rasterQualityChoice({720}, made([&](auto& q) { q.lessBanding = true; })), RQ::banding);
    QList<qint64> resolution{203, 203};
    printing::ColourQuality q;
    // One choice writes two settings, so both are checked each time. Going on to speed with the
    // same variables shows that it also clears the flag banding had set.
    ColourQualityChoices::applyRasterQuality(RQ::banding, resolution, q);
    EXPECT_EQ(resolution, (QList<qint64>{720, 360}));
    EXPECT_TRUE(q.lessBanding);
    ColourQualityChoices::applyRasterQuality(RQ::speed, resolution, q);
    EXPECT_EQ(resolution, (QList<qint64>{360, 360}));
    EXPECT_FALSE(q.lessBanding);
    QStringList titles;
    for (const auto& o : ColourQualityChoices::rasterQualityOptions()) titles << o.title;
    EXPECT_EQ(titles, (QStringList{"Speed (360 × 360 dpi)", "Quality (720 × 360 dpi)",
                                   "Quality, less banding (720 × 360 dpi)"}));
}

TEST(ColourQualityChoices, TheSpotColourListIsCopiedUpTo1999999Bytes) {
    test::TempHome home;
    test::TempDir source;
    const fs::path config = files::configurationDirectory();
    // These two sizes sit on either side of the limit: 1,999,999 bytes is taken and 2,000,000 is
    // refused.
    put(source.path() / "brand.ucl", std::string(1'999'999, 'u'));
    put(source.path() / "big.ucl", std::string(2'000'000, 'u'));
    put(source.path() / "empty.ucl", "");
    const auto copied = ColourQualityChoices::copySpotColourList(source.path() / "brand.ucl", config);
    ASSERT_TRUE(copied);
    EXPECT_EQ(*copied, config / "SpotColours" / "brand.ucl");
    EXPECT_EQ(fs::file_size(*copied), 1'999'999u);
    // A FIFO is not waited on, a link to /dev/zero is not read and a file
    // far past the bound is not read at all.
    std::vector<std::string> refusedNames{"big.ucl", "empty.ucl", "absent.ucl"};
    for (const auto kind : test::hostileFiles()) {
        // The name is added before the file is made, as the next line takes it from the back of
        // the list.
        refusedNames.push_back("hostile " + std::to_string(int(kind)) + ".ucl");
        ASSERT_TRUE(test::makeHostileFile(kind, source.path() / refusedNames.back(), std::uintmax_t(1) << 30));
    }
    for (const std::string& refused : refusedNames) {
        const auto r = ColourQualityChoices::copySpotColourList(source.path() / refused, config);
        // Must stop the test on failure, since the error below can be read only when there is no
        // value. Every cause gives the same message and leaves nothing in the folder.
        ASSERT_FALSE(r) << refused;
        EXPECT_EQ(r.error(), "That file couldn’t be used.");
        EXPECT_FALSE(fs::exists(config / "SpotColours" / refused)) << refused;
    }
    // A link to a list (kept in the user's own library) is copied as the list.
    fs::create_symlink(source.path() / "brand.ucl", source.path() / "linked.ucl");
    const auto linked = ColourQualityChoices::copySpotColourList(source.path() / "linked.ucl", config);
    ASSERT_TRUE(linked);
    EXPECT_EQ(fs::file_size(*linked), 1'999'999u);
    // The copy is a file of its own, so it doesn't depend on the link or the original staying
    // where it is.
    EXPECT_FALSE(fs::is_symlink(*linked));
}
