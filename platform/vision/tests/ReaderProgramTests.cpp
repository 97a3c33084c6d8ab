// The reading runs in brevanto-barcode-reader, resident and fed page after
// page; without that program a forked child reads instead. All must give
// the same barcodes.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "platform/process/Process.h"
#include "platform/testing/TempHome.h"
#include "platform/vision/BarcodeDetector.h"
#include "platform/vision/ReaderProtocol.h"
#include "platform/vision/tests/BarcodeFixtures.h"

using namespace brevanto;
namespace bc = brevanto::test::barcodes;

namespace {

const std::string readerInBuildTree = BREVANTO_BINARY_DIR "/platform/vision/brevanto-barcode-reader";

// Points detection at another program for one scope.
struct ReaderProgram {
    explicit ReaderProgram(std::filesystem::path p) { vision::setReaderProgramForTesting(std::move(p)); }
    ~ReaderProgram() { vision::setReaderProgramForTesting(std::nullopt); }
};

struct Reading {
    std::vector<vision::DetectedBarcode> found;
    vision::ReadingPath path;
};

Reading detect(const graphics::Image& page) {
    Reading r{vision::detectBarcodes(page), vision::ReadingPath::None};
    r.path = vision::lastReadingPath();
    return r;
}

void expectSame(const std::vector<vision::DetectedBarcode>& got, const std::vector<vision::DetectedBarcode>& want) {
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(got[i].format, want[i].format);
        EXPECT_EQ(got[i].text, want[i].text);
        EXPECT_EQ(got[i].linear, want[i].linear);
        EXPECT_EQ(got[i].boundingBox, want[i].boundingBox);
    }
}

// The test pages: each symbol alone, and the same 1-D content twice in one
// part of the page, on which zxing aborts in the full 1-D pass, so the
// second, safe reading runs.
std::vector<std::pair<std::string, graphics::Image>> pages(const std::filesystem::path& dir) {
    std::vector<std::pair<std::string, graphics::Image>> out;
    for (const bc::Symbol& s : bc::symbols()) {
        auto symbol = bc::encode(s, dir);
        EXPECT_TRUE(symbol) << s.name;
        if (!symbol) continue;
        out.emplace_back(s.name, std::move(bc::compose(*symbol, 640, 480, 150, 120).image));
    }
    auto code128 = bc::encode(bc::symbols()[0], dir);
    EXPECT_TRUE(code128);
    if (code128) {
        out.emplace_back("Code 128 twice", bc::joinedTwice(*code128));
    }
    return out;
}

} // namespace

// The program is what reads the page, and every page gives exactly what the
// forked child gives; a missing program or one that refuses the page leaves
// the child to read it, with the codes still found.
TEST(BarcodeReaderProgram, IsUsedAndAnyFallbackReadsTheSame) {
    test::TempDir dir;
    for (auto& [name, page] : pages(dir.path())) {
        SCOPED_TRACE(name);
        const Reading byProgram = detect(page);
        EXPECT_EQ(byProgram.path, vision::ReadingPath::ReaderProgram);
        ASSERT_FALSE(byProgram.found.empty());
        for (const std::filesystem::path& other : {dir.path() / "no-such-reader", std::filesystem::path("/bin/false")}) {
            SCOPED_TRACE(other.string());
            ReaderProgram missing(other);
            const Reading byChild = detect(page);
            EXPECT_EQ(byChild.path, vision::ReadingPath::ForkedChild);
            expectSame(byChild.found, byProgram.found);
        }
    }
    EXPECT_EQ(detect(graphics::Image{}).path, vision::ReadingPath::None);
}

// Input that is not a page is refused with a message, and nothing on
// standard output can pass for a reading.
TEST(BarcodeReaderProgram, RefusesWhatIsNotAPage) {
    const std::string header = "BRVBCR1\n";
    auto field = [](std::uint32_t v) { return std::string(reinterpret_cast<const char*>(&v), sizeof v); };
    const std::string tenByTen = header + field(10) + field(10) + field(0) + field(10);
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"nothing", ""},
        {"another format", std::string("\x89PNG\r\n\x1a\n", 8) + std::string(100, '\0')},
        {"pixels short", tenByTen + std::string(99, '\xff')},
        {"pixels over", tenByTen + std::string(101, '\xff')},
        {"rows narrower than the width", header + field(10) + field(10) + field(0) + field(9) + std::string(90, '\xff')},
        {"unknown pixel format", header + field(10) + field(10) + field(7) + field(10) + std::string(100, '\xff')},
        {"absurd size", header + field(1u << 30) + field(1u << 30) + field(0) + field(1u << 30)},
    };
    for (const auto& [name, input] : cases) {
        SCOPED_TRACE(name);
        process::RunOptions options;
        options.input = input;
        auto r = process::run({readerInBuildTree}, options);
        ASSERT_TRUE(r) << r.error().message;
        EXPECT_TRUE(r->exited);
        EXPECT_EQ(r->exitCode, 2);
        EXPECT_TRUE(r->output.empty());
        EXPECT_NE(r->errorOutput.find("brevanto-barcode-reader"), std::string::npos);
    }
    process::RunOptions blank;
    blank.input = tenByTen + std::string(100, '\xff');
    auto r = process::run({readerInBuildTree}, blank);
    ASSERT_TRUE(r);
    EXPECT_TRUE(r->succeeded());
    EXPECT_EQ(r->output, std::string(16, '\0')) << "two empty passes";
    auto bad = process::run({readerInBuildTree, "--verbose"}, blank);
    ASSERT_TRUE(bad);
    EXPECT_EQ(bad->exitCode, 2);
}

namespace {

const std::string crashPage = "Code 128 twice";

// Each page's barcodes as a reader started for that page alone reads them.
std::map<std::string, std::vector<vision::DetectedBarcode>>
readOnePerPage(const std::vector<std::pair<std::string, graphics::Image>>& pages) {
    vision::setReaderPerPageForTesting(true);
    std::map<std::string, std::vector<vision::DetectedBarcode>> out;
    for (const auto& [name, page] : pages) out[name] = vision::detectBarcodes(page);
    vision::setReaderPerPageForTesting(false);
    return out;
}

std::uint64_t starts() { return vision::readerStatistics().programStarts; }

// The state letter of /proc/<pid>/stat ("S", "Z"...), empty when it is gone.
std::string processState(int pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line)) return {};
    const auto close = line.rfind(')');
    return close == std::string::npos || close + 2 >= line.size() ? std::string() : line.substr(close + 2, 1);
}

} // namespace

// One resident reader reads page after page; zxing aborting it in the
// middle of a page costs exactly one new reader, and every page gives what
// a reader started for it alone gives, the safe 1-D retry included.
TEST(ResidentBarcodeReaders, SurviveAReaderThatAbortsMidPage) {
    test::TempDir dir;
    const auto all = pages(dir.path());
    const auto want = readOnePerPage(all);
    ASSERT_EQ(want.count(crashPage), 1u);
    vision::stopBarcodeReaders();

    const std::uint64_t before = starts();
    int crashes = 0;
    for (int round = 0; round < 2; ++round)
        for (const auto& [name, page] : all) {
            SCOPED_TRACE(name);
            const std::uint64_t startsBefore = starts();
            const auto waitingBefore = vision::readerStatistics().waitingReaders;
            const Reading got = detect(page);
            EXPECT_EQ(got.path, vision::ReadingPath::ReaderProgram);
            expectSame(got.found, want.at(name));
            const auto waitingAfter = vision::readerStatistics().waitingReaders;
            ASSERT_EQ(waitingAfter.size(), 1u) << "read one at a time, one reader is enough";
            if (name == crashPage) {
                ++crashes;
                EXPECT_EQ(starts(), startsBefore + 1) << "the reader that aborted is replaced";
                if (!waitingBefore.empty()) {
                    EXPECT_NE(waitingAfter[0], waitingBefore[0]);
                    EXPECT_EQ(processState(waitingBefore[0]), "") << "and reaped";
                }
            } else if (!waitingBefore.empty()) {
                EXPECT_EQ(starts(), startsBefore) << "no process is started for a page";
                EXPECT_EQ(waitingAfter, waitingBefore);
            }
        }
    EXPECT_EQ(starts(), before + 1 + static_cast<std::uint64_t>(crashes));

    const auto last = vision::readerStatistics().waitingReaders;
    vision::stopBarcodeReaders();
    EXPECT_TRUE(vision::readerStatistics().waitingReaders.empty());
    for (int pid : last) EXPECT_EQ(processState(pid), "") << "ended and reaped";
}

// Pages from several job threads at once go through the few resident
// readers and each gives what one process per page gives.
TEST(ResidentBarcodeReaders, ManyPagesFromSeveralThreadsReadAsOneProcessPerPage) {
    test::TempDir dir;
    const auto all = pages(dir.path());
    const auto want = readOnePerPage(all);
    vision::stopBarcodeReaders();

    const std::uint64_t before = starts();
    constexpr int threads = 4, rounds = 2;
    std::vector<std::vector<std::pair<std::string, Reading>>> got(threads);
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t)
        workers.emplace_back([&, t] {
            for (int round = 0; round < rounds; ++round)
                for (std::size_t i = 0; i < all.size(); ++i) {
                    const auto& [name, page] = all[(i + static_cast<std::size_t>(t)) % all.size()];
                    got[t].emplace_back(name, detect(page));
                }
        });
    for (auto& w : workers) w.join();

    int crashes = 0, read = 0;
    for (const auto& results : got)
        for (const auto& [name, r] : results) {
            SCOPED_TRACE(name);
            ++read;
            crashes += name == crashPage;
            EXPECT_EQ(r.path, vision::ReadingPath::ReaderProgram);
            expectSame(r.found, want.at(name));
        }
    EXPECT_EQ(read, threads * rounds * static_cast<int>(all.size()));
    const auto stats = vision::readerStatistics();
    EXPECT_GE(stats.poolLimit, 1u);
    EXPECT_LE(stats.poolLimit, 4u);
    EXPECT_LE(stats.waitingReaders.size(), stats.poolLimit);
    // The first readers, and one for each that aborted: none per page.
    EXPECT_LE(starts() - before, stats.poolLimit + static_cast<std::uint64_t>(crashes));
    vision::stopBarcodeReaders();
    for (int pid : stats.waitingReaders) EXPECT_EQ(processState(pid), "");
}

// A reader killed while it waited gives way to a new one without the page
// noticing; one that hangs is killed at the time limit and the page prints
// without barcodes, as a hung reading always did.
TEST(ResidentBarcodeReaders, ReplaceOneThatDiedWaitingOrHangs) {
    test::TempDir dir;
    const auto all = pages(dir.path());
    const graphics::Image& page = all.front().second;
    const auto want = readOnePerPage(all).at(all.front().first);
    ASSERT_FALSE(want.empty());

    detect(page);
    auto waiting = vision::readerStatistics().waitingReaders;
    ASSERT_EQ(waiting.size(), 1u);
    ASSERT_EQ(kill(waiting[0], SIGKILL), 0);
    while (processState(waiting[0]) != "Z") std::this_thread::sleep_for(std::chrono::milliseconds(5));
    const std::uint64_t before = starts();
    const Reading r = detect(page);
    expectSame(r.found, want);
    EXPECT_EQ(r.path, vision::ReadingPath::ReaderProgram);
    EXPECT_EQ(starts(), before + 1);
    EXPECT_EQ(processState(waiting[0]), "") << "reaped";

    const auto script = dir.path() / "hanging-reader";
    const auto pidFile = dir.path() / "pid";
    std::ofstream(script) << "#!/bin/sh\necho $$ > '" << pidFile.string() << "'\nexec sleep 30\n";
    std::filesystem::permissions(script, std::filesystem::perms::owner_all);
    {
        ReaderProgram hanging(script);
        vision::setReadingLimitForTesting(std::chrono::milliseconds(300));
        const Reading hung = detect(page);
        vision::setReadingLimitForTesting(std::nullopt);
        EXPECT_EQ(hung.path, vision::ReadingPath::ReaderProgram);
        EXPECT_TRUE(hung.found.empty());
        EXPECT_TRUE(vision::readerStatistics().waitingReaders.empty());
        int pid = 0;
        std::ifstream(pidFile) >> pid;
        ASSERT_GT(pid, 0);
        EXPECT_EQ(processState(pid), "") << "killed and reaped";
    }
    expectSame(detect(page).found, want);
    vision::stopBarcodeReaders();
}

namespace {

// A 10 × 10 grey page as a resident request announces it.
std::string residentRequestFor10By10() {
    const graphics::Image page = graphics::Image::make(10, 10, graphics::PixelFormat::Grey8, 255);
    return vision::reader::residentRequestHeader(page, vision::reader::Reading::Full);
}

// Starts the resident reader with `memory` (or nothing) as its page memory,
// sends it `request`, and returns how it ended and what it wrote.
std::pair<process::RunResult, std::string> serveOnce(int memory, const std::string& request) {
    auto reader = process::ResidentProcess::start({readerInBuildTree, vision::reader::residentArgument}, memory);
    EXPECT_TRUE(reader);
    if (!reader) return {};
    std::string output;
    reader->exchange({request}, output,
                     [](std::string_view o) { return vision::reader::framesLength(o, 2).has_value(); },
                     std::chrono::steady_clock::now() + std::chrono::seconds(20));
    return {reader->finish(std::chrono::seconds(5)), output};
}

} // namespace

// The page's pixels are in memory the server shares with each resident
// reader. A reader whose memory holds less than the page its request
// announces (or that has none) refuses the page and ends, with nothing
// that could pass for a reading; one that holds it answers with the two
// passes.
TEST(ResidentBarcodeReaders, RefuseAPageTheirMemoryDoesNotHold) {
    const std::string request = residentRequestFor10By10();
    for (const std::size_t size : {std::size_t{0}, std::size_t{99}}) {
        SCOPED_TRACE(size);
        const int memory = memfd_create("short-page", MFD_CLOEXEC);
        ASSERT_GE(memory, 0);
        ASSERT_EQ(ftruncate(memory, static_cast<off_t>(size)), 0);
        const auto [end, output] = serveOnce(memory, request);
        close(memory);
        EXPECT_TRUE(end.exited);
        EXPECT_EQ(end.exitCode, 2);
        EXPECT_TRUE(output.empty());
    }
    const auto [end, output] = serveOnce(-1, request);
    EXPECT_EQ(end.exitCode, 2) << "no page memory at all";
    EXPECT_TRUE(output.empty());

    const int memory = memfd_create("page", MFD_CLOEXEC);
    ASSERT_GE(memory, 0);
    ASSERT_EQ(ftruncate(memory, 100), 0);
    const auto [served, answer] = serveOnce(memory, request);
    close(memory);
    EXPECT_TRUE(served.succeeded());
    EXPECT_EQ(answer, std::string(16, '\0')) << "two empty passes";
}

// A resident reader cannot cut its page memory short under the server,
// whose next copy into it would then end the server; a page larger than
// any before grows it, and is read whole.
TEST(ResidentBarcodeReaders, CannotShrinkThePageMemory) {
    test::TempDir dir;
    const auto all = pages(dir.path());
    vision::stopBarcodeReaders();
    const graphics::Image& small = all.front().second;
    ASSERT_FALSE(detect(small).found.empty());
    const auto waiting = vision::readerStatistics().waitingReaders;
    ASSERT_EQ(waiting.size(), 1u);
    const std::string memory = "/proc/" + std::to_string(waiting[0]) + "/fd/3";
    const int fd = open(memory.c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(fd, 0) << memory;
    struct stat st {};
    ASSERT_EQ(fstat(fd, &st), 0);
    EXPECT_GE(static_cast<std::size_t>(st.st_size), small.pixels.size());
    EXPECT_NE(ftruncate(fd, 0), 0);
    EXPECT_EQ(errno, EPERM);
    EXPECT_NE(fcntl(fd, F_ADD_SEALS, F_SEAL_GROW), 0) << "nor keep it from growing";
    close(fd);

    // A page larger than the memory so far.
    const auto code128 = bc::encode(bc::symbols()[0], dir.path());
    ASSERT_TRUE(code128);
    const graphics::Image large = bc::compose(*code128, 1500, 1000, 400, 300).image;
    ASSERT_GT(large.pixels.size(), static_cast<std::size_t>(st.st_size));
    const auto alone = readOnePerPage({{"large", large}}).at("large");
    ASSERT_FALSE(alone.empty());
    const Reading got = detect(large);
    EXPECT_EQ(got.path, vision::ReadingPath::ReaderProgram);
    expectSame(got.found, alone);
    EXPECT_EQ(vision::readerStatistics().waitingReaders, waiting) << "the same reader, its memory grown";
    vision::stopBarcodeReaders();
}
